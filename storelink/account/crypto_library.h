// libcrypto, loaded by the first envelope sealed or opened (signing in, an account request) instead of
// at every start of the program: the library is large and most starts never reach the account.
#pragma once

#include <openssl/evp.h>

namespace account {

// The functions of libcrypto the envelope calls, with the library's own types.
struct CryptoApi {
  decltype(&EVP_CIPHER_CTX_new) cipher_ctx_new;
  decltype(&EVP_CIPHER_CTX_free) cipher_ctx_free;
  decltype(&EVP_CIPHER_CTX_set_padding) cipher_ctx_set_padding;
  decltype(&EVP_CipherInit_ex) cipher_init;
  decltype(&EVP_CipherUpdate) cipher_update;
  decltype(&EVP_CipherFinal_ex) cipher_final;
  decltype(&EVP_aes_128_cbc) aes_128_cbc;
  decltype(&EVP_Digest) digest;
  decltype(&EVP_md5) md5;
};

// The system's libcrypto.so.3, loaded once for the process at the first call (any thread). nullptr
// when it cannot be loaded or lacks a function: every envelope then fails to seal or open.
const CryptoApi* Crypto();

// Tests only: loads the functions from another library name, apart from the process's own. nullptr
// when it cannot be loaded.
const CryptoApi* LoadCryptoForTesting(const char* library_name);

}  // namespace account
