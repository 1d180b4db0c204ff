// Code-page detection: byte-order marks, UTF-16 and UTF-8 checks of our own, then ICU's detector
// for legacy encodings, answered as Windows code-page numbers.
#include <unicode/ucsdet.h>

#include <atomic>
#include <cstring>
#include <string>

#include "win/mlang.h"

extern "C" {
// {275C23E2-3747-11D0-9FEA-00AA003F8646}
const CLSID CLSID_CMultiLanguage = {0x275C23E2, 0x3747, 0x11D0, {0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46}};
// {DCCFC164-2B38-11D2-B7EC-00C04F8F5D9A}
const IID IID_IMultiLanguage2 = {0xDCCFC164, 0x2B38, 0x11D2, {0xB7, 0xEC, 0x00, 0xC0, 0x4F, 0x8F, 0x5D, 0x9A}};
}

namespace velm::mlang {
namespace {

// One known code page: its number, the language id reported with it, and the text
// GetCodePageDescription copies out.
struct CodePageInfo {
  UINT code_page;
  UINT lang;
  const char16_t* description;
};

// A code page that Detect can return needs a row here, or DetectInputCodepage answers E_FAIL. Rows
// such as 874 and 1257 are not results of detection and serve descriptions only.
const CodePageInfo kCodePages[] = {
    {936, 0x0804, u"Chinese Simplified (GB2312)"},
    {950, 0x0404, u"Chinese Traditional (Big5)"},
    {932, 0x0411, u"Japanese (Shift-JIS)"},
    {51932, 0x0411, u"Japanese (EUC)"},
    {949, 0x0412, u"Korean"},
    {65001, 0x0409, u"Unicode (UTF-8)"},
    {1200, 0x0409, u"Unicode"},
    {1201, 0x0409, u"Unicode (Big-Endian)"},
    {20127, 0x0409, u"US-ASCII"},
    {1250, 0x0405, u"Central European (Windows)"},
    {1251, 0x0419, u"Cyrillic (Windows)"},
    {1252, 0x0409, u"Western European (Windows)"},
    {1253, 0x0408, u"Greek (Windows)"},
    {1254, 0x041F, u"Turkish (Windows)"},
    {1255, 0x040D, u"Hebrew (Windows)"},
    {1256, 0x0401, u"Arabic (Windows)"},
    {1257, 0x0425, u"Baltic (Windows)"},
    {1258, 0x042A, u"Vietnamese (Windows)"},
    {874, 0x041E, u"Thai (Windows)"},
    {20866, 0x0419, u"Cyrillic (KOI8-R)"},
    {28591, 0x0409, u"Western European (ISO)"},
    {28592, 0x0405, u"Central European (ISO)"},
    {28595, 0x0419, u"Cyrillic (ISO)"},
    {28597, 0x0408, u"Greek (ISO)"},
    {28598, 0x040D, u"Hebrew (ISO-Visual)"},
    {28599, 0x041F, u"Turkish (ISO)"},
    {28596, 0x0401, u"Arabic (ISO)"},
};

// The result points into the static table and needs no freeing. Null means an unknown number,
// including the 0 of a failed detection.
const CodePageInfo* Find(UINT cp) {
  for (const auto& i : kCodePages)
    if (i.code_page == cp) return &i;
  return nullptr;
}

// Matches the whole name, case included; 0 means there is no code page for it. ISO-8859-1 and
// ISO-8859-2 are answered as the Windows pages 1252 and 1250, while ISO-8859-5 keeps its own
// number, 28595.
UINT FromIcuName(const char* name) {
  static const struct {
    const char* icu;
    UINT cp;
  } kMap[] = {{"GB18030", 936},       {"Big5", 950},          {"Shift_JIS", 932},    {"EUC-JP", 51932},
              {"EUC-KR", 949},        {"UTF-8", 65001},       {"UTF-16LE", 1200},    {"UTF-16BE", 1201},
              {"ISO-8859-1", 1252},   {"windows-1252", 1252}, {"ISO-8859-2", 1250},  {"windows-1250", 1250},
              {"windows-1251", 1251}, {"ISO-8859-5", 28595},  {"KOI8-R", 20866},     {"ISO-8859-7", 28597},
              {"windows-1253", 1253}, {"ISO-8859-8", 28598},  {"windows-1255", 1255}, {"ISO-8859-6", 28596},
              {"windows-1256", 1256}, {"ISO-8859-9", 28599},  {"windows-1254", 1254}};
  if (!name) return 0;
  for (const auto& m : kMap)
    if (std::strcmp(m.icu, name) == 0) return m.cp;
  return 0;
}

bool Plausible(uint32_t u) {
  return u == 0x09 || u == 0x0A || u == 0x0D || (u >= 0x20 && u <= 0x7E) || (u >= 0xA0 && u <= 0x24F) ||
         (u >= 0x2000 && u <= 0x206F) || (u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF) ||
         (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0xFF00 && u <= 0xFFEF);
}

// Share of 16-bit units that are ordinary text, read little- or big-endian.
double Utf16Score(const uint8_t* d, size_t n, bool le) {
  // An odd last byte is left out: 5 bytes make 2 units. Fewer than 2 bytes score 0, which also
  // avoids dividing by zero.
  size_t units = n / 2, good = 0;
  if (!units) return 0;
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = le ? (d[2 * i] | (d[2 * i + 1] << 8)) : ((d[2 * i] << 8) | d[2 * i + 1]);
    if (Plausible(u)) ++good;
  }
  return static_cast<double>(good) / units;
}

// True for valid UTF-8 that holds at least one multi-byte sequence. A sequence cut off by the end
// of the sample still counts as valid.
bool IsUtf8(const uint8_t* d, size_t n) {
  size_t i = 0;
  bool multi = false;
  while (i < n) {
    uint8_t b = d[i];
    if (b < 0x80) { ++i; continue; }
    int extra;
    uint32_t c;
    // Lead bytes C0 and C1 could only start overlong forms, and those above F4 would pass
    // U+10FFFF, so they fall through to the rejection, as does a stray continuation byte.
    if (b >= 0xC2 && b <= 0xDF) { extra = 1; c = b & 0x1F; }
    else if ((b & 0xF0) == 0xE0) { extra = 2; c = b & 0x0F; }
    else if (b >= 0xF0 && b <= 0xF4) { extra = 3; c = b & 0x07; }
    else return false;
    for (int k = 1; k <= extra; ++k) {
      // The sample ends inside a sequence. 41 E4 B8 counts as UTF-8, since one continuation byte
      // was seen (k is 2), but 41 E4 does not: a lone lead byte after plain ASCII proves nothing.
      if (i + k >= n) return multi || k > 1;
      if ((d[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (d[i + k] & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past U+10FFFF. E0 80 80, for example, decodes
    // to 0, below the 0x800 that three bytes must reach.
    if ((extra == 2 && (c < 0x800 || (c >= 0xD800 && c < 0xE000))) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF)))
      return false;
    multi = true;
    i += extra + 1;
  }
  return multi;
}

// ICU's recognisers each walk all the text they are given, some 140 ns a byte between them: they
// get the start of the sample that holds its first 4 KiB of bytes outside ASCII (some two thousand
// characters of Chinese, more of a language written mostly in ASCII), ending before the next ASCII
// byte so that no character is cut. A sample with fewer such bytes goes whole.
size_t IcuSample(const uint8_t* d, size_t sample) {
  constexpr size_t kHighBytes = 4096;
  size_t seen = 0;
  for (size_t i = 0; i < sample; ++i) {
    // An ASCII byte ends the test before seen is raised, so only high bytes are counted. From the
    // 4096th on, i runs to the next ASCII byte or to the end of the sample.
    if (d[i] < 0x80 || ++seen < kHighBytes) continue;
    while (i < sample && d[i] >= 0x80) ++i;
    return i;
  }
  return sample;
}

// Code page 0 means nothing was recognised. Confidence is a percentage.
struct Detection {
  UINT code_page = 0;
  int confidence = 0;
};

// The tests run from the most certain to the least, and the first that decides ends the search;
// ICU is asked only when all the others have passed.
Detection Detect(const uint8_t* d, size_t n) {
  if (n >= 2 && d[0] == 0xFF && d[1] == 0xFE) return {1200, 100};
  if (n >= 2 && d[0] == 0xFE && d[1] == 0xFF) return {1201, 100};
  if (n >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF) return {65001, 100};
  // Only the start of a large file is examined: a book's first 64 KiB decide.
  const size_t sample = n < 65536 ? n : 65536;
  size_t zeros = 0, high = 0;
  for (size_t i = 0; i < sample; ++i) {
    if (d[i] == 0) ++zeros;
    if (d[i] >= 0x80) ++high;
  }
  // Legacy multi-byte text never holds a zero byte; UTF-16 text nearly always does.
  if (sample >= 4) {
    double le = Utf16Score(d, sample, true), be = Utf16Score(d, sample, false);
    // With a zero byte present, 900 plausible units in 1000 are enough; without one it takes 980.
    double need = zeros > 0 ? 0.9 : 0.98;
    // The score must also beat the other byte order. The ASCII bytes "abcd" read as ideographs
    // both ways (0x6261 and 0x6463, or 0x6162 and 0x6364), so both score 1.0, neither wins, and
    // the ASCII test below decides.
    if (le >= need && le > be) return {1200, static_cast<int>(le * 100)};
    if (be >= need && be > le) return {1201, static_cast<int>(be * 100)};
  }
  if (high == 0 && zeros == 0) return {20127, 100};
  if (IsUtf8(d, sample)) return {65001, 100};
  Detection best;
  UErrorCode status = U_ZERO_ERROR;
  UCharsetDetector* det = ucsdet_open(&status);
  if (U_FAILURE(status) || !det) return best;
  // ICU keeps a pointer to the text rather than a copy, so the buffer must stay valid until the
  // detector is closed. The length fits int32_t, as the sample is at most 65536 bytes.
  ucsdet_setText(det, reinterpret_cast<const char*>(d), static_cast<int32_t>(IcuSample(d, sample)), &status);
  int32_t count = 0;
  const UCharsetMatch** matches = U_SUCCESS(status) ? ucsdet_detectAll(det, &count, &status) : nullptr;
  // ICU lists matches by falling confidence, so the first usable one is taken.
  for (int32_t i = 0; matches && U_SUCCESS(status) && i < count; ++i) {
    UErrorCode s2 = U_ZERO_ERROR;
    UINT cp = FromIcuName(ucsdet_getName(matches[i], &s2));
    // Names missing from the map are passed over for the next match. So is UTF-16, which the
    // scoring above has already turned down.
    if (U_FAILURE(s2) || cp == 0 || cp == 1200 || cp == 1201) continue;
    best.code_page = cp;
    best.confidence = ucsdet_getConfidence(matches[i], &s2);
    break;
  }
  // The matches belong to the detector, so the number and confidence were copied out before this.
  ucsdet_close(det);
  return best;
}

// A COM object that starts with one reference, its creator's. The private destructor leaves
// Release as the way to destroy it.
class MultiLanguage final : public IMultiLanguage2 {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMultiLanguage2) {
      *ppv = static_cast<IMultiLanguage2*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because refs_ is gone after the delete.
    ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
  }

  // The flags and the preferred code page are ignored. One record at most is written, whatever
  // room *scores announces; on E_FAIL the count becomes 0 and the records stay untouched.
  HRESULT STDMETHODCALLTYPE DetectInputCodepage(DWORD, DWORD, CHAR* src, INT* size, DetectEncodingInfo* enc,
                                                INT* scores) override {
    if (!src || !size || !enc || !scores) return E_INVALIDARG;
    if (*size <= 0 || *scores <= 0) return E_INVALIDARG;
    Detection d = Detect(reinterpret_cast<const uint8_t*>(src), static_cast<size_t>(*size));
    const CodePageInfo* info = Find(d.code_page);
    if (!info) {
      *scores = 0;
      return E_FAIL;
    }
    enc[0].nLangID = info->lang;
    enc[0].nCodePage = info->code_page;
    enc[0].nDocPercent = 100;
    enc[0].nConfidence = d.confidence;
    *scores = 1;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetCodePageDescription(UINT cp, LCID, LPWSTR out, int cch) override {
    if (!out || cch <= 0) return E_INVALIDARG;
    const CodePageInfo* info = Find(cp);
    if (!info) return E_INVALIDARG;
    std::u16string s = info->description;
    // cch includes the terminator, and a longer description is cut, still with S_OK: "Korean" with
    // cch 5 gives "Kore".
    size_t n = s.size() < static_cast<size_t>(cch - 1) ? s.size() : static_cast<size_t>(cch - 1);
    std::memcpy(out, s.data(), n * sizeof(char16_t));
    out[n] = 0;
    return S_OK;
  }

 private:
  ~MultiLanguage() override = default;
  std::atomic<ULONG> refs_{1};
};

}  // namespace
}  // namespace velm::mlang

extern "C" HRESULT VelmCreateMultiLanguage(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  auto* obj = new velm::mlang::MultiLanguage();
  HRESULT hr = obj->QueryInterface(riid, ppv);
  // Drops the creator's reference. After a successful QueryInterface the caller's is the one left;
  // after a refused riid this deletes the object and *ppv stays null.
  obj->Release();
  return hr;
}
