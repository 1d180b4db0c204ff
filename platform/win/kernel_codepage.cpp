// Code-page conversions. UTF-8 and UTF-16 are converted here; the legacy Windows code pages
// through ICU's tables (936 through tables made from them at build time, 950 with the characters of
// its ETEN rows). The "ANSI code page" is UTF-8 on this platform.
#include "base/utf_string_conversions.h"
#include "win/kernel.h"
#include "win/gb18030_forms.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace velm {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsAnsiAlias(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_MACCP || cp == CP_THREAD_ACP; }

// The code pages converted through tables, with the ICU converter of each: the one table of the
// process (storeLink and the text engine convert through the functions here). 936 is Windows' GBK
// read as its superset GB18030, through tables made from the two at build time; 54936 is
// GB18030 itself.
struct TablePage {
  UINT cp;
  const char* icu;
};
constexpr TablePage kTablePages[] = {
    {874, "windows-874-2000"},   {932, "ibm-943_P15A-2003"}, {936, "windows-936-2000"},
    {949, "windows-949-2000"},   {950, "windows-950-2000"},  {1250, "windows-1250"},
    {1251, "windows-1251"},      {1252, "windows-1252"},     {1253, "windows-1253"},
    {1254, "windows-1254"},      {1255, "windows-1255"},     {1256, "windows-1256"},
    {1257, "windows-1257"},      {1258, "windows-1258"},     {437, "ibm-437_P100-1995"},
    {850, "ibm-850_P100-1995"},  {54936, "gb18030"},
    // What the encoding detector can answer besides (ISO, KOI8-R and EUC books). Its US-ASCII is
    // left to UTF-8, which holds it, so a book with an ASCII start can still be looked at again.
    {20866, "ibm-878_P100-1996"}, {28591, "ISO-8859-1"},
    {28592, "ibm-912_P100-1995"}, {28595, "ibm-915_P100-1995"}, {28596, "ibm-1089_P100-1995"},
    {28597, "ibm-9005_X110-2007"}, {28598, "ibm-5012_P100-1999"}, {28599, "ibm-920_P100-1995"},
    {51932, "ibm-33722_P12A_P12A-2009_U2"},
};

const char* IcuName(UINT cp) {
  for (const TablePage& p : kTablePages)
    if (p.cp == cp) return p.icu;
  return nullptr;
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

void ToUnicodeReplace(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                      UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  *static_cast<bool*>(const_cast<void*>(context)) = true;
  *err = U_ZERO_ERROR;
  const UChar sub = kReplacement;
  ucnv_cbToUWriteUChars(args, &sub, 1, 0, err);
}

}  // namespace

// ---- Code page 950 -----------------------------------------------------------------------------

