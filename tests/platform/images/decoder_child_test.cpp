// Decoders in a child process: the sector images' answers taken apart
// (nonsense of every kind refused), a child that dies, and the CD's long
// names from the records they belong to, against isoinfo.
#include "platform/images/decoder_child.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/images/image_files.h"
#include "platform/images/iso_drive.h"
#include "platform/images/libdsk_source.h"
#include "tests/support/disk_images.h"
#include "tests/support/host_tree.h"
#include "tests/support/test_machine.h"

namespace {

using namespace platform;
using testing_support::HostTree;
using testing_support::RunImageTool;

std::vector<std::uint8_t> U32s(std::initializer_list<std::uint32_t> values) {
  std::vector<std::uint8_t> out;
  for (const std::uint32_t value : values)
    PutU32(out, value);
  return out;
}

// A whole answer for a disk of cylinders x 1 head x 2 sectors of 128 bytes,
// sent a track at a time, each sector's bytes its number.
std::vector<std::uint8_t> GoodAnswer(std::uint32_t cylinders) {
  std::vector<std::uint8_t> answer;
  AppendFrame(answer, 'G', U32s({cylinders, 1, 2, 128}));
  for (std::uint32_t first = 0; first < cylinders * 2; first += 2) {
    std::vector<std::uint8_t> run = U32s({first, 2});
    run.push_back(static_cast<std::uint8_t>(SectorCode::Present));
    run.push_back(static_cast<std::uint8_t>(first == 2 ? SectorCode::CrcError : SectorCode::Present));
    run.insert(run.end(), 128, static_cast<std::uint8_t>(first));
    run.insert(run.end(), 128, static_cast<std::uint8_t>(first + 1));
    AppendFrame(answer, 'S', run);
  }
  AppendFrame(answer, 'E', U32s({cylinders * 2}));
  return answer;
}

TEST(SectorAnswer, AWholeAnswerGivesTheDiskWithEachSectorsState) {
  const SectorAnswer answer = ParseSectorAnswer(GoodAnswer(3));
  ASSERT_EQ(answer.outcome, SectorAnswer::Outcome::Disk) << answer.text;
  EXPECT_EQ(answer.sector_bytes, 128u);
  ASSERT_EQ(answer.bytes.size(), 6u * 128);
  EXPECT_EQ(answer.bytes[5 * 128 + 7], 5);
  EXPECT_EQ(answer.states, (std::vector<SectorState>{SectorState::Good, SectorState::Good,
                                                      SectorState::Good, SectorState::Bad,
                                                      SectorState::Good, SectorState::Good}));
}

TEST(SectorAnswer, FilledSectorsComeBackWholeBesideOthers) {
  // GoodAnswer(3)'s disk, its second and third tracks sent as filled runs.
  std::vector<std::uint8_t> bytes;
  AppendFrame(bytes, 'G', U32s({3, 1, 2, 128}));
  std::vector<std::uint8_t> run = U32s({0, 2});
  run.insert(run.end(), {0, 0});
  run.insert(run.end(), 128, 0);
  run.insert(run.end(), 128, 1);
  AppendFrame(bytes, 'S', run);
  run = U32s({2, 3});
  run.insert(run.end(), {0, static_cast<std::uint8_t>(SectorCode::CrcError), 0});
  run.insert(run.end(), {2, 3, 4});
  AppendFrame(bytes, 'F', run);
  run = U32s({5, 1});
  run.insert(run.end(), {0, 5});
  AppendFrame(bytes, 'F', run);
  AppendFrame(bytes, 'E', U32s({6}));
  const SectorAnswer filled = ParseSectorAnswer(bytes);
  const SectorAnswer plain = ParseSectorAnswer(GoodAnswer(3));
  ASSERT_EQ(filled.outcome, SectorAnswer::Outcome::Disk) << filled.text;
  EXPECT_EQ(filled.bytes, plain.bytes);
  EXPECT_EQ(filled.states, plain.states);
}

TEST(SectorAnswer, NonsenseIsRefusedWithWhatWasWrong) {
  const std::vector<std::uint8_t> good = GoodAnswer(2);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* words;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "it answered nothing"});
  cases.push_back({"cut in a frame", {good.begin(), good.end() - 3}, "ends inside a frame"});
  cases.push_back({"no end", {good.begin(), good.end() - 9}, "ends after 4 of 4 sectors"});
  {
    std::vector<std::uint8_t> bytes;
    AppendFrame(bytes, 'G', U32s({80, 2}));
    cases.push_back({"short geometry", bytes, "geometry is 8 bytes"});
  }
  {
    std::vector<std::uint8_t> bytes;
    AppendFrame(bytes, 'S', U32s({0, 1}));
    cases.push_back({"sectors first", bytes, "no geometry"});
  }
  {
    std::vector<std::uint8_t> bytes;
    AppendFrame(bytes, 'G', U32s({1, 1, 2, 128}));
    std::vector<std::uint8_t> run = U32s({0, 3});  // three sectors of a disk of two
    run.insert(run.end(), 3 + 3 * 128, 0);
    AppendFrame(bytes, 'S', run);
    cases.push_back({"too many sectors", bytes, "sent sectors 0 to 3 where 0 came next of 2"});
  }
  {
    std::vector<std::uint8_t> bytes;
    AppendFrame(bytes, 'G', U32s({1, 1, 2, 128}));
    std::vector<std::uint8_t> run = U32s({1, 1});  // out of order
    run.insert(run.end(), 1 + 128, 0);
    AppendFrame(bytes, 'S', run);
    cases.push_back({"out of order", bytes, "where 0 came next"});
  }
  {
    std::vector<std::uint8_t> bytes;
    AppendFrame(bytes, 'G', U32s({1, 1, 2, 128}));
    std::vector<std::uint8_t> run = U32s({0, 2});
    run.insert(run.end(), 2 + 128, 0);  // one sector's bytes short
    AppendFrame(bytes, 'S', run);
    cases.push_back({"short run", bytes, "a run of 2 sectors is 138 bytes, not 266"});
  }
  {
    std::vector<std::uint8_t> bytes;
    AppendFrame(bytes, 'G', U32s({1, 1, 2, 128}));
    std::vector<std::uint8_t> run = U32s({0, 2});
    run.insert(run.end(), {0, 0, 0xF6});  // one sector's fill byte short
    AppendFrame(bytes, 'F', run);
    cases.push_back({"short filled run", bytes, "a run of 2 filled sectors is 11 bytes, not 12"});
  }
  {
    std::vector<std::uint8_t> bytes;
    AppendFrame(bytes, 'G', U32s({1, 1, 1, 128}));
    std::vector<std::uint8_t> run = U32s({0, 1});
    run.push_back(9);  // no such state
    run.insert(run.end(), 128, 0);
    AppendFrame(bytes, 'S', run);
    cases.push_back({"unknown state", bytes, "sector 0 has the unknown state 9"});
  }
  {
    std::vector<std::uint8_t> bytes = good;
    AppendFrame(bytes, 'E', U32s({4}));
    cases.push_back({"more after the end", bytes, "more after its end"});
  }
  {
    std::vector<std::uint8_t> bytes(good.begin(), good.end() - 9);
    AppendFrame(bytes, 'E', U32s({5}));
    cases.push_back({"wrong count", bytes, "it ended after 4 of 4 sectors"});
  }
  {
    std::vector<std::uint8_t> refusal{4};  // one past the last refusal
    PutText(refusal, "");
    std::vector<std::uint8_t> bytes;
    AppendFrame(bytes, 'R', refusal);
    cases.push_back({"unknown refusal", bytes, "no refusal"});
  }
  {
    std::vector<std::uint8_t> bytes;
    AppendFrame(bytes, 'G', U32s({1, 1, 2, 128}));
    bytes.push_back('S');
    PutU32(bytes, 0xFFFFFFF0u);  // a frame far larger than the answer
    cases.push_back({"oversize frame", bytes, "ends inside a frame"});
  }
  for (const Case& c : cases) {
    const SectorAnswer answer = ParseSectorAnswer(c.bytes);
    EXPECT_EQ(answer.outcome, SectorAnswer::Outcome::Nonsense) << c.what;
    EXPECT_NE(answer.text.find(c.words), std::string::npos) << c.what << ": " << answer.text;
  }
}

