#include "text_convert.h"

#include <sys/mman.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>

#include "base/utf_string_conversions.h"
#include "win/mlang.h"

static void ReserveText(std::u16string* text, size_t units) {
  text->reserve(units);
  // A whole book is one large block: huge pages cut the cost of first touching it.
  const size_t bytes = units * sizeof(char16_t);
  if (bytes < (size_t(4) << 20)) return;
  const uintptr_t huge = uintptr_t(2) << 20;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(text->data()) + huge - 1) & ~(huge - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(text->data()) + bytes) & ~(huge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

FILE* OpenFileWide(const std::u16string& path, const char* mode) {
  if (path.empty()) return nullptr;
  return std::fopen(Utf16ToUtf8(path).c_str(), mode);
}

std::string Utf16ToUtf8(const std::u16string& text) { return base::UTF16ToUTF8(text); }

std::u16string Utf8ToUtf16(const std::string& text) { return Utf8ToUtf16(text.data(), text.size()); }

std::u16string Utf8ToUtf16(const char* bytes, size_t n) {
  std::u16string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  // Every unit starts at a byte that is no continuation byte; four-byte forms take two units.
  size_t units = 0;
  for (size_t k = 0; k < n; ++k) units += ((p[k] & 0xC0) != 0x80) + (p[k] >= 0xF0);
  ReserveText(&out, units);
  size_t i = 0;
  while (i < n) {
    uint32_t c = p[i];
    int extra = 0;
    uint32_t min = 0;
    if (c < 0x80) {
      out += char16_t(c);
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, c &= 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, c &= 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, c &= 0x07, min = 0x10000;
    } else {
      out += u'\xFFFD';
      ++i;
      continue;
    }
    size_t j = i + 1;
    int k = 0;
    for (; k < extra && j < n && (p[j] & 0xC0) == 0x80; ++k, ++j) c = (c << 6) | (p[j] & 0x3F);
    if (k < extra || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += u'\xFFFD';
      i = j;  // skip the lead byte and the continuation bytes it took
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
    i = j;
  }
  return out;
}

namespace {

const char* IcuNameOf(int codepage) {
  switch (codepage) {
    case 936: return "GB18030";
    case 950: return "windows-950";
    case 932: return "windows-31j";
    case 949: return "windows-949";
    case 874: return "windows-874";
    case 437: return "ibm-437";
    case 850: return "ibm-850";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1252: return "windows-1252";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    case 1258: return "windows-1258";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    default: return nullptr;
  }
}

bool IsUtf8Cp(int cp) { return cp == 0 || cp == 65001 || cp == 1 || cp == 3; }

// The most UTF-16 units the bytes can decode to: one per character, two for the four-byte forms
// of GB18030, one per byte where a code page has no double-byte forms.
size_t UnitsUpperBound(int cp, const unsigned char* b, size_t n) {
  auto is_lead = [cp](unsigned char c) {
    switch (cp) {
      case 932: return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
      case 936: case 949: case 950: return c >= 0x81 && c <= 0xFE;
      default: return false;
    }
  };
  if (cp != 932 && cp != 936 && cp != 949 && cp != 950) return n;
  size_t units = 0, i = 0;
  while (i < n) {
    if (is_lead(b[i]) && i + 1 < n) {
      if (cp == 936 && b[i + 1] >= 0x30 && b[i + 1] <= 0x39 && i + 3 < n) {
        units += 2;
        i += 4;
      } else {
        units += 1;
        i += 2;
      }
    } else {
      units += 1;
      i += 1;
    }
  }
  return units;
}

// GB18030's single bytes and two-byte forms, taken once from ICU: books in this code page are
// large and nearly all two-byte, and ICU's general converter spends most of its time per
// character. Four-byte forms and invalid bytes still go through ICU.
struct Gb18030Table {
  bool ok = false;
  char16_t pair[126][191] = {};  // [lead - 0x81][trail - 0x40]; 0 = ask ICU
};

const Gb18030Table& GetGb18030Table() {
  static const Gb18030Table* table = [] {
    auto* t = new Gb18030Table();
    UErrorCode err = U_ZERO_ERROR;
    UConverter* conv = ucnv_open("GB18030", &err);
    if (U_FAILURE(err)) return t;
    // A form ICU would substitute for is left to ICU, so the table only holds real mappings.
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    if (U_FAILURE(err)) {
      ucnv_close(conv);
      return t;
    }
    auto decode = [conv](const char* in, size_t n, UChar* unit) {
      ucnv_reset(conv);
      UChar buf[4];
      UChar* target = buf;
      const char* src = in;
      UErrorCode e = U_ZERO_ERROR;
      ucnv_toUnicode(conv, &target, buf + 4, &src, in + n, nullptr, true, &e);
      if (U_FAILURE(e) || src != in + n || target != buf + 1) return false;
      *unit = buf[0];
      return true;
    };
    // The fast path passes bytes below 0x80 through unchanged: make sure ICU does as well.
    bool ascii = true;
    for (int c = 0; c < 0x80 && ascii; ++c) {
      char in = char(c);
      UChar u = 0;
      ascii = decode(&in, 1, &u) && u == UChar(c);
    }
    if (ascii) {
      for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
          char in[2] = {char(lead), char(trail)};
          UChar u = 0;
          if (decode(in, 2, &u) && u != 0 && u != 0xFFFD && !(u >= 0xD800 && u <= 0xDFFF))
            t->pair[lead - 0x81][trail - 0x40] = char16_t(u);
        }
      }
      t->ok = true;
    }
    ucnv_close(conv);
    return t;
  }();
  return *table;
}

// Decodes GB18030 through the table; at a byte the table does not know, ICU takes over until its
// state is clean again, so every form is split exactly where ICU alone would split it.
bool DecodeGb18030(const Gb18030Table& table, UConverter* conv, const unsigned char* b, size_t n,
                   std::u16string* out) {
  constexpr size_t kPiece = 32768;
  std::unique_ptr<char16_t[]> piece(new char16_t[kPiece]);
  size_t i = 0;
  while (i < n) {
    size_t k = 0;
    while (i < n && k < kPiece) {
      const unsigned c = b[i];
      if (c < 0x80) {
        piece[k++] = char16_t(c);
        ++i;
        continue;
      }
      if (c >= 0x81 && c <= 0xFE && i + 1 < n) {
        const unsigned trail = b[i + 1];
        if (trail >= 0x40 && trail <= 0xFE) {
          const char16_t u = table.pair[c - 0x81][trail - 0x40];
          if (u != 0) {
            piece[k++] = u;
            i += 2;
            continue;
          }
        }
      }
      break;
    }
    out->append(piece.get(), k);
    if (i >= n || k == kPiece) continue;
    size_t end = i;
    UErrorCode pending_err = U_ZERO_ERROR;
    do {
      end = std::min(n, end + 16);
      const char* src = reinterpret_cast<const char*>(b + i);
      const char* const src_end = reinterpret_cast<const char*>(b + end);
      UErrorCode err;
      do {
        err = U_ZERO_ERROR;
        UChar* target = reinterpret_cast<UChar*>(piece.get());
        ucnv_toUnicode(conv, &target, target + kPiece, &src, src_end, nullptr, end == n, &err);
        out->append(piece.get(), size_t(reinterpret_cast<char16_t*>(target) - piece.get()));
      } while (err == U_BUFFER_OVERFLOW_ERROR);
      if (U_FAILURE(err)) return false;
      i = end;
      pending_err = U_ZERO_ERROR;
    } while (end < n && ucnv_toUCountPending(conv, &pending_err) != 0);
    if (U_FAILURE(pending_err)) return false;
  }
  return true;
}

}  // namespace

