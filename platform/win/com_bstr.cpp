// BSTR and VARIANT basics.
#include "win/com.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Layout: [uint32 byte length][text][two zero bytes]. The pointer handed out is at the text.
BSTR AllocBytes(const void* src, size_t bytes) {
  // This limit keeps the size sum below from wrapping and lets the length fit its 32-bit prefix.
  if (bytes > 0x7FFFFFF0u) return nullptr;
  // The extra byte serves odd byte counts: with 3 bytes of text, zeros at 3, 4 and 5 still give a
  // whole zero character at offset 4.
  auto* block = static_cast<uint8_t*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR) + 1));
  if (!block) return nullptr;
  uint32_t len = static_cast<uint32_t>(bytes);
  std::memcpy(block, &len, sizeof len);
  uint8_t* text = block + sizeof(uint32_t);
  // A null source gives zero-filled text of the requested length, which the caller can fill in
  // later.
  if (src) std::memcpy(text, src, bytes);
  else std::memset(text, 0, bytes);
  text[bytes] = 0;
  text[bytes + 1] = 0;
  text[bytes + 2] = 0;
  return reinterpret_cast<BSTR>(text);
}

// Valid only for pointers handed out by AllocBytes, since it steps back over the length prefix to
// the start of the block.
uint8_t* BlockOf(BSTR s) { return reinterpret_cast<uint8_t*>(s) - sizeof(uint32_t); }