TEST(SectorAnswer, ALibraryThatCannotBeLoadedIsARefusalWithWhatToInstall) {
  std::vector<std::uint8_t> refusal{static_cast<std::uint8_t>(RefusalCode::NoLibrary)};
  PutText(refusal, "libdsk.so.4 is not installed: install libdsk4");
  std::vector<std::uint8_t> bytes;
  AppendFrame(bytes, 'R', refusal);
  const SectorAnswer answer = ParseSectorAnswer(bytes);
  EXPECT_EQ(answer.outcome, SectorAnswer::Outcome::Refused);
  EXPECT_EQ(answer.refusal, RefusalCode::NoLibrary);
  EXPECT_EQ(answer.text, "libdsk.so.4 is not installed: install libdsk4");
}

TEST(SectorAnswer, AGeometryBeyondAFloppyIsTooLargeWithoutBeingHeld) {
  for (const auto& geometry : {U32s({0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 512}),
                               U32s({4096, 2, 18, 512}), U32s({80, 2, 18, 65536})}) {
    std::vector<std::uint8_t> bytes;
    AppendFrame(bytes, 'G', geometry);
    EXPECT_EQ(ParseSectorAnswer(bytes).outcome, SectorAnswer::Outcome::TooLarge);
  }
}

TEST(DecoderChild, ACrashOrAKillIsToldWithWhatTheChildSaid) {
  struct Case {
    int signal_number;
    const char* words;
  };
  for (const Case c : {Case{SIGSEGV, "segmentation fault: about to fail"},
                       Case{SIGKILL, "killed: about to fail"},
                       Case{SIGFPE, "arithmetic fault: about to fail"}}) {
    DecoderChild child;
    std::string reason;
    ASSERT_TRUE(child.Start(-1, false, ChildLimits{},
                            [&c] {
                              static const char kSaid[] = "about to fail\nand more\n";
                              (void)!write(2, kSaid, sizeof kSaid - 1);
                              WriteFrame(kChildAnswerFd, 'G', U32s({1}));
                              raise(c.signal_number);
                              return 0;
                            },
                            reason))
        << reason;
    std::vector<std::uint8_t> answer;
    EXPECT_TRUE(child.ReadAll(answer, 1024));
    EXPECT_EQ(child.Finish(false), c.words);
  }
}

