/*
 * The digests of OpenSSL's libcrypto VORN calls, loaded when the first sum
 * is taken, so a run that sums nothing never binds libcrypto.
 */
#pragma once

#include <openssl/evp.h>

#include <string>

namespace platform {

struct LibcryptoApi {
  decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new = nullptr;
  decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free = nullptr;
  decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex = nullptr;
  decltype(&::EVP_DigestUpdate) EVP_DigestUpdate = nullptr;
  decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex = nullptr;
  decltype(&::EVP_md5) EVP_md5 = nullptr;
  decltype(&::EVP_sha1) EVP_sha1 = nullptr;
  decltype(&::EVP_sha256) EVP_sha256 = nullptr;
};

// libcrypto's digests, loaded at the first call; null with problem (what to
// install) when they cannot be loaded.
const LibcryptoApi* Libcrypto(std::string& problem);

}  // namespace platform
