/*
 * Content sums through zlib and OpenSSL; a digest that cannot be set up
 * (libcrypto missing included) is a failure (std::runtime_error, with what to
 * install), never a wrong sum.
 */
#include "platform/text/content_sums.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/text/libcrypto_api.h"

namespace platform {

namespace {

constexpr const char* kNoSums = "no sums can be taken: ";

// libcrypto's digests; a failure with what to install when they cannot be loaded.
const LibcryptoApi& Lib() {
  std::string problem;
  const LibcryptoApi* api = Libcrypto(problem);
  if (api == nullptr)
    throw std::runtime_error(kNoSums + problem);
  return *api;
}

}  // namespace

std::string ContentSumsProblem() {
  std::string problem;
  return Libcrypto(problem) != nullptr ? "" : kNoSums + problem;
}

struct ContentSummer::Digests {
  EVP_MD_CTX* md5 = Lib().EVP_MD_CTX_new();
  EVP_MD_CTX* sha1 = Lib().EVP_MD_CTX_new();
  EVP_MD_CTX* sha256 = Lib().EVP_MD_CTX_new();

  Digests() { Start(SumKinds()); }
  ~Digests() {
    Lib().EVP_MD_CTX_free(md5);
    Lib().EVP_MD_CTX_free(sha1);
    Lib().EVP_MD_CTX_free(sha256);
  }
  Digests(const Digests&) = delete;
  Digests& operator=(const Digests&) = delete;