namespace {

// Big5 as Windows' table has it leaves the ETEN rows (C6A1-C8FE: 々, kana, circled numbers,
// Cyrillic, ...) to user-defined characters, private-use code points U+F6B1-U+F848 that no font
// shows. Code page 950 reads them as the characters those rows hold (IBM's Big5 table has them), so
// books, RTF and every other reader of the page see one text; such a character is written back to
// its row where no other form of the page holds it. The private-use code points still write as
// the rows. Made on first use of the page.
constexpr char16_t kEtenFirst = 0xF6B1, kEtenLast = 0xF848;

struct EtenRows {
  char16_t real_of[kEtenLast - kEtenFirst + 1] = {};  // private-use code point -> character (0: none)
  std::unordered_map<char16_t, char16_t> private_of;  // character -> its private-use code point
};

// One character from the bytes, strictly; 0 when they are not exactly one BMP character.
char16_t DecodeStrict(UConverter* cnv, const char* in, size_t n) {
  ucnv_reset(cnv);
  UChar buf[4];
  UChar* target = buf;
  const char* src = in;
  UErrorCode err = U_ZERO_ERROR;
  ucnv_toUnicode(cnv, &target, buf + 4, &src, in + n, nullptr, true, &err);
  if (U_FAILURE(err) || src != in + n || target != buf + 1) return 0;
  return buf[0];
}

// Whether the converter holds a form of the character.
bool Encodes(UConverter* cnv, char16_t c) {
  ucnv_reset(cnv);
  char out[8];
  UErrorCode err = U_ZERO_ERROR;
  const UChar in = c;
  ucnv_fromUChars(cnv, out, sizeof out, &in, 1, &err);
  return U_SUCCESS(err);
}

bool IsShownCharacter(char16_t c) {
  return c >= 0x20 && !(c >= 0xE000 && c <= 0xF8FF) && !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFFFD && c != 0xFFFF;
}

const EtenRows& Eten() {
  static const EtenRows* rows = [] {
    auto* r = new EtenRows();
    UErrorCode err = U_ZERO_ERROR;
    UConverter* windows = ucnv_open("windows-950-2000", &err);
    UErrorCode err_ibm = U_ZERO_ERROR;
    UConverter* ibm = ucnv_open("ibm-950", &err_ibm);
    if (U_SUCCESS(err) && U_SUCCESS(err_ibm)) {
      err = U_ZERO_ERROR;
      ucnv_setToUCallBack(windows, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
      ucnv_setFromUCallBack(windows, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
      ucnv_setToUCallBack(ibm, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
      for (int lead = 0xC6; lead <= 0xC8; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
          const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
          const char16_t pua = DecodeStrict(windows, in, 2);
          if (pua < kEtenFirst || pua > kEtenLast) continue;
          const char16_t real = DecodeStrict(ibm, in, 2);
          if (!IsShownCharacter(real)) continue;
          r->real_of[pua - kEtenFirst] = real;
          // The first row that holds a character is where it is written, unless the page has it elsewhere.
          if (!r->private_of.count(real) && !Encodes(windows, real)) r->private_of.emplace(real, pua);
        }
      }
    }
    if (windows) ucnv_close(windows);
    if (ibm) ucnv_close(ibm);
    return r;
  }();
  return *rows;
}

// The decoded units of 950 in place: the ETEN rows' code points become their characters.
void ReadEtenRows(char16_t* p, char16_t* end) {
  const EtenRows& rows = Eten();
  for (; p < end; ++p)
    if (*p >= kEtenFirst && *p <= kEtenLast && rows.real_of[*p - kEtenFirst]) *p = rows.real_of[*p - kEtenFirst];
}

// What 950 is asked to write: the characters of the ETEN rows that only those rows hold become the
// rows' code points, which the page's table writes.
std::u16string WriteEtenRows(const char16_t* src, size_t n) {
  const EtenRows& rows = Eten();
  std::u16string out(src, n);
  for (char16_t& c : out)
    if (c >= 0x80) {
      auto it = rows.private_of.find(c);
      if (it != rows.private_of.end()) c = it->second;
    }
  return out;
}

}  // namespace

// ---- Code page 936 -----------------------------------------------------------------------------

// Internal to this file; named because the decoder's state refers to it.
namespace cp936 {

using gb18030::FourByteForm;
using gb18030::FourByteIndex;
using gb18030::kFourByteBmpForms;
using gb18030::kFourByteSupplementaryBase;

// Made at build time (tools/gbk_tables) in the build's own folder.
#include <gbk_tables.inc>

// Code page 936: Windows' single bytes 0x00-0x80 (0x80 the euro sign) and 0xFF, and the pairs and
// four-byte forms of GB18030, the superset of GBK that gave 82 of GBK's pairs (which Windows reads
// as private-use characters) their real characters, A2E3 the euro sign among them. It is read
// straight from the tables made at build time (0: no character). Each character is written as
// Windows writes it where that reads back as the same character, else in its GB18030 form, so
// whatever was read reads back the same: the euro sign (0x80 or A2E3) is written as 0x80, a
// private-use character of Windows' table in its four-byte form.

// The character of the pair `lead` `trail` (trail 0x40-0xFE); 0: none.
inline char16_t Pair(unsigned lead, unsigned trail) { return kGbkPairs[(lead - 0x81) * 191 + (trail - 0x40)]; }

// The writing tables, the inverse of the reading ones, made when something is first written.
struct GbkWriting {
  uint16_t form_of[0x10000] = {};  // a BMP character's single byte (0x80-0xFF) or pair; 0: none
  uint16_t four_of[0x10000] = {};  // index + 1 of a BMP character's four-byte form; 0: none
};

const GbkWriting& Writing() {
  static const GbkWriting* tables = [] {
    auto* t = new GbkWriting();
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
        if (char16_t u = Pair(lead, trail); u && !t->form_of[u])
          t->form_of[u] = static_cast<uint16_t>(lead << 8 | trail);
    if (kGbkSingle80) t->form_of[kGbkSingle80] = 0x80;
    if (kGbkSingleFF) t->form_of[kGbkSingleFF] = 0xFF;
    for (uint32_t i = 0; i < kFourByteBmpForms; ++i)
      if (kGbkFours[i] && !t->four_of[kGbkFours[i]]) t->four_of[kGbkFours[i]] = static_cast<uint16_t>(i + 1);
    return t;
  }();
  return *tables;
}

// One form of code page 936 at `p` (avail bytes). Its bytes are 0 when the form is cut off by the
// end of the bytes and more may come. Broken forms become one U+FFFD, split as GB18030 splits them:
// a lead byte whose second byte cannot follow it stands alone (the byte after it is read again); a
// four-byte form broken at its third or fourth byte gives up its lead byte only; a form cut off by
// the end of the text is one U+FFFD.
struct GbkForm {
  size_t bytes = 0;
  char16_t u[2] = {};
  int units = 0;
  bool bad = false;
};

GbkForm Bad(size_t bytes) {
  GbkForm f;
  f.bytes = bytes;
  f.u[0] = kReplacement;
  f.units = 1;
  f.bad = true;
  return f;
}

GbkForm One(char16_t u, size_t bytes) {
  GbkForm f;
  f.bytes = bytes;
  f.u[0] = u;
  f.units = 1;
  return f;
}

GbkForm ReadGbkForm(const unsigned char* p, size_t avail, bool last) {
  const unsigned b = p[0];
  if (b < 0x80) return One(static_cast<char16_t>(b), 1);
  if (b == 0x80) return kGbkSingle80 ? One(kGbkSingle80, 1) : Bad(1);
  if (b == 0xFF) return kGbkSingleFF ? One(kGbkSingleFF, 1) : Bad(1);
  if (avail < 2) return last ? Bad(1) : GbkForm{};
  const unsigned second = p[1];
  if (second >= 0x40 && second <= 0xFE) {
    const char16_t u = Pair(b, second);
    return u ? One(u, 2) : Bad(1);
  }
  if (second < 0x30 || second > 0x39) return Bad(1);
  if (avail < 3) return last ? Bad(avail) : GbkForm{};
  if (p[2] < 0x81 || p[2] > 0xFE) return Bad(1);
  if (avail < 4) return last ? Bad(avail) : GbkForm{};
  if (p[3] < 0x30 || p[3] > 0x39) return Bad(1);
  const uint32_t index = FourByteIndex(p);
  if (index < kFourByteBmpForms) return kGbkFours[index] ? One(kGbkFours[index], 4) : Bad(4);
  if (index < kFourByteSupplementaryBase || index >= kFourByteSupplementaryBase + 0x100000) return Bad(4);
  const uint32_t c = index - kFourByteSupplementaryBase;
  GbkForm f;
  f.bytes = 4;
  f.u[0] = static_cast<char16_t>(0xD800 + (c >> 10));
  f.u[1] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  f.units = 2;
  return f;
}

}  // namespace cp936

namespace {

using namespace cp936;

// ---- Encoding through ICU ----------------------------------------------------------------------

struct EncodeState {
  bool used_default = false;
  std::string default_char;
};

void FromUnicodeDefault(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                        UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  auto* st = static_cast<EncodeState*>(const_cast<void*>(context));
  *err = U_ZERO_ERROR;
  st->used_default = true;
  ucnv_cbFromUWriteBytes(args, st->default_char.data(), static_cast<int32_t>(st->default_char.size()), 0, err);
}

// 936 through its tables: every character has a form but an unpaired surrogate.
void EncodeGbk(const char16_t* src, size_t n, EncodeState& st, std::string& out) {
  const GbkWriting& t = Writing();
  out.clear();
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = src[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    uint32_t index = 0;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
      index = kFourByteSupplementaryBase + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(src[i + 1]) - 0xDC00);
      ++i;
    } else if (const uint16_t form = t.form_of[c]) {
      if (form > 0xFF) out.push_back(static_cast<char>(form >> 8));
      out.push_back(static_cast<char>(form & 0xFF));
      continue;
    } else if (t.four_of[c]) {
      index = t.four_of[c] - 1u;
    } else {
      st.used_default = true;
      out += st.default_char;
      continue;
    }
    char form[4];
    FourByteForm(index, form);
    out.append(form, 4);
  }
}

}  // namespace

