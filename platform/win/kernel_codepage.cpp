// Code-page conversions. UTF-8 and UTF-16 are converted here; the legacy Windows code pages
// through ICU. The "ANSI code page" is UTF-8 on this platform.
#include "base/utf_string_conversions.h"
#include "win/kernel.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <cstring>
#include <string>

namespace velm {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsAnsiAlias(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_MACCP || cp == CP_THREAD_ACP; }

// ICU converter names of the legacy code pages; 936 decodes as GB18030 (a superset of GBK) and
// encodes as GBK.
const char* IcuName(UINT cp, bool decode) {
  switch (cp) {
    case 936: return decode ? "gb18030" : "windows-936-2000";
    case 950: return "windows-950-2000";
    case 932: return "ibm-943_P15A-2003";
    case 949: return "windows-949-2000";
    case 874: return "windows-874-2000";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1252: return "windows-1252";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    case 1258: return "windows-1258";
    case 437: return "ibm-437_P100-1995";
    case 850: return "ibm-850_P100-1995";
    default: return nullptr;
  }
}

bool IsUnicodePage(UINT cp) { return cp == CP_UTF8 || cp == CP_UTF16LE || cp == CP_UTF16BE; }

bool HasUnpairedSurrogate(std::u16string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        ++i;
        continue;
      }
      return true;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return true;
  }
  return false;
}

// Encodes UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD. Returns false when one did.
bool EncodeUtf8(const char16_t* s, size_t n, std::string& out) {
  std::u16string_view text(s, n);
  out += base::UTF16ToUTF8(text);
  return !HasUnpairedSurrogate(text);
}

// The bytes as UTF-16 units; an odd last byte becomes U+FFFD.
bool DecodeUtf16(const unsigned char* s, size_t n, bool big_endian, std::u16string& out) {
  for (size_t i = 0; i + 1 < n; i += 2)
    out.push_back(big_endian ? static_cast<char16_t>((s[i] << 8) | s[i + 1])
                             : static_cast<char16_t>(s[i] | (s[i + 1] << 8)));
  bool ok = !HasUnpairedSurrogate(out);
  if (n % 2) {
    out.push_back(kReplacement);
    ok = false;
  }
  return ok;
}

struct DecodeState {
  bool replaced = false;
};

void ToUnicodeReplace(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                      UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  static_cast<DecodeState*>(const_cast<void*>(context))->replaced = true;
  *err = U_ZERO_ERROR;
  const UChar sub = kReplacement;
  ucnv_cbToUWriteUChars(args, &sub, 1, 0, err);
}

struct EncodeState {
  bool used_default = false;
  std::string default_char;
};

void FromUnicodeDefault(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                        UChar32, UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  auto* st = static_cast<EncodeState*>(const_cast<void*>(context));
  st->used_default = true;
  *err = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, st->default_char.data(), static_cast<int32_t>(st->default_char.size()), 0, err);
}

bool IcuDecode(UINT cp, const char* s, size_t n, std::u16string& out) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(IcuName(cp, true), &err);
  if (U_FAILURE(err) || !cnv) return false;
  DecodeState st;
  err = U_ZERO_ERROR;
  ucnv_setToUCallBack(cnv, ToUnicodeReplace, &st, nullptr, nullptr, &err);
  out.assign(n * 2 + 4, u'\0');
  err = U_ZERO_ERROR;
  int32_t len = ucnv_toUChars(cnv, out.data(), static_cast<int32_t>(out.size()), s, static_cast<int32_t>(n), &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<size_t>(len) + 1, u'\0');
    err = U_ZERO_ERROR;
    st.replaced = false;
    len = ucnv_toUChars(cnv, out.data(), static_cast<int32_t>(out.size()), s, static_cast<int32_t>(n), &err);
  }
  ucnv_close(cnv);
  if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) {
    out.clear();
    return false;
  }
  out.resize(static_cast<size_t>(len));
  return !st.replaced;
}

}  // namespace

BOOL DbcsLeadByte(UINT cp, BYTE b) {
  switch (cp) {
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950: return b >= 0x81 && b <= 0xFE;
    default: return FALSE;
  }
}

std::u16string Utf8ToUtf16(const std::string& s) { return base::UTF8ToUTF16(s); }

std::string Utf16ToUtf8(const std::u16string& s) {
  std::string out;
  EncodeUtf8(s.data(), s.size(), out);
  return out;
}

}  // namespace velm

