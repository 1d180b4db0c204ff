// Shared fixtures of the display tests: engines on the engine's own views, with the pinned font as
// their default format, and reference measurements of that font made directly with GDI.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "richtext/display/display_ml.h"
#include "richtext/display/display_sl.h"
#include "richtext/input/selection.h"
#include "richtext/support/test_host.h"
#include "win/font_service.h"

// The face of the pinned font file (registered in the process on first use).
inline const std::u16string& PinnedFace() {
  static const std::u16string face = [] {
    const char* p = std::getenv("VELM_TEST_FONT");
    auto names = velm::fonts::AddFontFile(p ? p : "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
    return names.empty() ? std::u16string(u"WenQuanYi Micro Hei") : names.front();
  }();
  return face;
}

// A complete default character format in the pinned font; twips 240 = 12 pt = 16 px.
inline CHARFORMATW PinnedCharFormat(LONG twips = 240) {
  CHARFORMATW cf = {};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_ALL;
  cf.dwEffects = CFE_AUTOCOLOR;
  cf.yHeight = twips;
  cf.bCharSet = DEFAULT_CHARSET;
  const std::u16string& face = PinnedFace();
  for (size_t i = 0; i < face.size() && i < LF_FACESIZE - 1; i++) cf.szFaceName[i] = face[i];
  return cf;
}

// The pinned font at a pixel height on a memory DC, for reference measurements and drawing.
class PinnedFontDC {
 public:
  explicit PinnedFontDC(LONG emPixels = 16, LONG weight = FW_NORMAL) {
    dc = CreateCompatibleDC(nullptr);
    LOGFONTW lf = {};
    lf.lfHeight = -emPixels;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfClipPrecision = CLIP_DFA_DISABLE;
    const std::u16string& face = PinnedFace();
    for (size_t i = 0; i < face.size() && i < LF_FACESIZE - 1; i++) lf.lfFaceName[i] = face[i];
    font = CreateFontIndirectW(&lf);
    old = SelectObject(dc, font);
    GetTextMetricsW(dc, &tm);
  }
  ~PinnedFontDC() {
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
  }
  PinnedFontDC(const PinnedFontDC&) = delete;
  PinnedFontDC& operator=(const PinnedFontDC&) = delete;
  LONG Width(const std::u16string& s) const {
    SIZE size = {0, 0};
    GetTextExtentPoint32W(dc, s.data(), static_cast<int>(s.size()), &size);
    return size.cx;
  }
  LONG CharWidth(WCHAR ch) const {
    INT w = 0;
    GetCharWidthW(dc, ch, ch, &w);
    return w;
  }
  HDC dc = nullptr;
  HFONT font = nullptr;
  HGDIOBJ old = nullptr;
  TEXTMETRICW tm = {};
};

// A memory DC over a top-down 32-bit DIB filled with one colour, for reference drawings.
class PixelCanvas {
 public:
  PixelCanvas(int w, int h, COLORREF fill) : w(w), h(h) {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* pv = nullptr;
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &pv, nullptr, 0);
    bits = static_cast<uint32_t*>(pv);
    old = SelectObject(dc, bmp);
    RECT all = {0, 0, w, h};
    HBRUSH br = CreateSolidBrush(fill);
    FillRect(dc, &all, br);
    DeleteObject(br);
  }
  ~PixelCanvas() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  PixelCanvas(const PixelCanvas&) = delete;
  PixelCanvas& operator=(const PixelCanvas&) = delete;
  uint32_t Pixel(int x, int y) const { return bits[static_cast<size_t>(y) * w + x] & 0xFFFFFF; }
  int w, h;
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* bits = nullptr;
};

// COLORREF (0x00BBGGRR) as the pixel readers answer it (0x00RRGGBB).
inline uint32_t PixelOf(COLORREF cr) { return (GetRValue(cr) << 16) | (GetGValue(cr) << 8) | GetBValue(cr); }

// An engine on the engine's own views, in place active, with the pinned font by default.
class DisplayTest : public ::testing::Test {
 protected:
  void MakeEngine(DWORD bits = TXTBIT_MULTILINE | TXTBIT_WORDWRAP, RECT client = {0, 0, 200, 100},
                  LONG twips = 240) {
    cf_ = PinnedCharFormat(twips);
    host_ = std::make_unique<QuorTestHost>(QuorTestHost::kEngineViews);
    host_->propertyBits = bits;
    host_->charFormat = &cf_;
    host_->charFormatResult = S_OK;
    host_->clientRect = client;
    ASSERT_TRUE(host_->Create());
    ASSERT_EQ(host_->Activate(), S_OK);
  }
  void TearDown() override {
    host_.reset();
    QuorSetAllocFailAfterForTesting(-1);
  }
  void SetText(const std::u16string& s) { host_->Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.c_str())); }
  CTxtEdit* Engine() { return host_->Engine(); }
  CDisplayML* ML() { return static_cast<CDisplayML*>(Engine()->GetDisplay()); }
  CDisplaySL* SL() { return static_cast<CDisplaySL*>(Engine()->GetDisplay()); }
  // The measured lines as (start, length) after measuring everything.
  std::vector<CLine> AllLines() {
    ML()->EnsureMeasured(Engine()->GetTextLength(), -1);
    std::vector<CLine> v;
    for (LONG i = 0; i < ML()->MeasuredLineCount(); i++) v.push_back(*ML()->LineAt(i));
    return v;
  }
  POINT PosFromChar(LONG cp) {
    LRESULT r = host_->Send(EM_POSFROMCHAR, static_cast<WPARAM>(cp), 0);
    return POINT{static_cast<SHORT>(LOWORD(r)), static_cast<SHORT>(HIWORD(r))};
  }
  LONG CharFromPos(LONG x, LONG y) {
    POINTL pt = {x, y};
    return static_cast<LONG>(host_->Send(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&pt)));
  }
  void SetParaFormat(const PARAFORMAT2& pf) {
    host_->Send(EM_SETSEL, 0, -1);
    host_->Send(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
  }

  CHARFORMATW cf_ = {};
  std::unique_ptr<QuorTestHost> host_;
};