// ---- CodePageDecoder ---------------------------------------------------------------------------

struct CodePageDecoder::State {
  bool gbk = false;                // 936
  bool big5 = false;               // 950: the ETEN rows read as their characters
  UConverter* cnv = nullptr;       // the other pages
  bool replaced = false;
  unsigned char carry[4] = {};     // 936: a form cut off by the end of the last piece
  size_t carry_n = 0;

  Status DecodeGbk(const unsigned char*& s, const unsigned char* e, char16_t*& d, char16_t* de, bool last);
  void Put(const GbkForm& f, char16_t*& d) {
    for (int k = 0; k < f.units; ++k) *d++ = f.u[k];
    if (f.bad) replaced = true;
  }
};

CodePageDecoder::CodePageDecoder(UINT code_page) : state_(new State) {
  if (code_page == 936) {
    state_->gbk = true;
    return;
  }
  const char* name = IcuName(code_page);
  if (!name) return;
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name, &err);
  if (U_FAILURE(err) || !cnv) return;
  err = U_ZERO_ERROR;
  ucnv_setToUCallBack(cnv, ToUnicodeReplace, &state_->replaced, nullptr, nullptr, &err);
  state_->cnv = cnv;
  state_->big5 = code_page == 950;
}

CodePageDecoder::~CodePageDecoder() {
  if (state_->cnv) ucnv_close(state_->cnv);
  delete state_;
}