TEST(DecoderChild, AnAnswerTooLargeEndsTheChildAndANormalEndIsNoFailure) {
  DecoderChild flood;
  std::string reason;
  ASSERT_TRUE(flood.Start(-1, false, ChildLimits{},
                          [] {
                            const std::vector<std::uint8_t> chunk(65536, 0);
                            while (WriteFrame(kChildAnswerFd, 'S', chunk)) {
                            }
                            return 0;
                          },
                          reason));
  std::vector<std::uint8_t> answer;
  EXPECT_FALSE(flood.ReadAll(answer, 1 << 20));
  EXPECT_EQ(flood.Finish(true), "it answered more than 1048576 bytes");

  DecoderChild calm;
  ASSERT_TRUE(calm.Start(-1, false, ChildLimits{}, [] { return 0; }, reason));
  EXPECT_TRUE(calm.ReadAll(answer, 16));
  EXPECT_EQ(calm.Finish(false), "");
}

TEST(DecoderChild, TheChildHasOnlyItsOwnDescriptors) {
  const int extra = dup(1);
  DecoderChild child;
  std::string reason;
  ASSERT_TRUE(child.Start(-1, false, ChildLimits{},
                          [] {
                            int open_count = 0;
                            for (int fd = 0; fd < 64; ++fd)
                              open_count += fcntl(fd, F_GETFD) >= 0 ? 1 : 0;
                            return open_count;
                          },
                          reason));
  std::vector<std::uint8_t> answer;
  child.ReadAll(answer, 16);
  EXPECT_EQ(child.Finish(false), "exit status 5");
  close(extra);
}

// Set by the server's prepare, so only a child the server forked sees it.
bool prepared_in_server = false;
void PrepareInServer() {
  prepared_in_server = true;
}

