// libcrypto, loaded when first needed.
#include "platform/text/libcrypto_api.h"

#include "platform/text/shared_library.h"

namespace platform {

namespace {

struct LoadedLibcrypto {
  LibcryptoApi api;
  std::string problem;
};

LoadedLibcrypto Load() {
  SharedLibrary library("libcrypto.so.3", "libssl3");
  LoadedLibcrypto loaded;
  LibcryptoApi& api = loaded.api;
  library.Bind(api.EVP_MD_CTX_new, "EVP_MD_CTX_new");
  library.Bind(api.EVP_MD_CTX_free, "EVP_MD_CTX_free");
  library.Bind(api.EVP_DigestInit_ex, "EVP_DigestInit_ex");
  library.Bind(api.EVP_DigestUpdate, "EVP_DigestUpdate");
  library.Bind(api.EVP_DigestFinal_ex, "EVP_DigestFinal_ex");
  library.Bind(api.EVP_md5, "EVP_md5");
  library.Bind(api.EVP_sha1, "EVP_sha1");
  library.Bind(api.EVP_sha256, "EVP_sha256");
  loaded.problem = library.Problem();
  return loaded;
}

}  // namespace

const LibcryptoApi* Libcrypto(std::string& problem) {
  static const LoadedLibcrypto loaded = Load();
  problem = loaded.problem;
  return loaded.problem.empty() ? &loaded.api : nullptr;
}

}  // namespace platform