bool DecodeCodePage(int codepage, const char* bytes, size_t length, std::u16string* out) {
  out->clear();
  if (length == 0) return false;
  if (IsUtf8Cp(codepage)) {
    *out = Utf8ToUtf16(bytes, length);
    return !out->empty();
  }
  const char* name = IcuNameOf(codepage);
  if (!name || length > size_t(INT_MAX)) return false;
  UErrorCode err = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(name, &err);
  if (U_FAILURE(err)) return false;
  // Sized from above by one scan and filled piece by piece: the text is written once, never
  // zero-filled first, and never held at twice its size.
  ReserveText(out, UnitsUpperBound(codepage, reinterpret_cast<const unsigned char*>(bytes), length) + 2);
  if (codepage == 936) {
    const Gb18030Table& table = GetGb18030Table();
    if (table.ok) {
      bool done = DecodeGb18030(table, conv, reinterpret_cast<const unsigned char*>(bytes), length, out);
      ucnv_close(conv);
      if (!done) out->clear();
      return done && !out->empty();
    }
  }
  const char* src = bytes;
  const char* const src_end = bytes + length;
  std::unique_ptr<char16_t[]> piece(new char16_t[32768]);
  do {
    err = U_ZERO_ERROR;
    UChar* target = reinterpret_cast<UChar*>(piece.get());
    ucnv_toUnicode(conv, &target, target + 32768, &src, src_end, nullptr, true, &err);
    out->append(piece.get(), size_t(reinterpret_cast<char16_t*>(target) - piece.get()));
  } while (err == U_BUFFER_OVERFLOW_ERROR);
  ucnv_close(conv);
  if (U_FAILURE(err)) {
    out->clear();
    return false;
  }
  return !out->empty();
}