// A served child's checks of itself, one bit each when one fails: its
// descriptors, limits, parent, signal actions, a group of its own outside
// VORN's session and terminal, sealed image, and that the server forked it.
int CheckServedChild(const std::string& vorn_pid) {
  int failed = prepared_in_server ? 0 : 64;
  int open_count = 0;
  for (int fd = 0; fd < 64; ++fd)
    open_count += fcntl(fd, F_GETFD) >= 0 ? 1 : 0;
  failed |= open_count == 5 ? 0 : 1;
  rlimit cpu{};
  getrlimit(RLIMIT_CPU, &cpu);
  failed |= cpu.rlim_cur == ChildLimits{}.cpu_seconds ? 0 : 2;
  failed |= std::to_string(getppid()) == vorn_pid ? 0 : 4;
  for (const int n : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGSEGV, SIGUSR1}) {
    struct sigaction action {};
    sigaction(n, nullptr, &action);
    failed |= action.sa_handler == SIG_DFL ? 0 : 8;
  }
  const pid_t vorn = static_cast<pid_t>(std::stol(vorn_pid));
  const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  failed |= getpgid(0) == getpid() && getsid(0) != getsid(vorn) && terminal < 0 ? 0 : 16;
  if (terminal >= 0)
    close(terminal);
  failed |= (fcntl(kChildImageFd, F_GET_SEALS) & F_SEAL_WRITE) != 0 ? 0 : 32;
  return failed;
}

int CrashServedChild(const std::string& words) {
  (void)!write(2, words.data(), words.size());
  raise(SIGSEGV);
  return 0;
}

int HangServedChild(const std::string&) {
  pause();
  return 0;
}

TEST(DecoderServer, ItsChildrenAreSetUpAsVornsOwnAndOneCrashSpoilsNoOther) {
  const int ignored_before = dup(1);  // a descriptor no child may see
  signal(SIGUSR1, SIG_IGN);           // an action no child may take on
  ASSERT_TRUE(StartDecoderServer());
  std::string reason;
  const int image = SealedCopyOfFile(ignored_before, 0, reason);
  ASSERT_GE(image, 0) << reason;
  struct Case {
    int (*run)(const std::string&);
    std::string argument;
    bool kill;
    const char* failure;
  };
  const Case cases[] = {
      {&CheckServedChild, std::to_string(getpid()), false, ""},
      {&CrashServedChild, "about to fail\n", false, "segmentation fault: about to fail"},
      {&HangServedChild, "", true, "it did not end"},
      {&CheckServedChild, std::to_string(getpid()), false, ""},
  };
  for (const Case& c : cases) {
    DecoderChild child;
    ASSERT_TRUE(child.StartServed(image, ChildLimits{}, ServedWork{&PrepareInServer, c.run},
                                  c.argument, reason))
        << reason;
    std::vector<std::uint8_t> answer;
    if (!c.kill) {
      EXPECT_TRUE(child.ReadAll(answer, 16));
    }
    EXPECT_EQ(child.Finish(c.kill), c.failure) << c.argument;
  }
  StopDecoderServer();
  signal(SIGUSR1, SIG_DFL);
  close(image);
  close(ignored_before);
}

// Children that answer into a memory file of at most 4 KB, by the argument:
// "whole" two frames, "past" more than the bound, "silent" nothing and no
// end, "crash" a frame and a crash.
int AnswerIntoFile(const std::string& how) {
  if (how == "silent")
    pause();
  if (how == "past") {
    const std::vector<std::uint8_t> chunk(1024, 7);
    for (int i = 0; i < 8; ++i)
      WriteFrame(kChildAnswerFd, 'S', chunk);
    return 0;
  }
  WriteFrame(kChildAnswerFd, 'G', U32s({1, 2}));
  if (how == "crash")
    raise(SIGSEGV);
  WriteFrame(kChildAnswerFd, 'E', U32s({3}));
  return 0;
}

