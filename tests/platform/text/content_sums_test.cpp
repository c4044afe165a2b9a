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

// Sums left out of one file are taken whole for the next.
TEST(ContentSums, KindsLeftOutForOneFileOnly) {
  const std::string abc = "abc";
  ContentSummer summer;
  summer.SetKinds({.crc32 = false, .md5_sha1 = false, .sha256 = true});
  summer.Add(Bytes(abc), abc.size());
  const ContentSums sha256_only = summer.Finish();
  EXPECT_FALSE(sha256_only.has_crc32_md5_sha1);
  EXPECT_EQ(platform::HexText(sha256_only.sha256),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  summer.SetKinds({.crc32 = true, .md5_sha1 = true, .sha256 = false});
  summer.Add(Bytes(abc), abc.size());
  const ContentSums others = summer.Finish();
  EXPECT_TRUE(others.has_crc32_md5_sha1);
  EXPECT_FALSE(others.has_sha256);
  EXPECT_EQ(platform::Crc32Text(others.crc32), "352441c2");
  EXPECT_EQ(platform::HexText(others.md5), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(platform::HexText(others.sha1), "a9993e364706816aba3e25717850c26c9cd0d89d");
  summer.SetKinds({});
  summer.Add(Bytes(abc), abc.size());
  EXPECT_EQ(platform::HexText(summer.Finish().sha256),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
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
