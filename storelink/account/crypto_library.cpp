/*
 * Fills a table of libcrypto function pointers when the first envelope needs it and hands the same
 * table to later callers. Crypto keeps the result in a static, while the test entry calls Load
 * directly and leaves that static alone.
 */
#include "crypto_library.h"

#include "system_library.h"

namespace account {

namespace {

// The library's soname: found the way the loader finds a linked library, never from a setting.
constexpr char kCryptoLibrary[] = "libcrypto.so.3";

const CryptoApi* Load(const char* library_name) {
  return LoadSystemApi<CryptoApi>(library_name, "no account envelope can be sealed or opened",
                                  [](void* handle, CryptoApi* api) {
                                    // The chain stops at the first name that does not resolve, and
                                    // the table counts as loaded only when all do. A function
                                    // added to CryptoApi needs its own line here, or its pointer
                                    // is not looked up.
                                    return Resolve(handle, "EVP_CIPHER_CTX_new", &api->cipher_ctx_new) &&
                                           Resolve(handle, "EVP_CIPHER_CTX_free", &api->cipher_ctx_free) &&
                                           Resolve(handle, "EVP_CIPHER_CTX_set_padding", &api->cipher_ctx_set_padding) &&
                                           Resolve(handle, "EVP_CipherInit_ex", &api->cipher_init) &&
                                           Resolve(handle, "EVP_CipherUpdate", &api->cipher_update) &&
                                           Resolve(handle, "EVP_CipherFinal_ex", &api->cipher_final) &&
                                           Resolve(handle, "EVP_aes_128_cbc", &api->aes_128_cbc) &&
                                           Resolve(handle, "EVP_Digest", &api->digest) &&
                                           Resolve(handle, "EVP_md5", &api->md5);
                                  });
}

}  // namespace

const CryptoApi* Crypto() {
  // A null result is kept as well: after a failed load the process does not try again.
  static const CryptoApi* const api = Load(kCryptoLibrary);  // loaded once, by whichever thread comes first
  return api;
}

#ifdef VELM_TEST_HOOKS
const CryptoApi* LoadCryptoForTesting(const char* library_name) { return Load(library_name); }
#endif

}  // namespace account