TEST(DecoderChild, AnAnswerFileIsTakenWholeAfterTheEndAndItsBoundHolds) {
  std::vector<std::uint8_t> whole;
  AppendFrame(whole, 'G', U32s({1, 2}));
  AppendFrame(whole, 'E', U32s({3}));
  struct Case {
    const char* how;
    bool taken;
    const char* failure;
  };
  const Case cases[] = {
      {"whole", true, ""},
      {"past", true, "killed by its file size limit"},
      {"silent", false, "it fell silent for 1 s"},
      {"crash", true, "segmentation fault"},
  };
  ChildLimits limits;
  limits.answer_file_bytes = 4096;  // beyond file_bytes: the system holds the bound
  limits.file_bytes = 1024;
  limits.quiet_seconds = 1;
  for (const bool served : {false, true}) {
    if (served) {
      ASSERT_TRUE(StartDecoderServer());
    }
    for (const Case& c : cases) {
      DecoderChild child;
      std::string reason;
      ASSERT_TRUE(child.StartServed(-1, limits, ServedWork{nullptr, &AnswerIntoFile}, c.how,
                                    reason))
          << reason;
      std::span<const std::uint8_t> answer;
      const bool taken = child.TakeAnswer(answer);
      EXPECT_EQ(taken, c.taken) << c.how << (served ? " served" : "");
      EXPECT_EQ(child.Finish(!taken), c.failure) << c.how << (served ? " served" : "");
      if (c.how == std::string("whole")) {
        EXPECT_EQ(std::vector<std::uint8_t>(answer.begin(), answer.end()), whole);
      }
      EXPECT_LE(answer.size(), 4096u);
    }
  }
  StopDecoderServer();
}

// isoinfo's long names of each directory: {directory: {name: size}}.
std::map<std::string, std::multimap<std::string, std::uint32_t>> IsoinfoNames(
    const std::string& iso, const std::string& extension) {
  std::map<std::string, std::multimap<std::string, std::uint32_t>> names;
  std::istringstream lines(RunImageTool({"isoinfo", "-l", extension, "-i", iso}));
  std::string directory;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Directory listing of ", 0) == 0) {
      directory = line.substr(21);
      continue;
    }
    if (line.size() < 10 || line[0] != '-')
      continue;
    std::istringstream fields(line);
    std::string skip;
    std::uint32_t size = 0;
    fields >> skip >> skip >> skip >> skip >> size;
    const std::size_t name_at = line.find("]  ");
    std::string name = line.substr(name_at + 3);
    name.erase(name.find_last_not_of(' ') + 1);
    names[directory].emplace(name, size);
  }
  return names;
}

TEST(CdLongNames, EmptyFilesThatShareAnExtentKeepTheirOwnNames) {
  HostTree tree;
  tree.File("src/empty one.txt");
  tree.File("src/Empty Two.txt");
  tree.File("src/empty three.doc");
  tree.File("src/later file.txt", 5);
  tree.File("src/last of all.dat", 3000);
  tree.File("src/Sub Dir/nothing here");
  tree.File("src/Sub Dir/after nothing.dat", 2);
  tree.File("src/Sub Dir/z empty");
  for (const char* extension : {"-R", "-J"}) {
    const std::string iso = tree.Path(std::string("cd") + extension + ".iso");
    std::vector<std::string> make = {"genisoimage", "-quiet", "-J", "-o", iso, tree.Path("src")};
    if (std::string(extension) == "-R")
      make.insert(make.begin() + 2, "-R");
    RunImageTool(make);
    const auto expected = IsoinfoNames(iso, extension);
    ASSERT_EQ(expected.size(), 2u) << extension;

    testing_support::FreshMachine({});
    std::string reason;
    ImageOpening opening = OpenImageFile(iso, 0);
    ASSERT_NE(opening.drive, nullptr) << opening.reason;
    Drive& drive = *opening.drive;
    std::map<std::string, std::multimap<std::string, std::uint32_t>> found;
    std::vector<std::pair<std::string, DirectoryPtr>> pending = {{"/", drive.OpenRoot()}};
    while (!pending.empty()) {
      auto [path, dir] = pending.back();
      pending.pop_back();
      std::vector<FoundEntry> entries;
      ASSERT_EQ(drive.ReadEntries(*dir, nullptr, [](std::string_view) { return true; }, entries),
                kDosOk);
      const DirectoryNames* names = drive.Names(*dir, false);
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string dos_name(entries[i].Name.View());
        if (dos_name == "." || dos_name == "..")
          continue;
        std::string long_name = drive.Details(*dir, dos_name).long_name;
        if (long_name.empty())
          long_name = dos_name;
        if ((entries[i].Attr & kAttrDirectory) != 0)
          pending.push_back({path + long_name + "/", drive.OpenSubdirectory(*dir, *names, i)});
        else
          found[path].emplace(long_name, static_cast<std::uint32_t>(entries[i].Size));
      }
    }
    EXPECT_EQ(found, expected) << extension;
  }
}

}  // namespace
