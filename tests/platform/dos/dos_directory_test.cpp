/*
 * Drives and current directories on host-directory drives: change of
 * directory (drives, steps, names, the 64-character limit), the program's
 * arguments turned into DOS paths, and the date and time.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/hostfs/host_drive.h"
#include "platform/machine/machine.h"
#include "platform/pc/clock.h"
#include "platform/printer/printer.h"
#include "tests/support/host_tree.h"
#include "tests/support/test_machine.h"

namespace {

using namespace platform;
using testing_support::HostTree;

class DosDirectory : public testing::Test {
 protected:
  void SetUp() override {
    tree.Dir("UTIL/BIN");
    tree.Dir("GAMES");
    tree.File("FILE.TXT");
    tree.Dir("floppy/DISK1");
    tree.Dir("My Documents/letters");
    Start();
  }
  void Start(std::vector<DriveMapping> drives = {}, std::vector<std::string> arguments = {}) {
    MachineConfig config;
    config.start_directory = tree.Root();
    config.drives = std::move(drives);
    config.arguments = std::move(arguments);
    testing_support::FreshMachine(config);
  }
  std::string Cwd() const { return GetCurrentDirectory().Str(); }
  static std::vector<std::string> ListNames() {
    std::vector<std::string> names;
    SearchRec rec;
    for (int status = FindFirst("*.*", kAttrAnyFile, rec); status == kDosOk;
         status = FindNext(rec)) {
      names.push_back(rec.Found.Name.Str());
    }
    return names;
  }

  HostTree tree;
};

TEST_F(DosDirectory, StepsResolveFromTheCurrentDirectory) {
  EXPECT_EQ(Cwd(), "C:\\");
  struct Case {
    const char* path;
    int status;
    const char* after;
  };
  const Case cases[] = {
      {"UTIL", kDosOk, "C:\\UTIL"},
      {"BIN", kDosOk, "C:\\UTIL\\BIN"},
      {"..", kDosOk, "C:\\UTIL"},
      {"", kDosOk, "C:\\UTIL"},
      {".", kDosOk, "C:\\UTIL"},
      {"/GAMES", kDosOk, "C:\\GAMES"},
      {"..\\util\\.\\bin", kDosOk, "C:\\UTIL\\BIN"},
      {"\\", kDosOk, "C:\\"},
      {"..", kDosPathNotFound, "C:\\"},
      {"UTIL\\..\\..", kDosPathNotFound, "C:\\"},
      {"C:UTIL/BIN/", kDosOk, "C:\\UTIL\\BIN"},
      {"NOPE", kDosPathNotFound, "C:\\UTIL\\BIN"},
      {"\\FILE.TXT", kDosPathNotFound, "C:\\UTIL\\BIN"},
      {"\\UTIL\\NOPE\\..", kDosPathNotFound, "C:\\UTIL\\BIN"},
      {"C:\\", kDosOk, "C:\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChangeDirectory(c.path), c.status) << c.path;
    EXPECT_EQ(Cwd(), c.after) << c.path;
  }
}

// Every form a change of directory takes gives the directory's one DOS path
// of 8.3 names, with the drive when one is typed or the path is relative;
// nothing changes, and a path the change refuses is refused alike.
TEST_F(DosDirectory, CanonicalPathsOfTypedForms) {
  tree.Dir("trail.");
  Start({{'D', tree.Path("UTIL")}});
  ASSERT_EQ(ChangeDirectory("UTIL"), kDosOk);
  struct Case {
    const char* path;
    int status;
    const char* canonical;
  };
  const Case cases[] = {
      {"\\My Documents", kDosOk, "\\MYDOCU~1"},
      {"\\my documents\\LETTERS", kDosOk, "\\MYDOCU~1\\LETTERS"},
      {"/My Documents/letters/", kDosOk, "\\MYDOCU~1\\LETTERS"},
      {"\\\\MYDOCU~1\\\\letters", kDosOk, "\\MYDOCU~1\\LETTERS"},
      {"\\MYDOCU~1\\letters\\..\\.", kDosOk, "\\MYDOCU~1"},
      {"c:/My Documents/letters/..", kDosOk, "C:\\MYDOCU~1"},
      {"C:\\mydocu~1", kDosOk, "C:\\MYDOCU~1"},
      {"\\UTIL.", kDosOk, "\\UTIL"},  // an empty extension, as on DOS
      {"BIN.", kDosOk, "C:\\UTIL\\BIN"},
      {"\\trail.", kDosOk, "\\TRAIL~1"},  // a host name ending in "."
      {"BIN", kDosOk, "C:\\UTIL\\BIN"},
      {"", kDosOk, "C:\\UTIL"},
      {".", kDosOk, "C:\\UTIL"},
      {"..", kDosOk, "C:\\"},
      {"C:", kDosOk, "C:\\UTIL"},
      {"d:", kDosOk, "D:\\"},
      {"D:bin", kDosOk, "D:\\BIN"},
      {"/", kDosOk, "\\"},
      {"\\NOPE", kDosPathNotFound, "unchanged"},
      {"\\FILE.TXT", kDosPathNotFound, "unchanged"},
      {"\\..", kDosPathNotFound, "unchanged"},
      {"Q:\\", kDosInvalidDrive, "unchanged"},
      {"A:\\", kDosDriveNotReady, "unchanged"},
  };
  for (const Case& c : cases) {
    BoundedString<79> canonical = "unchanged";
    EXPECT_EQ(CanonicalPath(c.path, canonical), c.status) << c.path;
    EXPECT_EQ(canonical, c.canonical) << c.path;
    EXPECT_EQ(ChangeDirectory(c.path) == kDosOk, c.status == kDosOk) << c.path;
    ASSERT_EQ(ChangeDirectory("C:\\UTIL"), kDosOk);
  }
  // The text may be the result's own, and a path past 64 characters is refused.
  BoundedString<79> own = "\\my documents\\letters";
  EXPECT_EQ(CanonicalPath(own.View(), own), kDosOk);
  EXPECT_EQ(own, "\\MYDOCU~1\\LETTERS");
  tree.Dir("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/HH");
  EXPECT_EQ(
      CanonicalPath("\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG", own),
      kDosOk);
  EXPECT_EQ(CanonicalPath(
                "\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HH", own),
            kDosPathNotFound);
  EXPECT_EQ(Cwd(), "C:\\UTIL");
}

TEST_F(DosDirectory, DrivesKeepTheirOwnCurrentDirectories) {
  Start({{'A', tree.Path("floppy")}, {'D', tree.Path("UTIL")}});
  ASSERT_EQ(ChangeDirectory("UTIL\\BIN"), kDosOk);
  EXPECT_EQ(ChangeDirectory("A:"), kDosOk);
  EXPECT_EQ(Cwd(), "A:\\");
  EXPECT_EQ(ChangeDirectory("DISK1"), kDosOk);
  EXPECT_EQ(ChangeDirectory("d:bin"), kDosOk);
  EXPECT_EQ(Cwd(), "D:\\BIN");
  EXPECT_EQ(ChangeDirectory("C:"), kDosOk);
  EXPECT_EQ(Cwd(), "C:\\UTIL\\BIN");
  EXPECT_EQ(ChangeDirectory("A:"), kDosOk);
  EXPECT_EQ(Cwd(), "A:\\DISK1");
  // A failed change leaves the drive as well as the directories alone.
  EXPECT_EQ(ChangeDirectory("D:\\MISSING"), kDosPathNotFound);
  EXPECT_EQ(Cwd(), "A:\\DISK1");
  EXPECT_EQ(ChangeDirectory("C:"), kDosOk);
  EXPECT_EQ(Cwd(), "C:\\UTIL\\BIN");
}

TEST_F(DosDirectory, MissingDrivesAndFloppiesWithoutADisk) {
  ASSERT_EQ(ChangeDirectory("UTIL"), kDosOk);
  struct Case {
    const char* path;
    int status;
  };
  const Case cases[] = {
      {"A:", kDosDriveNotReady}, {"b:\\", kDosDriveNotReady}, {"A:\\DISK1", kDosDriveNotReady},
      {"D:", kDosInvalidDrive},  {"z:\\", kDosInvalidDrive},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChangeDirectory(c.path), c.status) << c.path;
    EXPECT_EQ(Cwd(), "C:\\UTIL") << c.path;
  }
  // A mapping to a directory that has gone is a drive that is not ready.
  Start({{'E', tree.Path("gone")}});
  EXPECT_EQ(ChangeDirectory("E:"), kDosDriveNotReady);
}

TEST_F(DosDirectory, FullDosPathIsAtMost64Characters) {
  // Five steps of nine characters, then twelve: 58; then "\ABCDE" makes 64.
  const std::string deep = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/ABCDEFGH.XYZ";
  tree.Dir(deep + "/ABCDE");
  tree.Dir(deep + "/ABCDEF");
  ASSERT_EQ(ChangeDirectory(deep), kDosOk);
  EXPECT_EQ(ChangeDirectory("ABCDEF"), kDosPathNotFound);
  EXPECT_EQ(Cwd().size(), 2u + 58u);
  EXPECT_EQ(ChangeDirectory("ABCDE"), kDosOk);
  EXPECT_EQ(Cwd().size(), 2u + 64u);
  // Longer on the way is fine when the end is within the limit.
  EXPECT_EQ(ChangeDirectory("..\\ABCDEF\\..\\ABCDE"), kDosOk);
}

TEST_F(DosDirectory, LongHostNamesByDosNameOrHostNameInAnyCase) {
  tree.Dir("README");
  tree.Dir("readme");
  tree.Dir("M\xC3\xBCsik");  // "Müsik"
  for (const char* path :
       {"MYDOCU~1", "mydocu~1", "My Documents", "my documents", "MY DOCUMENTS\\LETTERS",
        "\\My Documents\\letters\\..", "M\x81SIK\\..\\MYDOCU~1", "M\xC3\xBCsik\\..\\MYDOCU~1",
        "m\x81sik\\..\\MYDOCU~1"}) {
    ASSERT_EQ(ChangeDirectory("\\"), kDosOk);
    EXPECT_EQ(ChangeDirectory(path), kDosOk) << path;
    EXPECT_EQ(Cwd().substr(0, 11), "C:\\MYDOCU~1") << path;
  }
  // The DOS name is tried before host names: "readme" is README's DOS name.
  EXPECT_EQ(ChangeDirectory("\\readme"), kDosOk);
  EXPECT_EQ(Cwd(), "C:\\README");
  EXPECT_EQ(ChangeDirectory("\\README~1"), kDosOk);
  EXPECT_EQ(dos_state.drives['C' - 'A'].current.back().host_name, "readme");
}

TEST_F(DosDirectory, NeverThroughLinks) {
  tree.Symlink("UTIL", "LINKDIR");
  EXPECT_EQ(ChangeDirectory("LINKDIR"), kDosPathNotFound);
  EXPECT_EQ(Cwd(), "C:\\");
}

// The volume is tree's "vol"; "outside" holds what must never be listed.
class DirectorySwappedForALink : public DosDirectory {
 protected:
  void SetUp() override {
    tree.File("vol/SUB/INSIDE.TXT");
    tree.File("vol/SUB/DEEP/LOW.TXT");
    tree.File("outside/SECRET.TXT");
    tree.File("outside/DEEP/SECRET2.TXT");
    Start({{'C', tree.Path("vol")}});
  }
  // Puts a link to outside where vol/SUB was.
  void Swap() {
    std::filesystem::rename(tree.Path("vol/SUB"), tree.Path("vol/MOVED"));
    tree.Symlink(tree.Path("outside"), "vol/SUB");
  }
};

TEST_F(DirectorySwappedForALink, AfterTheChangeTheSearchListsTheDirectoryEntered) {
  ASSERT_EQ(ChangeDirectory("\\SUB"), kDosOk);
  Swap();
  EXPECT_EQ(ListNames(), (std::vector<std::string>{".", "..", "DEEP", "INSIDE.TXT"}));
  EXPECT_EQ(ChangeDirectory("DEEP"), kDosOk);
  EXPECT_EQ(ListNames(), (std::vector<std::string>{".", "..", "LOW.TXT"}));
  EXPECT_EQ(ChangeDirectory("..\\.."), kDosOk);
  EXPECT_EQ(ChangeDirectory("\\SUB\\DEEP"), kDosPathNotFound);
}

TEST_F(DirectorySwappedForALink, DuringTheChangeTheLinkIsNotFollowed) {
  auto& volume = static_cast<HostDrive&>(*dos_state.drives['C' - 'A'].volume);
  bool swapped = false;
  volume.before_open = [&](std::string_view host_name) {
    if (host_name == "SUB" && !swapped)
      Swap();
    swapped = true;
  };
  EXPECT_EQ(ChangeDirectory("\\SUB\\DEEP"), kDosPathNotFound);
  EXPECT_EQ(Cwd(), "C:\\");
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"MOVED", "SUB"}));
}

TEST_F(DosDirectory, ARenderedPrintoutsTemporaryFileIsNeverListed) {
  MachineConfig config;
  config.start_directory = tree.Root();
  config.printer = "catalogue.pdf";
  testing_support::FreshMachine(config);
  printer_state.destination = MakePrinterDestination(machine.config);
  const std::vector<std::string> before = ListNames();
  PrinterStream.Write(
      "\x12\x1B"
      "2 Title\r\n\x0C");
  ASSERT_TRUE(printer_state.opened) << "a job under way";
  EXPECT_EQ(ListNames(), before);
  EXPECT_TRUE(ClosePrinter());
  EXPECT_EQ(ListNames(), before);
}

TEST_F(DosDirectory, ThePrintoutIsNeverListed) {
  struct Case {
    const char* printer;
    const char* where;  // the directory of the printout, from the root
    const char* file;
  };
  const Case cases[] = {
      {"", "", "LPT1.PRN"},
      {"GAMES/out.prn", "GAMES", "out.prn"},
      {"|cat > /dev/null", "", "LPT1.PRN"},
  };
  for (const Case& c : cases) {
    MachineConfig config;
    config.start_directory = tree.Root();
    config.printer = c.printer;
    testing_support::FreshMachine(config);
    printer_state.destination = MakePrinterDestination(machine.config);
    const std::string directory = std::string("\\") + c.where;
    ASSERT_EQ(ChangeDirectory(directory), kDosOk);
    const std::vector<std::string> before = ListNames();
    // Made after the first search, as the printout is, and beside a file of
    // the same name elsewhere, which is listed.
    tree.File(std::string(c.where) + (*c.where ? "/" : "") + c.file);
    tree.File(std::string("UTIL/") + c.file);
    const bool pipe = *c.printer == '|';
    const std::vector<std::string> after = ListNames();
    EXPECT_EQ(after.size(), before.size() + (pipe ? 1 : 0)) << c.printer;
    ASSERT_EQ(ChangeDirectory("\\UTIL"), kDosOk);
    EXPECT_EQ(ListNames().size(), 4u) << c.printer;  // ".", "..", BIN and the file
    std::filesystem::remove(tree.Path(std::string("UTIL/") + c.file));
    std::filesystem::remove(tree.Path(std::string(c.where) + (*c.where ? "/" : "") + c.file));
  }
}

// Runs check as a user without privileges (in a child process when the test
// runs as root); the check's complaint, or empty when all went well.
std::string AsUnprivilegedUser(const std::function<std::string()>& check) {
  if (geteuid() != 0)
    return check();
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0)
    return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    std::string complaint = "setresuid failed";
    if (setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0)
      complaint = check();
    if (!complaint.empty() && write(pipe_fds[1], complaint.data(), complaint.size()) < 0)
      _exit(2);
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string complaint;
  char buffer[256];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    complaint.append(buffer, static_cast<std::size_t>(got));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    complaint += " (child failed)";
  return complaint;
}

TEST_F(DosDirectory, DirectoriesThatCannotBeSearchedAreEnteredAndListEmpty) {
  tree.Chmod("", 0755);  // the temporary root is the test user's own
  for (const mode_t mode : {mode_t{0000}, mode_t{0644}}) {
    tree.Dir("CLOSED/inner");
    tree.File("CLOSED/F.TXT");
    tree.Chmod("CLOSED", mode);
    const std::string complaint = AsUnprivilegedUser([&]() -> std::string {
      if (ChangeDirectory("\\CLOSED\\INNER") != kDosPathNotFound)
        return "a step below was resolved";
      if (ChangeDirectory("\\CLOSED") != kDosOk || Cwd() != "C:\\CLOSED")
        return "not entered";
      SearchRec rec;
      if (FindFirst("*.*", kAttrAnyFile, rec) == kDosOk)
        return "its search found " + rec.Found.Name.Str();
      if (ChangeDirectory("inner") != kDosPathNotFound || Cwd() != "C:\\CLOSED")
        return "a step below was entered";
      if (ChangeDirectory("\\GAMES") != kDosOk)
        return "could not leave it";
      return {};
    });
    EXPECT_EQ(complaint, "") << "mode " << std::oct << mode;
    tree.Chmod("CLOSED", 0755);
    std::filesystem::remove_all(tree.Path("CLOSED"));
    ASSERT_EQ(ChangeDirectory("\\"), kDosOk);
  }
}

TEST_F(DosDirectory, SeesChangesMadeJustAfterAListing) {
  SearchRec rec;
  ASSERT_EQ(FindFirst("*.*", kAttrAnyFile, rec), kDosOk);
  FindClose(rec);
  ASSERT_EQ(ChangeDirectory("GAMES"), kDosOk);
  ASSERT_EQ(ChangeDirectory("\\"), kDosOk);
  // The names kept from the listing must not hide what changed since.
  tree.Dir("NEWDIR");
  std::filesystem::remove(tree.Path("GAMES"));
  EXPECT_EQ(ChangeDirectory("NEWDIR"), kDosOk);
  EXPECT_EQ(ChangeDirectory("\\GAMES"), kDosPathNotFound);
}

TEST_F(DosDirectory, HostWorkingDirectoryNeverChanges) {
  const std::string before = std::filesystem::current_path();
  ASSERT_EQ(ChangeDirectory("UTIL\\BIN"), kDosOk);
  EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST_F(DosDirectory, FirstArgumentNamingAHostDirectoryBecomesItsDosPath) {
  const char* home = std::getenv("HOME");
  const std::string old_home = home != nullptr ? home : "";
  setenv("HOME", tree.Path("UTIL").c_str(), 1);
  struct Case {
    std::vector<DriveMapping> drives;
    std::string argument;
    std::string param;
  };
  const Case cases[] = {
      {{}, tree.Path("UTIL"), "C:\\UTIL"},
      {{}, tree.Root(), "C:\\"},
      {{}, "UTIL/BIN", "C:\\UTIL\\BIN"},
      {{}, "./GAMES/../UTIL/", "C:\\UTIL"},
      {{}, "~/BIN", "C:\\UTIL\\BIN"},
      {{}, "My Documents/letters", "C:\\MYDOCU~1\\LETTERS"},
      {{{'D', tree.Path("UTIL")}}, tree.Path("UTIL/BIN"), "D:\\BIN"},  // the deepest root
      {{{'D', tree.Path("UTIL")}}, tree.Path("GAMES"), "C:\\GAMES"},
      {{{'A', tree.Root()}}, tree.Path("GAMES"), "C:\\GAMES"},  // the current drive on a tie
      {{}, "C:\\UTIL", "C:\\UTIL"},
      {{}, "\\A", "\\A"},
      {{}, "NOSUCH", "NOSUCH"},
      {{}, "FILE.TXT", "FILE.TXT"},
      {{}, "/", "/"},
      {{}, "C:\\M\xC3\xBCsik", "C:\\M\x81sik"},  // arguments are code page 437 for DOS
  };
  for (const Case& c : cases) {
    Start(c.drives, {c.argument, "second"});
    EXPECT_EQ(ParamCount(), 2) << c.argument;
    EXPECT_EQ(ParamStr(1), c.param) << c.argument;
    EXPECT_EQ(ParamStr(2), "second");
  }
  if (home != nullptr) {
    setenv("HOME", old_home.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  Start();
  EXPECT_EQ(ParamCount(), 0);
  EXPECT_EQ(ParamStr(1), "");
}

// A first argument naming a host directory that no drive holds is noted,
// so the program can refuse it before the screen is taken.
TEST_F(DosDirectory, AFirstArgumentOnNoDriveIsNoted) {
  const std::string parent = std::filesystem::path(tree.Root()).parent_path().string();
  struct Case {
    std::vector<DriveMapping> drives;
    std::string argument;
    std::string on_no_drive;
  };
  const Case cases[] = {
      {{}, "..", parent},   {{}, "/", "/"},
      {{}, parent, parent}, {{{'D', parent}}, "..", ""},  // held by D:
      {{}, "UTIL", ""},     {{}, "NOSUCH", ""},
      {{}, "C:\\UTIL", ""},
  };
  for (const Case& c : cases) {
    Start(c.drives, {c.argument});
    EXPECT_EQ(FirstParamOnNoDrive(), c.on_no_drive) << c.argument;
  }
}

TEST(DosClock, DateAndTimeInLocalTime) {
  testing_support::ScopedTimeZone zone("XYZ-2");  // two hours ahead of UTC
  testing_support::FreshMachine();
  pc_state.clock = std::make_unique<FixedClock>(testing_support::Utc(1999, 12, 31, 23, 4, 5));
  const DosDate date = GetDate();
  EXPECT_EQ(date.year, 2000);
  EXPECT_EQ(date.month, 1);
  EXPECT_EQ(date.day, 1);
  EXPECT_EQ(date.day_of_week, 6);  // a Saturday
  const DosTime time = GetTime();
  EXPECT_EQ(time.hour, 1);
  EXPECT_EQ(time.minute, 4);
  EXPECT_EQ(time.second, 5);
}

TEST(DosClock, HeldWithinWhatDosCanReport) {
  testing_support::ScopedTimeZone zone("UTC");
  struct Case {
    std::time_t now;
    DosDate date;
    DosTime time;
  };
  const Case cases[] = {
      {-1, {1980, 1, 1, 2}, {0, 0, 0, 0}},
      {testing_support::Utc(1979, 12, 31, 23, 59, 59), {1980, 1, 1, 2}, {0, 0, 0, 0}},
      {testing_support::Utc(1980, 1, 1), {1980, 1, 1, 2}, {0, 0, 0, 0}},
      {testing_support::Utc(2099, 12, 31, 23, 59, 59), {2099, 12, 31, 4}, {23, 59, 59, 0}},
      {testing_support::Utc(2100, 1, 1), {2099, 12, 31, 4}, {23, 59, 59, 0}},
      {99999999999999, {2099, 12, 31, 4}, {23, 59, 59, 0}},
      {std::numeric_limits<std::time_t>::max(), {2099, 12, 31, 4}, {23, 59, 59, 0}},
      {std::numeric_limits<std::time_t>::min(), {1980, 1, 1, 2}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    testing_support::FreshMachine();
    pc_state.clock = std::make_unique<FixedClock>(c.now);
    const DosDate date = GetDate();
    const DosTime time = GetTime();
    EXPECT_EQ(std::vector<int>({date.year, date.month, date.day, date.day_of_week}),
              std::vector<int>({c.date.year, c.date.month, c.date.day, c.date.day_of_week}))
        << c.now;
    EXPECT_EQ(std::vector<int>({time.hour, time.minute, time.second}),
              std::vector<int>({c.time.hour, c.time.minute, c.time.second}))
        << c.now;
  }
}

TEST(DosClock, SourceDateEpochMustBeANumberOfSeconds) {
  for (const char* good : {"0", "668336700", "99999999999999", ""})
    EXPECT_EQ(SourceDateEpochError(good), "") << good;
  EXPECT_EQ(SourceDateEpochError(nullptr), "");
  for (const char* bad : {"abc", "-1", "+5", " 5", "5 ", "1.5", "0x10", "99999999999999999999"}) {
    EXPECT_EQ(SourceDateEpochError(bad),
              std::string("vorn: SOURCE_DATE_EPOCH is not a number of seconds: \"") + bad + "\"");
  }
}

}  // namespace
