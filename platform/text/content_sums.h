/*
 * The sums of a file's contents, all taken in one pass over its bytes:
 * CRC32 (zlib), MD5, SHA-1 and SHA-256 (OpenSSL's EVP digests).
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX

namespace platform {

struct ContentSums {
  std::uint64_t bytes = 0;
  std::uint32_t crc32 = 0;
  std::array<std::uint8_t, 16> md5{};
  std::array<std::uint8_t, 20> sha1{};
  std::array<std::uint8_t, 32> sha256{};
  bool has_sha256 = false;  // taken only when asked for (SetWithSha256)
  bool has_crc32_md5_sha1 = true;  // false when a summer was told to leave them out
};

// The sums a ContentSummer takes; it always counts the bytes.
struct SumKinds {
  bool crc32 = true;
  bool md5_sha1 = true;
  bool sha256 = true;
};

// One of the sums a ContentSummer takes.
enum class SumPart { Crc32, Md5, Sha1, Sha256 };

// Takes bytes in order and gives their sums at the end.
class ContentSummer {
 public:
  ContentSummer();
  ~ContentSummer();
  ContentSummer(const ContentSummer&) = delete;
  ContentSummer& operator=(const ContentSummer&) = delete;

  void Add(const std::uint8_t* data, std::size_t bytes);

  // The same for one sum only (the CRC32 counts the bytes): each part
  // holds its own state, so different parts may be added on different
  // threads at once, each part's bytes in order. Set up with Prepare first.
  void AddPart(SumPart part, const std::uint8_t* data, std::size_t bytes);
  // Makes the digests before parts are added on other threads.
  void Prepare() { TheDigests(); }
  // Whether part is taken (as SetKinds and SetWithSha256 said; the CRC32
  // part always, as it counts the bytes).
  bool Takes(SumPart part) const {
    switch (part) {
      case SumPart::Crc32:
        return true;
      case SumPart::Md5:
      case SumPart::Sha1:
        return kinds_.md5_sha1;
      case SumPart::Sha256:
        return kinds_.sha256;
    }
    return false;
  }

  // The sums of everything added; the summer starts again empty.
  ContentSums Finish();

  // Whether SHA-256 is taken too (the default); set between files.
  void SetWithSha256(bool with_sha256) { kinds_.sha256 = with_sha256; }
  // The sums taken (all by default); set between files. Without CRC32 or
  // without MD5 and SHA-1 the sums say has_crc32_md5_sha1 false.
  void SetKinds(const SumKinds& kinds) { kinds_ = kinds; }

 private:
  struct Digests;
  Digests& TheDigests();
  std::unique_ptr<Digests> digests_;  // made when first used
  SumKinds kinds_;
  std::uint64_t bytes_ = 0;
  std::uint32_t crc32_ = 0;
};

// Takes bytes in order and gives their SHA-256 at the end.
class Sha256Summer {
 public:
  Sha256Summer();
  ~Sha256Summer();
  Sha256Summer(const Sha256Summer&) = delete;
  Sha256Summer& operator=(const Sha256Summer&) = delete;

  void Add(const std::uint8_t* data, std::size_t bytes);

  // The SHA-256 of everything added; the summer starts again empty.
  std::array<std::uint8_t, 32> Finish();

 private:
  evp_md_ctx_st* context_;
};

// The SHA-256 of the host file at path (opened without following a final
// link, read once); false with reason when it cannot be read.
bool FileSha256(const std::string& path, std::array<std::uint8_t, 32>& digest, std::string& reason);

// Why no sums can be taken ("no sums can be taken: libcrypto.so.3 is not
// installed: install libssl3"), or "" when they can; loads libcrypto.
std::string ContentSumsProblem();

// bytes as lower-case hexadecimal digits.
std::string HexText(std::span<const std::uint8_t> bytes);
// The same appended to out.
void AppendHexText(std::string& out, std::span<const std::uint8_t> bytes);

// A CRC32 as its 8 lower-case hexadecimal digits.
std::string Crc32Text(std::uint32_t crc);
// The same appended to out.
void AppendCrc32Text(std::string& out, std::uint32_t crc);

// What comes before each of the CRC32, the MD5 and the SHA-1 in a text of sums.
using SumsTexts = std::array<std::string_view, 3>;
// The CRC32, MD5 and SHA-1 of sums appended to out, each after its text of before.
void AppendSumsText(std::string& out, const ContentSums& sums, const SumsTexts& before);

}  // namespace platform
