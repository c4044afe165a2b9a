/*
 * DOS 8.3 names of a directory's host names: the code page 437 step, valid
 * names, collisions, "~n" aliases and a randomized robustness run.
 */
#include "platform/dos/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/drive.h"

namespace {

using platform::MakeDosNames;

std::vector<std::string> Names(const std::vector<std::string>& host_names) {
  std::vector<std::string> sorted = host_names;
  std::sort(sorted.begin(), sorted.end());  // std::string compares bytewise as unsigned
  std::vector<std::string> out;
  for (const auto& name : MakeDosNames(sorted))
    out.push_back(name.Str());
  return out;
}

std::string One(const std::string& host_name) {
  return Names({host_name}).front();
}

TEST(DosNames, SingleNames) {
  struct Case {
    const char* host;
    const char* dos;
  };
  const Case cases[] = {
      {"readme.txt", "README.TXT"},
      {"AUTOEXEC.BAT", "AUTOEXEC.BAT"},
      {"a", "A"},
      {"Makefile", "MAKEFILE"},
      {"x!#$%&'()", "X!#$%&~1"},  // nine characters: too long, so an alias
      {"@^_`{}~-", "@^_`{}~-"},
      {"12345678.123", "12345678.123"},
      {"123456789", "123456~1"},
      {"longfilename.html", "LONGFI~1.HTM"},
      {"a b.txt", "AB~1.TXT"},
      {"  .txt", "_~1.TXT"},
      {"file.tar.gz", "FILETA~1.GZ"},
      {"a.b.c", "AB~1.C"},
      {".bashrc", "BASHRC~1"},
      {".config.yaml", "CONFIG~1.YAM"},
      {"...", "_~1"},
      {"name.", "NAME~1"},
      {"x+y=z.c", "X_Y_Z~1.C"},
      {"tab\there", "TAB_HE~1"},
      {"a.b c", "A~1.B_C"},
      {"caf\xC3\xA9", "CAF\x82"},  // e acute is 82h
      {"\xC3\xA9t\xC3\xA9.txt",
       "\x82T\x82.TXT"},                  // lower-case letters beyond ASCII stay as they are
      {"snow\xE2\x98\x83", "SNOW_"},      // U+2603 is not in code page 437
      {"\xF0\x9F\x98\x80.txt", "_.TXT"},  // a four-byte character is one "_"
      {"bad\xFF", "BAD_"},
      {"cut\xE2\x82", "CUT__"},           // a truncated sequence: "_" per byte
      {"over\xC0\xAF", "OVER__"},         // an overlong form is invalid
      {"\xED\xA0\x80", "___"},            // an encoded surrogate is invalid
      {"smile\xE2\x98\xBA", "SMILE_~1"},  // U+263A is byte 01h, not allowed in a name
  };
  for (const Case& c : cases)
    EXPECT_EQ(One(c.host), c.dos) << c.host;
}

TEST(DosNames, ValidNamesClaimFirstInBytewiseOrder) {
  // "README.TXT" sorts before "readme.txt", so it keeps the plain name.
  EXPECT_EQ(Names({"readme.txt", "README.TXT"}),
            (std::vector<std::string>{"README.TXT", "README~1.TXT"}));
  // A valid name claims before any alias, even when it sorts later.
  EXPECT_EQ(Names({"readme~1.txt", "README.TXT", "readme.txt"}),
            (std::vector<std::string>{"README.TXT", "README~2.TXT", "README~1.TXT"}));
  // Bytewise order: "Program Files", "program data", "progra~1".
  EXPECT_EQ(Names({"Program Files", "progra~1", "program data"}),
            (std::vector<std::string>{"PROGRA~2", "PROGRA~3", "PROGRA~1"}));
}

// Valid names in one case cannot share their capitals; in both cases, or
// beyond ASCII (where two host names may give one code page 437 form), they can.
TEST(DosNames, ValidNamesOfOneDirectoryInOneCaseOrBoth) {
  struct Case {
    std::vector<std::string> hosts;
    std::vector<std::string> dos;
  };
  const Case cases[] = {
      {{"a.txt", "b.dat", "zz"}, {"A.TXT", "B.DAT", "ZZ"}},
      {{"A.TXT", "B~1.DAT"}, {"A.TXT", "B~1.DAT"}},
      {{"A.TXT", "a.txt"}, {"A.TXT", "A~1.TXT"}},
      {{"Makefile", "README", "readme"}, {"MAKEFILE", "README", "README~1"}},
      {{"a.txt", "b~1.dat", "longer name"}, {"A.TXT", "B~1.DAT", "LONGER~1"}},
      {{"bad\xFE", "bad\xFF"}, {"BAD_", "BAD_~1"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Names(c.hosts), c.dos) << c.hosts.front();
}

TEST(DosNames, AliasNumbersPastNineShortenTheBasis) {
  std::vector<std::string> host_names;
  for (int i = 0; i < 12; ++i)
    host_names.push_back("document " + std::to_string(100 + i) + ".txt");
  const auto names = Names(host_names);
  EXPECT_EQ(names[0], "DOCUME~1.TXT");
  EXPECT_EQ(names[8], "DOCUME~9.TXT");
  EXPECT_EQ(names[9], "DOCUM~10.TXT");
  EXPECT_EQ(names[11], "DOCUM~12.TXT");
  // A short basis is not cut.
  std::vector<std::string> short_names;
  for (int i = 1; i <= 10; ++i)
    short_names.push_back("ab" + std::string(i, ' '));
  EXPECT_EQ(Names(short_names)[9], "AB~10");
}

TEST(DosNames, AliasNumbersSkipClaimedAliasesOfOtherBases) {
  // Both bases cut to ABCDE for n = 10, so the second one moves to ~11.
  std::vector<std::string> host_names;
  for (int i = 0; i < 9; ++i)
    host_names.push_back("abcdefx " + std::to_string(i));
  host_names.push_back("abcdefx 9");
  for (int i = 0; i < 10; ++i)
    host_names.push_back("abcdeyy " + std::to_string(i));
  const auto names = Names(host_names);
  EXPECT_EQ(names[9], "ABCDE~10");
  EXPECT_EQ(names[19], "ABCDE~11");
}

TEST(DosNames, ValidityOfCp437Names) {
  struct Case {
    const char* name;
    bool valid;
  };
  const Case cases[] = {
      {"A", true},    {"abcdefgh.ijk", true}, {"ABCDEFGHI", false}, {"A.BCDE", false},
      {".A", false},  {"A.", false},          {"A.B.C", false},     {"", false},
      {"A B", false}, {"\x82\xFF", true},     {"A\x01", false},     {"A\x7F", false},
      {"[X]", false}, {"A+B", false},         {"A~1.TXT", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::IsValidDosName(c.name), c.valid) << c.name;
}

TEST(DosNames, RandomNamesAlwaysGiveValidUniqueNames) {
  std::mt19937 random(12345);
  const std::string alphabet = "aAbB.. ~~1_-+[]\x01\x7F\xC3\xA9\xE2\x98\x83\xFF\x80";
  for (int round = 0; round < 50; ++round) {
    std::set<std::string> unique_hosts;
    const int count = 1 + static_cast<int>(random() % 400);
    while (static_cast<int>(unique_hosts.size()) < count) {
      std::string name;
      const int length = 1 + static_cast<int>(random() % 20);
      for (int i = 0; i < length; ++i) {
        name += (random() % 4 == 0) ? static_cast<char>(1 + random() % 255)
                                    : alphabet[random() % alphabet.size()];
      }
      if (name == "." || name == ".." || name.find('/') != std::string::npos)
        continue;
      unique_hosts.insert(name);
    }
    const std::vector<std::string> hosts(unique_hosts.begin(), unique_hosts.end());
    std::set<std::string> seen;
    for (const auto& dos : MakeDosNames(hosts)) {
      const std::string name = dos.Str();
      ASSERT_TRUE(platform::IsValidDosName(name)) << name;
      ASSERT_LE(name.size(), 12u);
      for (unsigned char ch : name) {
        ASSERT_FALSE(ch < 0x20 || ch == 0x7F || (ch >= 'a' && ch <= 'z')) << name;
      }
      ASSERT_TRUE(seen.insert(name).second) << "duplicate " << name;
    }
  }
}

}  // namespace

// Each entry of a directory's names matches its DOS name, whether kept or
// its own name in capitals, and gives its host name; a name that differs
// in one byte or in case does not match.
TEST(DirectoryNames, EachEntryMatchesItsOwnDosNameOnly) {
  std::vector<std::string> own_names = {"file000.txt", "abcdefgh.txt", "LONGER NAME.TEXT"};
  for (int ch = 0x20; ch <= 0x7E; ++ch)
    own_names.push_back(std::string(1, static_cast<char>(ch)) + "q" + static_cast<char>(ch));
  platform::DirectoryNames names;
  std::vector<std::string> dos_names;
  for (const std::string& own : own_names) {
    std::string dos = own.size() > 12 ? "LONGER~1.TEX" : own;
    for (char& c : dos)
      c = platform::UpperCase(c);
    names.AddName(own, platform::DosName(dos));
    dos_names.push_back(dos);
  }
  for (std::size_t i = 0; i < own_names.size(); ++i) {
    SCOPED_TRACE(own_names[i]);
    std::string_view host_name;
    EXPECT_TRUE(names.DosNameIs(i, dos_names[i], host_name));
    EXPECT_EQ(host_name, own_names[i]);
    EXPECT_EQ(names.DosNameOf(i).View(), dos_names[i]);
    std::string other = dos_names[i];
    other.back() = other.back() == 'X' ? 'Y' : 'X';
    EXPECT_FALSE(names.DosNameIs(i, other));
    if (own_names[i] != dos_names[i]) {
      EXPECT_FALSE(names.DosNameIs(i, own_names[i]));
    }
  }
}

// Names of every length a DOS name has, compared a word at a time: a
// difference at any one position, or a letter in its other case, is seen.
TEST(DirectoryNames, EveryLengthAndPositionOfADifferenceIsSeen) {
  const std::string letters = "aB3d_fG9.jKl";
  for (std::size_t length = 1; length <= letters.size(); ++length) {
    const std::string own = letters.substr(0, length);
    std::string dos = own;
    for (char& c : dos)
      c = platform::UpperCase(c);
    platform::DirectoryNames names;
    names.AddName(own, platform::DosName(dos));
    SCOPED_TRACE(own);
    EXPECT_TRUE(names.DosNameIs(0, dos));
    for (std::size_t at = 0; at < length; ++at) {
      SCOPED_TRACE(at);
      std::string other = dos;
      other[at] = other[at] == 'Z' ? 'Y' : 'Z';
      EXPECT_FALSE(names.DosNameIs(0, other));
      other = dos;
      other[at] = static_cast<char>(std::tolower(static_cast<unsigned char>(other[at])));
      EXPECT_EQ(names.DosNameIs(0, other), other == dos);
    }
  }
}

// Names read in any order, sorted and given their DOS names in place, as
// a host directory's are: every entry keeps its host name and gives its
// DOS name, whether its own in capitals, an alias number of one to three
// bytes, or a name kept whole; so do the names left after the first are
// given up, and a copy made from their bytes.
TEST(DirectoryNames, NamesSortedAndNamedInPlaceGiveEveryDosName) {
  std::vector<std::string> hosts = {"readme.txt", "README.TXT", "caf\xC3\xA9.txt", "bad\xFF",
                                    "bad\xFE",     ".hidden",     "a b.c d",             "zz"};
  for (int i = 0; i < 70000; ++i)  // alias numbers past 65535 take three bytes
    hosts.push_back("Minutes " + std::to_string(i) + ".txt");
  std::vector<std::string> sorted = hosts;
  std::sort(sorted.begin(), sorted.end());
  const std::vector<platform::DosName> expected = MakeDosNames(sorted);
  ASSERT_NE(std::find(expected.begin(), expected.end(), platform::DosName("MI~70000.TXT")),
            expected.end());

  platform::DirectoryNames names;
  std::mt19937 shuffle(7);
  std::shuffle(hosts.begin(), hosts.end(), shuffle);
  for (const std::string& host : hosts)
    names.AddName(host);
  names.SortByName();
  std::vector<platform::DosNameCode> codes;
  platform::DosNameMaker().Make(
      names.Count(), [&](std::size_t i) { return names.HostName(i); }, codes);
  names.SetDosNames(codes);

  const auto expect_from = [&](const platform::DirectoryNames& held, std::size_t first) {
    ASSERT_EQ(held.Count(), sorted.size() - first);
    for (std::size_t i = 0; i < held.Count(); ++i) {
      const std::string& dos = expected[first + i].Str();
      ASSERT_EQ(held.HostName(i), sorted[first + i]);
      ASSERT_EQ(held.DosNameOf(i).Str(), dos) << sorted[first + i];
      std::string_view host_name;
      ASSERT_TRUE(held.DosNameIs(i, dos, host_name));
      ASSERT_EQ(host_name, sorted[first + i]);
      ASSERT_EQ(held.FindDosName(dos), i);
    }
  };
  expect_from(names, 0);
  names.DropFirst(5000);
  expect_from(names, 5000);
  platform::DirectoryNames copy;
  copy.Assign(names.CharBytes(), names.Starts().data(), names.Count());
  expect_from(copy, 5000);
}