std::u16string NarrowToWideCp(const std::string& text, int codepage) {
  std::u16string out;
  if (text.empty()) return out;
  DecodeCodePage(codepage, text.data(), text.size(), &out);
  return out;
}

std::string WideToMultiByte(const std::u16string& text, int codepage) {
  if (text.empty()) return {};
  if (IsUtf8Cp(codepage)) return Utf16ToUtf8(text);
  const char* name = IcuNameOf(codepage);
  if (!name) return {};
  UErrorCode err = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(name, &err);
  if (U_FAILURE(err)) return {};
  std::string out(text.size() * 4 + 4, '\0');
  err = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(conv, out.data(), int32_t(out.size()), reinterpret_cast<const UChar*>(text.data()),
                              int32_t(text.size()), &err);
  ucnv_close(conv);
  if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return {};
  out.resize(size_t(n));
  return out;
}

int DetectCodePage(const char* bytes, size_t length, int default_cp, std::u16string* description) {
  IMultiLanguage2* ml = nullptr;
  if (FAILED(VelmCreateMultiLanguage(IID_IMultiLanguage2, reinterpret_cast<void**>(&ml))) || !ml) return default_cp;
  DetectEncodingInfo info{};
  INT size = INT(length > size_t(INT_MAX) ? INT_MAX : length);
  INT scores = 1;
  HRESULT hr = ml->DetectInputCodepage(0, 0, const_cast<CHAR*>(bytes), &size, &info, &scores);
  int cp = default_cp;
  if (SUCCEEDED(hr) && scores == 1) {
    cp = int(info.nCodePage);
    WCHAR desc[260] = {};
    if (SUCCEEDED(ml->GetCodePageDescription(info.nCodePage, info.nLangID, desc, 260)) && description)
      *description = desc;
  }
  ml->Release();
  return cp;
}

std::u16string DecodeBookText(const char* bytes, size_t length, int detected_cp) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
  auto utf16 = [&](size_t start, bool swap) {
    std::u16string text;
    size_t units = length > start ? (length - start) / 2 : 0;
    ReserveText(&text, units);
    for (size_t i = 0; i < units; ++i) {
      unsigned lo = b[start + 2 * i], hi = b[start + 2 * i + 1];
      char16_t u = swap ? char16_t(lo << 8 | hi) : char16_t(hi << 8 | lo);
      if (u == 0) break;
      text.push_back(u);
    }
    return text;
  };
  if (length >= 2 && b[0] == 0xFF && b[1] == 0xFE) return utf16(2, false);
  if (length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    size_t end = 3;
    while (end < length && b[end] != 0) ++end;
    std::u16string text;
    DecodeCodePage(65001, bytes + 3, end - 3, &text);
    return text;
  }
  if (length >= 2 && b[0] == 0xFE && b[1] == 0xFF) return utf16(2, true);
  // A mark-less UTF-16 text starts at its first byte: it has no mark to skip.
  if (detected_cp == 1200) return utf16(0, false);
  auto narrow = [&](size_t start) {
    std::u16string text;
    if (start >= length) return text;
    const void* zero = std::memchr(bytes + start, 0, length - start);
    size_t end = zero ? size_t(static_cast<const char*>(zero) - bytes) : length;
    if (end == start) return text;
    if (!DecodeCodePage(detected_cp, bytes + start, end - start, &text))
      DecodeCodePage(0, bytes + start, end - start, &text);
    return text;
  };
  std::u16string text = narrow(0);
  if (text.empty()) text = narrow(2);
  return text;
}