extern "C" {

UINT GetACP() { return CP_UTF8; }
UINT GetOEMCP() { return CP_UTF8; }

BOOL IsValidCodePage(UINT cp) {
  return velm::IsUnicodePage(cp) || velm::IcuName(cp, true) != nullptr;
}

BOOL IsDBCSLeadByteEx(UINT cp, BYTE b) {
  if (velm::IsAnsiAlias(cp)) cp = CP_UTF8;
  if (!IsValidCodePage(cp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return velm::DbcsLeadByte(cp, b);
}

// UTF-8 has no double-byte lead bytes.
BOOL IsDBCSLeadByte(BYTE b) { return IsDBCSLeadByteEx(CP_ACP, b); }

int MultiByteToWideChar(UINT cp, DWORD flags, LPCSTR src, int cb, LPWSTR dst, int cch) {
  if (!src || cb == 0 || cb < -1 || cch < 0 || (cch > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (velm::IsAnsiAlias(cp)) cp = CP_UTF8;
  if (velm::IsUnicodePage(cp)) {
    if (flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
  } else if (!velm::IcuName(cp, true)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  } else if ((flags & ~static_cast<DWORD>(MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS)) ||
             ((flags & MB_PRECOMPOSED) && (flags & MB_COMPOSITE))) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t n = cb == -1 ? std::strlen(src) + 1 : static_cast<size_t>(cb);
  if (n > 0x1FFFFFFF) {  // keeps ICU's 32-bit lengths in range
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(src);
  std::u16string out;
  bool ok;
  if (cp == CP_UTF8) ok = base::UTF8ToUTF16(std::string_view(src, n), &out);
  else if (cp == CP_UTF16LE || cp == CP_UTF16BE) ok = velm::DecodeUtf16(bytes, n, cp == CP_UTF16BE, out);
  else ok = velm::IcuDecode(cp, src, n, out);
  if (!ok && (flags & MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (out.empty() && !ok) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (out.size() > 0x7FFFFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (cch == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cch)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size() * sizeof(char16_t));
  return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT cp, DWORD flags, LPCWSTR src, int cch, LPSTR dst, int cb, LPCSTR default_char,
                        LPBOOL used_default) {
  if (!src || cch == 0 || cch < -1 || cb < 0 || (cb > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The ANSI code page is UTF-8 here, but callers written for a legacy ANSI page may pass a default
  // character and a used-default flag; they are accepted for it (only unpaired surrogates "use" it).
  bool ansi = velm::IsAnsiAlias(cp);
  if (ansi) cp = CP_UTF8;
  if (velm::IsUnicodePage(cp)) {
    if (!ansi && (default_char || used_default)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (!ansi && (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS))) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
  } else if (!velm::IcuName(cp, false)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  } else if (flags & WC_ERR_INVALID_CHARS) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t n = cch == -1 ? std::char_traits<char16_t>::length(src) + 1 : static_cast<size_t>(cch);
  if (n > 0x0FFFFFFF) {  // keeps ICU's 32-bit lengths in range
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  std::string out;
  bool ok = true;
  bool used = false;
  if (cp == CP_UTF8) {
    ok = velm::EncodeUtf8(src, n, out);
    used = !ok;
  } else if (cp == CP_UTF16LE || cp == CP_UTF16BE) {
    for (size_t i = 0; i < n; ++i) {
      char lo = static_cast<char>(src[i] & 0xFF), hi = static_cast<char>(src[i] >> 8);
      out.push_back(cp == CP_UTF16BE ? hi : lo);
      out.push_back(cp == CP_UTF16BE ? lo : hi);
    }
  } else {
    velm::EncodeState st;
    st.default_char.assign(1, '?');
    if (default_char) {  // a zero byte is a default character too
      st.default_char.assign(1, default_char[0]);
      if (velm::DbcsLeadByte(cp, static_cast<BYTE>(default_char[0])) && default_char[1])
        st.default_char.push_back(default_char[1]);
    }
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(velm::IcuName(cp, false), &err);
    if (U_FAILURE(err) || !cnv) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(cnv, velm::FromUnicodeDefault, &st, nullptr, nullptr, &err);
    out.assign(n * 4 + 8, '\0');
    err = U_ZERO_ERROR;
    int32_t len = ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()), src, static_cast<int32_t>(n), &err);
    ucnv_close(cnv);
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    out.resize(static_cast<size_t>(len));
    used = st.used_default;
  }
  if (used_default) *used_default = used ? TRUE : FALSE;
  if (!ok && (flags & WC_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (out.size() > 0x7FFFFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (cb == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cb)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size());
  return static_cast<int>(out.size());
}

}  // extern "C"