bool CodePageDecoder::valid() const { return state_->gbk || state_->cnv; }

bool CodePageDecoder::replaced() const { return state_->replaced; }

CodePageDecoder::Status CodePageDecoder::Decode(const char** src, const char* src_end, char16_t** dst,
                                                char16_t* dst_end, bool last) {
  if (!src || !dst || !*dst || (!*src && src_end) || src_end < *src || dst_end < *dst) return kFailed;
  if (state_->gbk) {
    auto* s = reinterpret_cast<const unsigned char*>(*src);
    Status status = state_->DecodeGbk(s, reinterpret_cast<const unsigned char*>(src_end), *dst, dst_end, last);
    *src = reinterpret_cast<const char*>(s);
    return status;
  }
  if (!state_->cnv) return kFailed;
  UErrorCode err = U_ZERO_ERROR;
  auto* target = reinterpret_cast<UChar*>(*dst);
  ucnv_toUnicode(state_->cnv, &target, reinterpret_cast<UChar*>(dst_end), src, src_end, nullptr, last, &err);
  if (state_->big5) ReadEtenRows(*dst, reinterpret_cast<char16_t*>(target));
  *dst = reinterpret_cast<char16_t*>(target);
  if (err == U_BUFFER_OVERFLOW_ERROR) return kNeedRoom;
  return U_SUCCESS(err) ? kDone : kFailed;
}

