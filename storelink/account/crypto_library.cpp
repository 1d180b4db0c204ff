#include "crypto_library.h"

#include "system_library.h"

#include <cstdio>
#include <mutex>

namespace account {

namespace {

// The library's soname: found the way the loader finds a linked library, never from a setting.
constexpr char kCryptoLibrary[] = "libcrypto.so.3";

const CryptoApi* Load(const char* library_name) {
  void* handle = OpenSystemLibrary(library_name, "no account envelope can be sealed or opened");
  if (handle == nullptr) return nullptr;
  CryptoApi api{};
  const bool all = Resolve(handle, "EVP_CIPHER_CTX_new", &api.cipher_ctx_new) &&
                   Resolve(handle, "EVP_CIPHER_CTX_free", &api.cipher_ctx_free) &&
                   Resolve(handle, "EVP_CIPHER_CTX_set_padding", &api.cipher_ctx_set_padding) &&
                   Resolve(handle, "EVP_CipherInit_ex", &api.cipher_init) &&
                   Resolve(handle, "EVP_CipherUpdate", &api.cipher_update) &&
                   Resolve(handle, "EVP_CipherFinal_ex", &api.cipher_final) &&
                   Resolve(handle, "EVP_aes_128_cbc", &api.aes_128_cbc) &&
                   Resolve(handle, "EVP_Digest", &api.digest) && Resolve(handle, "EVP_md5", &api.md5);
  if (!all) {
    fprintf(stderr, "account: %s lacks a function the envelope needs\n", library_name);
    dlclose(handle);
    return nullptr;
  }
  return new CryptoApi(api);
}

}  // namespace

const CryptoApi* Crypto() {
  static std::once_flag once;
  static const CryptoApi* api = nullptr;
  std::call_once(once, [] { api = Load(kCryptoLibrary); });
  return api;
}

const CryptoApi* LoadCryptoForTesting(const char* library_name) { return Load(library_name); }

}  // namespace account