size_t Length(const OLECHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  return AllocBytes(psz, Length(psz) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  // Checked before the doubling so that it cannot wrap where size_t has 32 bits: 0x3FFFFFF0
  // characters are 0x7FFFFFE0 bytes, within the limit of AllocBytes.
  if (ui > 0x3FFFFFF0u) return nullptr;
  return AllocBytes(strIn, static_cast<size_t>(ui) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) { return AllocBytes(psz, len); }

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (!pbstr) return FALSE;
  // The new string is made before the old one is freed, so psz may point into the old text, and a
  // failed allocation leaves *pbstr as it was.
  BSTR fresh = SysAllocStringLen(psz, len);
  if (!fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  // A null psz produces an empty string, not a null one.
  return SysReAllocStringLen(pbstr, psz, psz ? static_cast<UINT>(Length(psz)) : 0);
}

void SysFreeString(BSTR s) {
  if (s) std::free(BlockOf(s));
}

UINT SysStringByteLen(BSTR s) {
  if (!s) return 0;
  uint32_t len;
  std::memcpy(&len, BlockOf(s), sizeof len);
  return len;
}

// Taken from the stored length, not from a search for a zero, so embedded zeros count. An odd
// trailing byte is dropped: 3 bytes are 1 character.
UINT SysStringLen(BSTR s) { return SysStringByteLen(s) / sizeof(OLECHAR); }

void VariantInit(VARIANTARG* v) {
  if (!v) return;
  std::memset(static_cast<void*>(v), 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* v) {
  if (!v) return E_INVALIDARG;
  // A by-reference variant does not own what it points to, so it is only reset.
  if (!(v->vt & VT_BYREF)) {
    switch (v->vt) {
      case VT_BSTR:
        SysFreeString(v->bstrVal);
        break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        if (v->punkVal) v->punkVal->Release();
        break;
      default:
        break;
    }
  }
  // Resetting to VT_EMPTY makes a second clear harmless, since no freed pointer remains.
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dst, const VARIANTARG* src) {
  if (!dst || !src) return E_INVALIDARG;
  if (dst == src) return S_OK;
  // The copy is completed before dst is touched, so running out of memory leaves dst intact.
  VARIANT copy = *src;
  if (!(src->vt & VT_BYREF)) {
    if (src->vt == VT_BSTR && src->bstrVal) {
      copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
      // The reference is taken before dst is cleared; if both hold the same object, releasing
      // first could destroy it.
      src->punkVal->AddRef();
    }
  }
  VariantClear(dst);
  *dst = copy;
  return S_OK;
}

}  // extern "C"

namespace {

bool ToInt64(const VARIANT& v, LONGLONG* out) {
  switch (v.vt) {
    case VT_EMPTY: *out = 0; return true;
    case VT_I1: *out = v.cVal; return true;
    case VT_UI1: *out = v.bVal; return true;
    case VT_I2: *out = v.iVal; return true;
    case VT_UI2: *out = v.uiVal; return true;
    case VT_I4: *out = v.lVal; return true;
    case VT_INT: *out = v.intVal; return true;
    case VT_UI4: *out = v.ulVal; return true;
    case VT_UINT: *out = v.uintVal; return true;
    case VT_I8: *out = v.llVal; return true;
    // True becomes -1, the numeric value of VARIANT_TRUE.
    case VT_BOOL: *out = v.boolVal ? -1 : 0; return true;
    default: return false;
  }
}

// Accepts a decimal integer with blanks or tabs around it: " 42 " gives b = 1 and e = 2, hence
// "42". Empty or blank text is refused.
bool ParseInt(BSTR s, LONGLONG* out) {
  std::string narrow;
  for (UINT i = 0, n = SysStringLen(s); i < n; ++i) {
    // Refused before narrowing, because a cast would turn character 0x0131 into 0x31, the digit 1.
    if (s[i] > 0x7F) return false;
    narrow.push_back(static_cast<char>(s[i]));
  }
  size_t b = narrow.find_first_not_of(" \t");
  size_t e = narrow.find_last_not_of(" \t");
  if (b == std::string::npos) return false;
  narrow = narrow.substr(b, e - b + 1);
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(narrow.c_str(), &end, 10);
  // errno catches values beyond 64 bits, and a nonzero *end catches leftovers such as the x in
  // "4x".
  if (errno || !end || *end) return false;
  *out = value;
  return true;
}

bool Fits(LONGLONG v, LONGLONG lo, LONGLONG hi) { return v >= lo && v <= hi; }

}  // namespace

// Unless the type already matches, the value passes through a 64-bit integer and is range-checked
// for the target: the string "70000" becomes a VT_I4, but as VT_I2 it returns DISP_E_OVERFLOW. The
// flags are ignored.
extern "C" HRESULT VariantChangeType(VARIANTARG* dst, const VARIANTARG* src, WORD, VARTYPE vt) {
  if (!dst || !src) return E_INVALIDARG;
  if ((src->vt & VT_BYREF)) return DISP_E_TYPEMISMATCH;
  VARIANT out;
  VariantInit(&out);
  if (src->vt == vt) {
    HRESULT hr = VariantCopy(&out, src);
    if (FAILED(hr)) return hr;
  } else {
    LONGLONG n = 0;
    bool have = ToInt64(*src, &n);
    if (!have && src->vt == VT_BSTR) {
      if (!src->bstrVal || !ParseInt(src->bstrVal, &n)) return DISP_E_TYPEMISMATCH;
      have = true;
    }
    if (!have) return DISP_E_TYPEMISMATCH;
    out.vt = vt;
    switch (vt) {
      case VT_I2: if (!Fits(n, -32768, 32767)) return DISP_E_OVERFLOW; out.iVal = static_cast<SHORT>(n); break;
      case VT_UI2: if (!Fits(n, 0, 65535)) return DISP_E_OVERFLOW; out.uiVal = static_cast<USHORT>(n); break;
      case VT_I1: if (!Fits(n, -128, 127)) return DISP_E_OVERFLOW; out.cVal = static_cast<CHAR>(n); break;
      case VT_UI1: if (!Fits(n, 0, 255)) return DISP_E_OVERFLOW; out.bVal = static_cast<BYTE>(n); break;
      case VT_I4:
      case VT_INT: if (!Fits(n, INT32_MIN, INT32_MAX)) return DISP_E_OVERFLOW; out.lVal = static_cast<LONG>(n); break;
      case VT_UI4:
      case VT_UINT: if (!Fits(n, 0, UINT32_MAX)) return DISP_E_OVERFLOW; out.ulVal = static_cast<ULONG>(n); break;
      case VT_I8: out.llVal = n; break;
      case VT_BOOL: out.boolVal = n ? VARIANT_TRUE : VARIANT_FALSE; break;
      case VT_BSTR: {
        std::string text = std::to_string(n);
        // Digits and the minus sign are ASCII, so widening character by character is exact.
        std::u16string wide(text.begin(), text.end());
        out.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        if (!out.bstrVal) return E_OUTOFMEMORY;
        break;
      }
      default:
        return DISP_E_TYPEMISMATCH;
    }
  }
  // Reached only on success, so a failed conversion leaves dst unchanged. As the result is held in
  // out, dst and src may be the same variant.
  VariantClear(dst);
  *dst = out;
  return S_OK;
}
