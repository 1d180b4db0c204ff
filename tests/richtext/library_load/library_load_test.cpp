// The engine as the text widgets get it: libVelmQuor.so loaded by name, its one export, and its
// window classes, which live from the library's load to its unload; then a "VelmQuor20W" child of a
// window under the headless driver, end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "richtext/public/text_services.h"
#include "test_support/window_test_support.h"
#include "win/font_service.h"

namespace {

TEST(LibraryLoad, ExportsTheFactoryAndRegistersItsClassesWhileLoaded) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  // The classes must be missing before the load; otherwise finding them afterwards would not show
  // that loading registered them.
  EXPECT_FALSE(GetClassInfoExW(nullptr, u"VelmQuor20W", &wc));
  HMODULE h = LoadLibraryW(u"VelmQuor.dll");
  ASSERT_NE(h, nullptr);
  auto pfn = reinterpret_cast<PVELMQUOR>(GetProcAddress(h, "VelmQuor"));
  ASSERT_NE(pfn, nullptr);
  // Nothing but the factory is exported.
  EXPECT_EQ(GetProcAddress(h, "_Z7QuorLibv"), nullptr);
  EXPECT_EQ(GetProcAddress(h, "_Z17QuorProcessDetachv"), nullptr);
  EXPECT_EQ(pfn(nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_TRUE(GetClassInfoExW(nullptr, u"VelmQuor20W", &wc));
  EXPECT_TRUE(GetClassInfoExW(nullptr, u"VelmQuor20A", &wc));

  // The pointer in pfn must not be called after this, since the code it points to may be unloaded.
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_FALSE(GetClassInfoExW(nullptr, u"VelmQuor20W", &wc));
  EXPECT_FALSE(GetClassInfoExW(nullptr, u"VelmQuor20A", &wc));
}

struct ParentSeen {
  std::vector<UINT> commands;
};
// A window procedure receives no test object, so it reaches the running test's record through this
// pointer. While it is null, WM_COMMAND goes to DefWindowProcW.
ParentSeen* g_seen = nullptr;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_COMMAND && g_seen) {
    // The high word of wparam is the notification code; the control id in the low word is dropped,
    // which is enough with a single child.
    g_seen->commands.push_back(HIWORD(wparam));
    return 0;
  }
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    // The BeginPaint and EndPaint pair validates the update region even though nothing is drawn;
    // without it WM_PAINT would keep coming.
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// The pinned font at 16 px.
HFONT PinnedFont() {
  auto names = velm::fonts::AddFontFile(VELM_TEST_FONT_PATH);
  std::u16string face = names.empty() ? std::u16string(u"WenQuanYi Micro Hei") : names.front();
  LOGFONTW lf = {};
  // A negative height asks for the character height, a positive one for the cell height including
  // internal leading.
  lf.lfHeight = -16;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfClipPrecision = CLIP_DFA_DISABLE;
  // Stopping at LF_FACESIZE - 1 leaves the last element zero from the initializer, so a long name
  // is cut but still terminated.
  for (size_t i = 0; i < face.size() && i < LF_FACESIZE - 1; i++) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

TEST(LibraryLoad, ChineseTextInAWindowIsReadBackAndShownWhereExtTextOutPutsIt) {
  HMODULE h = LoadLibraryW(u"VelmQuor.dll");
  ASSERT_NE(h, nullptr);
  WNDCLASSW wc = {};
  wc.lpfnWndProc = ParentProc;
  wc.lpszClassName = u"QuorLoadParent";
  RegisterClassW(&wc);
  ParentSeen seen;
  g_seen = &seen;
  HWND parent = CreateWindowExW(0, u"QuorLoadParent", u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 320, 120, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  const int kX = 10, kY = 10, kW = 300, kH = 60;
  HWND edit = CreateWindowExW(0, u"VelmQuor20W", u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, kX, kY, kW, kH, parent,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(5)), nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  HFONT font = PinnedFont();
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // EN_CHANGE is sent only when the mask asks for it, so this has to precede the insertion that is
  // counted below.
  SendMessageW(edit, EM_SETEVENTMASK, 0, ENM_CHANGE);
  const std::u16string text = u"读书之乐乐何如";
  SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  velm::testing::PumpUntilIdle();

  EXPECT_EQ(std::count(seen.commands.begin(), seen.commands.end(), static_cast<UINT>(EN_CHANGE)), 1);
  WCHAR buf[32] = {};
  EXPECT_EQ(SendMessageW(edit, WM_GETTEXT, 32, reinterpret_cast<LPARAM>(buf)), static_cast<LRESULT>(text.size()));
  EXPECT_EQ(std::u16string(buf), text);

  // The same string drawn by ExtTextOutW in the same font at the formatting rectangle's corner.
  RECT view = {};
  SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&view));
  const int vw = view.right - view.left, vh = view.bottom - view.top;
  HDC ref = CreateCompatibleDC(nullptr);
  BITMAPINFO bi = {};
  // The negative height makes the rows run top-down, and 32-bit rows need no padding, so pixel (x,
  // y) is at bits[y * vw + x].
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), vw, -vh, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* pv = nullptr;
  HBITMAP bmp = CreateDIBSection(ref, &bi, DIB_RGB_COLORS, &pv, nullptr, 0);
  HGDIOBJ oldBmp = SelectObject(ref, bmp);
  HGDIOBJ oldFont = SelectObject(ref, font);
  RECT all = {0, 0, vw, vh};
  HBRUSH window = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  FillRect(ref, &all, window);
  DeleteObject(window);
  SetBkMode(ref, TRANSPARENT);
  SetTextColor(ref, GetSysColor(COLOR_WINDOWTEXT));
  ExtTextOutW(ref, 0, 0, ETO_CLIPPED, &all, text.data(), static_cast<UINT>(text.size()), nullptr);
  int w = 0, hgt = 0;
  auto px = velm::testing::ReadPixels(parent, &w, &hgt);
  auto* bits = static_cast<uint32_t*>(pv);
  const COLORREF cw = GetSysColor(COLOR_WINDOW);
  // COLORREF keeps red in the low byte, while the bitmap keeps blue there. RGB(255, 128, 0) is
  // 0x0080FF as a COLORREF and becomes 0xFF8000 here.
  const uint32_t windowPixel = (GetRValue(cw) << 16) | (GetGValue(cw) << 8) | GetBValue(cw);
  int inked = 0, differ = 0;
  for (int y = 0; y < vh; y++)
    for (int x = 0; x < vw; x++) {
      uint32_t r = bits[y * vw + x] & 0xFFFFFF;
      // Parent pixels are offset by the child's position plus the formatting rectangle's corner.
      // With view at (1, 1) and w at 320, the first pixel is 11 * 320 + 11 = 3531.
      uint32_t d = px[static_cast<size_t>(kY + view.top + y) * w + kX + view.left + x] & 0xFFFFFF;
      inked += r != windowPixel;
      differ += r != d;
    }
  // Both objects are deselected first, because a bitmap still selected into a device context
  // cannot be deleted.
  SelectObject(ref, oldFont);
  SelectObject(ref, oldBmp);
  DeleteObject(bmp);
  DeleteDC(ref);
  // Without a minimum of inked pixels, two blank images would also compare equal.
  EXPECT_GT(inked, 100);
  EXPECT_EQ(differ, 0);

  // Cleared before the window goes, so late commands cannot reach the local record.
  g_seen = nullptr;
  DestroyWindow(parent);
  velm::testing::PumpUntilIdle();
  // The control does not own a font given by WM_SETFONT, so the test deletes it, once the window
  // using it is gone.
  DeleteObject(font);
  UnregisterClassW(u"QuorLoadParent", nullptr);
  EXPECT_TRUE(FreeLibrary(h));
}

}  // namespace