  // Starts again the digests of kinds (those not taken were never updated).
  void Start(const SumKinds& kinds) {
    if (md5 == nullptr || sha1 == nullptr || sha256 == nullptr ||
        (kinds.md5_sha1 && (Lib().EVP_DigestInit_ex(md5, Lib().EVP_md5(), nullptr) != 1 ||
                            Lib().EVP_DigestInit_ex(sha1, Lib().EVP_sha1(), nullptr) != 1)) ||
        (kinds.sha256 && Lib().EVP_DigestInit_ex(sha256, Lib().EVP_sha256(), nullptr) != 1))
      throw std::runtime_error("the message digests cannot be set up");
  }
};

namespace {

template <std::size_t N>
void FinishDigest(EVP_MD_CTX* context, std::array<std::uint8_t, N>& out) {
  unsigned int length = 0;
  if (Lib().EVP_DigestFinal_ex(context, out.data(), &length) != 1 || length != N)
    throw std::runtime_error("a message digest failed");
}

}  // namespace

// The digests are made when the first file is summed: making them costs
// OpenSSL's set-up, which a run that sums nothing need not pay.
ContentSummer::ContentSummer() {
  crc32_ = static_cast<std::uint32_t>(::crc32(0L, Z_NULL, 0));
}

ContentSummer::Digests& ContentSummer::TheDigests() {
  if (!digests_)
    digests_ = std::make_unique<Digests>();
  return *digests_;
}

ContentSummer::~ContentSummer() = default;

void ContentSummer::Add(const std::uint8_t* data, std::size_t bytes) {
  bytes_ += bytes;
  for (std::size_t done = 0; kinds_.crc32 && done < bytes;) {
    // zlib takes at most a uInt at a time.
    const std::size_t run = std::min<std::size_t>(bytes - done, UINT_MAX);
    crc32_ = static_cast<std::uint32_t>(::crc32(crc32_, data + done, static_cast<uInt>(run)));
    done += run;
  }
  if (!kinds_.md5_sha1 && !kinds_.sha256)
    return;
  Digests& digests = TheDigests();
  if ((kinds_.md5_sha1 && (Lib().EVP_DigestUpdate(digests.md5, data, bytes) != 1 ||
                           Lib().EVP_DigestUpdate(digests.sha1, data, bytes) != 1)) ||
      (kinds_.sha256 && Lib().EVP_DigestUpdate(digests.sha256, data, bytes) != 1))
    throw std::runtime_error("a message digest failed");
}

void ContentSummer::AddPart(SumPart part, const std::uint8_t* data, std::size_t bytes) {
  Digests& digests = TheDigests();
  int done = 1;
  switch (part) {
    case SumPart::Crc32:
      bytes_ += bytes;
      for (std::size_t at = 0; at < bytes;) {
        const std::size_t run = std::min<std::size_t>(bytes - at, UINT_MAX);
        crc32_ = static_cast<std::uint32_t>(::crc32(crc32_, data + at, static_cast<uInt>(run)));
        at += run;
      }
      break;
    case SumPart::Md5:
      if (kinds_.md5_sha1)
        done = Lib().EVP_DigestUpdate(digests.md5, data, bytes);
      break;
    case SumPart::Sha1:
      if (kinds_.md5_sha1)
        done = Lib().EVP_DigestUpdate(digests.sha1, data, bytes);
      break;
    case SumPart::Sha256:
      if (kinds_.sha256)
        done = Lib().EVP_DigestUpdate(digests.sha256, data, bytes);
      break;
  }
  if (done != 1)
    throw std::runtime_error("a message digest failed");
}

ContentSums ContentSummer::Finish() {
  ContentSums sums;
  sums.bytes = bytes_;
  sums.crc32 = kinds_.crc32 ? crc32_ : 0;
  sums.has_crc32_md5_sha1 = kinds_.crc32 && kinds_.md5_sha1;
  sums.has_sha256 = kinds_.sha256;
  if (kinds_.md5_sha1 || kinds_.sha256) {
    Digests& digests = TheDigests();
    if (kinds_.md5_sha1) {
      FinishDigest(digests.md5, sums.md5);
      FinishDigest(digests.sha1, sums.sha1);
    }
    if (kinds_.sha256)
      FinishDigest(digests.sha256, sums.sha256);
    digests.Start(kinds_);
  }
  bytes_ = 0;
  crc32_ = static_cast<std::uint32_t>(::crc32(0L, Z_NULL, 0));
  return sums;
}

namespace {

void StartSha256(EVP_MD_CTX* context) {
  if (context == nullptr || Lib().EVP_DigestInit_ex(context, Lib().EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("the message digests cannot be set up");
}

}  // namespace

Sha256Summer::Sha256Summer() : context_(Lib().EVP_MD_CTX_new()) {
  try {
    StartSha256(context_);
  } catch (...) {
    Lib().EVP_MD_CTX_free(context_);
    throw;
  }
}

Sha256Summer::~Sha256Summer() {
  Lib().EVP_MD_CTX_free(context_);
}

void Sha256Summer::Add(const std::uint8_t* data, std::size_t bytes) {
  if (Lib().EVP_DigestUpdate(context_, data, bytes) != 1)
    throw std::runtime_error("a message digest failed");
}

std::array<std::uint8_t, 32> Sha256Summer::Finish() {
  std::array<std::uint8_t, 32> digest{};
  FinishDigest(context_, digest);
  StartSha256(context_);
  return digest;
}

bool FileSha256(const std::string& path, std::array<std::uint8_t, 32>& digest,
                std::string& reason) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  static std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
  try {
    Sha256Summer summer;
    for (;;) {
      const ssize_t got = read(fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR)
        continue;
      if (got < 0) {
        reason = std::strerror(errno);
        close(fd);
        return false;
      }
      if (got == 0)
        break;
      summer.Add(buffer.data(), static_cast<std::size_t>(got));
    }
    digest = summer.Finish();
  } catch (...) {
    close(fd);
    throw;
  }
  close(fd);
  return true;
}

std::string HexText(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  AppendHexText(text, bytes);
  return text;
}

void AppendHexText(std::string& out, std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const std::uint8_t byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
}

std::string Crc32Text(std::uint32_t crc) {
  std::string text;
  AppendCrc32Text(text, crc);
  return text;
}

void AppendCrc32Text(std::string& out, std::uint32_t crc) {
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
      static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
  AppendHexText(out, bytes);
}

void AppendSumsText(std::string& out, const ContentSums& sums, const SumsTexts& before) {
  out += before[0];
  AppendCrc32Text(out, sums.crc32);
  out += before[1];
  AppendHexText(out, sums.md5);
  out += before[2];
  AppendHexText(out, sums.sha1);
}

}  // namespace platform