// Windows' single bytes and pairs straight from the table; the rest form by form.
CodePageDecoder::Status CodePageDecoder::State::DecodeGbk(const unsigned char*& s, const unsigned char* e,
                                                          char16_t*& d, char16_t* de, bool last) {
  // A form the last piece cut off, finished with the first bytes of this one.
  while (carry_n > 0) {
    if (de - d < 2) return kNeedRoom;
    unsigned char joined[8];
    const size_t cn = carry_n;
    const size_t take = std::min<size_t>(static_cast<size_t>(e - s), 4);
    std::memcpy(joined, carry, cn);
    if (take) std::memcpy(joined + cn, s, take);
    GbkForm f = ReadGbkForm(joined, cn + take, last && take == static_cast<size_t>(e - s));
    if (f.bytes == 0) {  // still cut off: the piece was shorter than the rest of the form
      std::memcpy(carry + cn, s, take);
      carry_n += take;
      s = e;
      return kDone;
    }
    Put(f, d);
    if (f.bytes >= cn) {
      s += f.bytes - cn;
      carry_n = 0;
    } else {
      std::memmove(carry, carry + f.bytes, cn - f.bytes);
      carry_n -= f.bytes;
    }
  }
  while (s < e) {
    // Single bytes and pairs while they fit (one unit each), then one form at a time.
    char16_t* const stop = de - 1;
    while (d < stop && s < e) {
      const unsigned b = *s;
      if (b < 0x80) {
        *d++ = static_cast<char16_t>(b);
        ++s;
        continue;
      }
      if (b >= 0x81 && b <= 0xFE && e - s >= 2) {
        const char16_t u = Pair(b, s[1] >= 0x40 && s[1] <= 0xFE ? s[1] : 0x7F);
        if (u) {
          *d++ = u;
          s += 2;
          continue;
        }
      }
      break;
    }
    if (s >= e) break;
    if (de - d < 2) return kNeedRoom;
    GbkForm f = ReadGbkForm(s, static_cast<size_t>(e - s), last);
    if (f.bytes == 0) {  // cut off: the next piece finishes it
      carry_n = static_cast<size_t>(e - s);
      std::memcpy(carry, s, carry_n);
      s = e;
      break;
    }
    Put(f, d);
    s += f.bytes;
  }
  return kDone;
}

namespace {

bool TableDecode(UINT cp, const char* s, size_t n, std::u16string& out) {
  CodePageDecoder decoder(cp);
  if (!decoder.valid()) return false;
  out.assign(n + 8, u'\0');
  const char* src = s;
  char16_t* dst = out.data();
  for (;;) {
    CodePageDecoder::Status status = decoder.Decode(&src, s + n, &dst, out.data() + out.size(), true);
    if (status == CodePageDecoder::kFailed) {
      out.clear();
      return false;
    }
    if (status == CodePageDecoder::kDone) break;
    const size_t used = static_cast<size_t>(dst - out.data());
    out.resize(out.size() * 2);
    dst = out.data() + used;
  }
  out.resize(static_cast<size_t>(dst - out.data()));
  return !decoder.replaced();
}

// Encodes through ICU (936 through its tables): what the page cannot hold becomes the default
// character. False when the conversion itself failed.
bool TableEncode(UINT cp, const char16_t* src, size_t n, EncodeState& st, std::string& out) {
  const char* name = IcuName(cp);
  if (!name) return false;
  if (cp == 936) {
    EncodeGbk(src, n, st, out);
    return true;
  }
  std::u16string eten;
  if (cp == 950) {
    eten = WriteEtenRows(src, n);
    src = eten.data();
  }
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name, &err);
  if (U_FAILURE(err) || !cnv) return false;
  err = U_ZERO_ERROR;
  ucnv_setFromUCallBack(cnv, FromUnicodeDefault, &st, nullptr, nullptr, &err);
  out.assign(n * 4 + 8, '\0');
  err = U_ZERO_ERROR;
  int32_t len = ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()), src, static_cast<int32_t>(n), &err);
  ucnv_close(cnv);
  if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return false;
  out.resize(static_cast<size_t>(len));
  return true;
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
  return velm::IsUnicodePage(cp) || velm::IcuName(cp) != nullptr;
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
  } else if (!velm::IcuName(cp)) {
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
  else ok = velm::TableDecode(cp, src, n, out);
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
  } else if (!velm::IcuName(cp)) {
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
    if (!velm::TableEncode(cp, src, n, st, out)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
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
