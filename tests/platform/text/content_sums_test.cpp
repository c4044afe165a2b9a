/*
 * Content sums against the published test vectors, fed whole and a byte at
 * a time, and a summer used twice.
 */
#include "platform/text/content_sums.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::ContentSummer;
using platform::ContentSums;

const std::uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

TEST(ContentSums, KnownVectorsWholeOrByteByByte) {
  const std::string abc = "abc";
  ContentSummer summer;
  summer.Add(Bytes(abc), abc.size());
  const ContentSums whole = summer.Finish();
  for (const char ch : abc)
    summer.Add(reinterpret_cast<const std::uint8_t*>(&ch), 1);
  const ContentSums bytewise = summer.Finish();
  for (const ContentSums& sums : {whole, bytewise}) {
    EXPECT_EQ(sums.bytes, 3u);
    EXPECT_EQ(platform::Crc32Text(sums.crc32), "352441c2");
    EXPECT_EQ(platform::HexText(sums.md5), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(platform::HexText(sums.sha1), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(platform::HexText(sums.sha256),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  }
}

TEST(ContentSums, NothingAdded) {
  ContentSummer summer;
  const ContentSums sums = summer.Finish();
  EXPECT_EQ(sums.bytes, 0u);
  EXPECT_EQ(platform::Crc32Text(sums.crc32), "00000000");
  EXPECT_EQ(platform::HexText(sums.md5), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(platform::HexText(sums.sha256),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
