/*
 * Name matching for --find: words as the start of a word of a name,
 * patterns over the whole name, and the scan of a disk's names blob
 * (entries found once each, by either name, names of any bytes).
 */
#include "platform/catalogue/catalogue_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform;

NameWord Word(const std::string& text) {
  return {Folded(text), text.find_first_of("*?") != std::string::npos};
}

TEST(CatalogueNames, WordsMatchWhereAWordOfTheNameStarts) {
  struct Case {
    const char* word;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"read", "readme.txt", true},      {"txt", "readme.txt", true},
      {"eadme", "readme.txt", false},    {"me", "read me now.txt", true},
      {"now.t", "read me now.txt", true}, {".txt", "readme.txt", true},
      {"file0", "file007.dat", true},    {"007", "file007.dat", false},
      {"~1", "readme~1.txt", true},      {"", "anything", true},
      {"*.txt", "readme.txt", true},     {"*.txt", "readme.txt.bak", false},
      {"read*", "readme.txt", true},     {"r?adme.*", "readme.txt", true},
      {"?", "é", true},                  {"??", "é", false},
      {"*me*", "readme.txt", true},      {"*", "", true},
      {"a*b*c", "axxbyyc", true},        {"a*b*c", "axxbyyd", false},
      {"disk?.img", "disk1.img", true},  {"disk?.img", "disk10.img", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NameMatches(Word(c.word), Folded(c.name)), c.matches) << c.word << " in " << c.name;
}

TEST(CatalogueNames, TheScanFindsEachMatchingEntryOnceByEitherName) {
  std::string blob;
  AppendEntryNames(blob, "README.TXT", "");
  AppendEntryNames(blob, "README~1.TXT", "Read Me Twice.txt");
  AppendEntryNames(blob, "GAME.EXE", "");
  AppendEntryNames(blob, "ODD.TXT", std::string("odd\x01\xff" "name", 9));
  AppendEntryNames(blob, "TXT", "readme readme readme");
  struct Case {
    std::vector<std::string> words;
    std::vector<std::uint32_t> found;
  };
  const Case cases[] = {
      {{"readme"}, {0, 1, 4}},
      {{"read", "twice"}, {1}},
      {{"*.txt"}, {0, 1, 3}},
      {{"*"}, {0, 1, 2, 3, 4}},
      {{"?ame.exe"}, {2}},
      {{"txt", "game"}, {}},
      {{std::string("\x01\xff", 2)}, {3}},
      {{"nothing"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<NameWord> words;
    for (const std::string& text : c.words)
      words.push_back(Word(text));
    std::vector<std::uint32_t> found;
    FindInNames(blob, words, found);
    EXPECT_EQ(found, c.found) << c.words.front();
  }
}

}  // namespace
