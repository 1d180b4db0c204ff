// End to end: "VelmQuor20W" windows on the engine's own views under the headless driver. What the
// window shows is compared pixel for pixel with reference ExtTextOutW drawings in the pinned font:
// wrapped Chinese lines, the highlight of a selection, and the content after scrolling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "richtext/display/view_factory.h"
#include "richtext/support/display_support.h"
#include "test_support/window_test_support.h"

namespace {

// No punctuation, so every character is a break opportunity and the lines are filled greedily.
const std::u16string kPoem =
    u"天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨露结为霜金生丽水玉出昆冈"
    u"剑号巨阙珠称夜光果珍李柰菜重芥姜海咸河淡鳞潜羽翔龙师火帝鸟官人皇始制文字乃服衣裳推位让国有虞陶唐";

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

class QuorWindow : public ::testing::Test {
 protected:
  static constexpr int kLeft = 20, kTop = 20;

  void SetUp() override {
    SetViewFactory(nullptr);  // the engine's own views
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"QuorDisplayParent";
    RegisterClassW(&wc);
    parent_ = CreateWindowExW(0, u"QuorDisplayParent", u"parent", WS_POPUP | WS_VISIBLE, 10, 10, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    velm::testing::PumpUntilIdle();
  }
  void TearDown() override {
    if (edit_) DestroyWindow(edit_);
    DestroyWindow(parent_);
    velm::testing::PumpUntilIdle();
    UnregisterClassW(u"QuorDisplayParent", nullptr);
  }
  // A multi-line child in the pinned font with no margins; its formatting rectangle in the parent.
  void MakeEdit(DWORD style, int w, int h, const std::u16string& text) {
    edit_ = CreateWindowExW(0, u"VelmQuor20W", u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | style, kLeft, kTop, w, h,
                            parent_, nullptr, nullptr, nullptr);
    ASSERT_NE(edit_, nullptr);
    SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.font), TRUE);
    SendMessageW(edit_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    SendMessageW(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    velm::testing::PumpUntilIdle();
    SendMessageW(edit_, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&view_));
  }
  // Greedy breaks of `text` at `width` pixels, measured directly with the font.
  std::vector<std::u16string> ReferenceLines(const std::u16string& text, LONG width) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    while (start < text.size()) {
      size_t n = 1;
      while (start + n < text.size() && font_.Width(text.substr(start, n + 1)) <= width) n++;
      lines.push_back(text.substr(start, n));
      start += n;
    }
    return lines;
  }
  // Reference: the lines from `first` down, each at a multiple of the line height, with an optional
  // highlight over characters [selMin, selMost) of the first line drawn.
  void DrawReference(PixelCanvas& ref, const std::vector<std::u16string>& lines, size_t first, int selMin = 0,
                     int selMost = 0) {
    HGDIOBJ old = SelectObject(ref.dc, font_.font);
    SetBkMode(ref.dc, TRANSPARENT);
    SetTextColor(ref.dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT all = {0, 0, ref.w, ref.h};
    for (size_t i = first; i < lines.size(); i++) {
      int y = static_cast<int>(i - first) * font_.tm.tmHeight;
      ExtTextOutW(ref.dc, 0, y, ETO_CLIPPED, &all, lines[i].data(), static_cast<UINT>(lines[i].size()), nullptr);
    }
    if (selMost > selMin) {
      const std::u16string& l = lines[first];
      int x0 = font_.Width(l.substr(0, selMin));
      int x1 = font_.Width(l.substr(0, selMost));
      RECT rc = {x0, 0, x1, font_.tm.tmHeight};
      SetBkMode(ref.dc, OPAQUE);
      SetBkColor(ref.dc, GetSysColor(COLOR_HIGHLIGHT));
      SetTextColor(ref.dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      ExtTextOutW(ref.dc, x0, 0, ETO_CLIPPED | ETO_OPAQUE, &rc, l.data() + selMin, selMost - selMin, nullptr);
    }
    SelectObject(ref.dc, old);
  }
  // Pixels of the formatting rectangle that differ from the reference.
  int DifferingPixels(const PixelCanvas& ref) {
    int w = 0, h = 0;
    auto px = velm::testing::ReadPixels(parent_, &w, &h);
    int differ = 0;
    for (int y = 0; y < ref.h; y++)
      for (int x = 0; x < ref.w; x++) {
        size_t i = static_cast<size_t>(kTop + view_.top + y) * w + kLeft + view_.left + x;
        differ += (px[i] & 0xFFFFFF) != ref.Pixel(x, y);
      }
    return differ;
  }
  int ViewW() const { return view_.right - view_.left; }
  int ViewH() const { return view_.bottom - view_.top; }

  PinnedFontDC font_;
  HWND parent_ = nullptr;
  HWND edit_ = nullptr;
  RECT view_ = {};
};

TEST_F(QuorWindow, WrappedChineseLinesSitWhereExtTextOutPutsThem) {
  MakeEdit(ES_NOHIDESEL, 200, 200, kPoem);
  ASSERT_GT(ViewW(), 100);
  auto lines = ReferenceLines(kPoem, ViewW());
  ASSERT_GT(lines.size(), 4u);
  EXPECT_EQ(SendMessageW(edit_, EM_GETLINECOUNT, 0, 0), static_cast<LRESULT>(lines.size()));
  PixelCanvas ref(ViewW(), ViewH(), GetSysColor(COLOR_WINDOW));
  DrawReference(ref, lines, 0);
  EXPECT_EQ(DifferingPixels(ref), 0);
  if (const char* png = getenv("VELM_QUOR_DISPLAY_PNG")) velm::testing::SavePng(parent_, png);

  // A selection inside the first line: highlight behind its characters only.
  SendMessageW(edit_, EM_SETSEL, 2, 5);
  velm::testing::PumpUntilIdle();
  PixelCanvas sel(ViewW(), ViewH(), GetSysColor(COLOR_WINDOW));
  DrawReference(sel, lines, 0, 2, 5);
  EXPECT_EQ(DifferingPixels(sel), 0);
}

TEST_F(QuorWindow, ScrollingMovesTheContentByWholeLines) {
  std::u16string text;
  for (int i = 0; i < 4; i++) text += kPoem;
  MakeEdit(WS_VSCROLL, 200, 120, text);
  auto lines = ReferenceLines(text, ViewW());
  ASSERT_GT(static_cast<LONG>(lines.size()) * font_.tm.tmHeight, 3 * ViewH());
  ASSERT_TRUE(GetWindowLongW(edit_, GWL_STYLE) & WS_VSCROLL);

  SendMessageW(edit_, EM_LINESCROLL, 0, 3);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(SendMessageW(edit_, EM_GETFIRSTVISIBLELINE, 0, 0), 3);
  PixelCanvas ref(ViewW(), ViewH(), GetSysColor(COLOR_WINDOW));
  DrawReference(ref, lines, 3);
  EXPECT_EQ(DifferingPixels(ref), 0);

  // A click in the bar's track below the thumb pages down: the top line is again a whole line.
  RECT client;
  GetClientRect(edit_, &client);
  velm::testing::Click(parent_, kLeft + client.right + GetSystemMetrics(SM_CXVSCROLL) / 2,
                       kTop + client.bottom - GetSystemMetrics(SM_CYVSCROLL) - 4);
  velm::testing::PumpUntilIdle();
  const LRESULT first = SendMessageW(edit_, EM_GETFIRSTVISIBLELINE, 0, 0);
  EXPECT_GT(first, 3);
  PixelCanvas paged(ViewW(), ViewH(), GetSysColor(COLOR_WINDOW));
  DrawReference(paged, lines, static_cast<size_t>(first));
  EXPECT_EQ(DifferingPixels(paged), 0);
  SCROLLINFO si = {sizeof(si), SIF_POS, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(edit_, SB_VERT, &si));
  EXPECT_EQ(si.nPos, first * font_.tm.tmHeight);
}

}  // namespace
