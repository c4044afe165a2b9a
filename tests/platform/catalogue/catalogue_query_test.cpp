/*
 * The query of --find: a table of queries and what they ask for, and a
 * table of bad ones with the position and the words of the error.
 */
#include "platform/catalogue/catalogue_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform;

// The words of a parsed query as text, patterns marked with "~".
std::vector<std::string> Words(const CatalogueQuery& query) {
  std::vector<std::string> words;
  for (const NameWord& word : query.words)
    words.push_back((word.pattern ? "~" : "") + word.text);
  return words;
}

TEST(CatalogueQuery, WordsAndFieldsAreRead) {
  const QueryParse parse = ParseCatalogueQuery(
      "  ReadMe \"Read Me\" *.TXT size>100K size<2m date>1991-01-01 date<1992-12-31 "
      "disk:Games* box:BOX?? sha1:ABCDEF0123 md5:0123456789abcdef crc32:deadBEEF deleted:yes "
      "\"a:b\" x\"y z\"");
  ASSERT_TRUE(parse.query) << parse.error;
  const CatalogueQuery& query = *parse.query;
  EXPECT_EQ(Words(query),
            (std::vector<std::string>{"readme", "read me", "~*.txt", "a:b", "xy z"}));
  EXPECT_EQ(query.size_above, 100u * 1024);
  EXPECT_EQ(query.size_below, 2u * 1024 * 1024);
  EXPECT_EQ(query.date_after, "1991-01-01");
  EXPECT_EQ(query.date_before, "1992-12-31");
  EXPECT_EQ(query.disk_patterns, std::vector<std::string>{"games*"});
  EXPECT_EQ(query.box_patterns, std::vector<std::string>{"box??"});
  ASSERT_EQ(query.sums.size(), 3u);
  EXPECT_EQ(query.sums[0].kind, SumKind::Sha1);
  EXPECT_EQ(query.sums[0].hex, "abcdef0123");
  EXPECT_EQ(query.sums[1].kind, SumKind::Md5);
  EXPECT_EQ(query.sums[2].kind, SumKind::Crc32);
  EXPECT_EQ(query.sums[2].hex, "deadbeef");
  EXPECT_TRUE(query.deleted);
}

TEST(CatalogueQuery, FieldsAloneAndTheDefaults) {
  const QueryParse parse = ParseCatalogueQuery("size>0 deleted:no");
  ASSERT_TRUE(parse.query);
  EXPECT_TRUE(parse.query->words.empty());
  EXPECT_FALSE(parse.query->deleted);
  EXPECT_EQ(parse.query->size_above, 0u);
  EXPECT_FALSE(parse.query->size_below);
}

TEST(CatalogueQuery, BadQueriesSayWhereAndWhat) {
  struct Case {
    const char* query;
    std::size_t position;
    const char* error_start;
  };
  const Case cases[] = {
      {"", 0, "empty query"},
      {"   ", 0, "empty query"},
      {"readme \"open", 7, "unbalanced quote"},
      {"a\"b", 1, "unbalanced quote"},
      {"size>12Q", 5, "bad size \"12Q\""},
      {"size>", 5, "bad size"},
      {"size:10", 5, "size takes > or <"},
      {"size>99999999999999999", 5, "bad size"},
      {"date>1991-13-01", 5, "bad date"},
      {"date>91-01-01", 5, "bad date"},
      {"x date:1991-01-01", 7, "date takes > or <"},
      {"sha1:abc", 5, "sha1: takes 8 to 40"},
      {"sha1:xyz12345", 5, "sha1: takes hexadecimal"},
      {"crc32:123456789", 6, "crc32: takes 8 hexadecimal"},
      {"md5:" , 4, "md5: needs a value"},
      {"deleted:maybe", 8, "deleted: takes yes or no"},
      {"disk>a", 0, "only size and date take >"},
      {"kind:txt", 0, "unknown field kind:"},
      {"\"\"", 0, "empty word"},
  };
  for (const Case& c : cases) {
    const QueryParse parse = ParseCatalogueQuery(c.query);
    EXPECT_FALSE(parse.query) << c.query;
    EXPECT_EQ(parse.error_position, c.position) << c.query;
    EXPECT_TRUE(parse.error.starts_with(c.error_start)) << c.query << ": " << parse.error;
  }
}

}  // namespace
