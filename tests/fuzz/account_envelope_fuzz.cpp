// The account envelope on any text: Base64 with the transport mapping, AES-CBC under the key,
// JSON; single enciphered fields; the remembered sign-in token. And what is sealed opens again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "account_envelope.h"
#include "account_requests.h"

using namespace account;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const AccountSettings settings = MakeAccountSettings("http://127.0.0.1:1", "00112233445566778899aabbccddeeff");
  const std::string text(reinterpret_cast<const char*>(data), size);
  Json::Value v;
  OpenSealed(settings.key, text, v, 1u << 16);
  DecryptField(settings.key, text);
  ReadClientInfo(settings, AnsiToWide(text));
  DigestForPass(text);
  std::string bytes, clear;
  if (DecodeBase64(text, bytes, 1u << 16) > 0) AesDecryptBytes(bytes, settings.key, clear);
  // Sealing and opening again gives back the value.
  Json::Value obj(Json::objectValue);
  obj["mail"] = text;
  if (auto sealed = SealJson(settings.key, obj, 1u << 16)) {
    Json::Value back;
    if (text.find('\0') == std::string::npos &&
        (!OpenSealed(settings.key, *sealed, back, 1u << 18) || back["mail"].asString() != text))
      std::abort();
  }
  if (text.find('\0') == std::string::npos) {
    std::string field = EncryptField(settings.key, text);
    if (!text.empty() && DecryptField(settings.key, field) != text) std::abort();
  }
  return 0;
}
