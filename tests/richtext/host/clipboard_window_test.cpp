// End to end: two "VelmQuor20W" children of one window under the headless driver. A mouse
// selection and Ctrl+C put the text on the platform's clipboard (as the desktop reads it) and RTF
// in the process; Ctrl+V in the other window keeps the bold; dragging a selection into the other
// window moves it there. A typed address shows as a link and a click on it reaches the parent as
// EN_LINK.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "richtext/display/view_factory.h"
#include "richtext/engine/library.h"
#include "richtext/public/quor_ole.h"
#include "richtext/support/display_support.h"
#include "richtext/support/engine_windows.h"
#include "richtext/support/ole_callback_stub.h"
#include "test_support/window_test_support.h"

namespace {

// EN_LINK notifications the parent received: the mouse message and the link's range.
struct LinkNote {
  UINT msg;
  CHARRANGE chrg;
};
std::vector<LinkNote> g_links;
int g_dragDropDone = 0;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lparam)->code == EN_LINK) {
    auto* pel = reinterpret_cast<ENLINK*>(lparam);
    g_links.push_back({pel->msg, pel->chrg});
    return 0;
  }
  if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lparam)->code == EN_DRAGDROPDONE) g_dragDropDone++;
  return quortest::WhiteParentProc(hwnd, msg, wparam, lparam);
}

constexpr int kLeft = 10, kTop1 = 10, kTop2 = 90;

// A host callback that leaves every decision to the engine and runs a step when a drag starts: the
// rest of the drag's input is injected then, so the button is still down when the drag begins
// (the driver translates all queued input at once).
struct DragStartCallback : quortest::OleCallbackStub {
  HRESULT GetDragDropEffect(BOOL fDrag, DWORD, DWORD*) override {
    if (fDrag && onDragStart) {
      drags++;
      onDragStart();
    }
    return E_NOTIMPL;
  }
  int drags = 0;
  std::function<void()> onDragStart;
};

class ClipboardWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = SetViewFactory(nullptr);
    OleSetClipboard(nullptr);
    parent_ = quortest::MakeParentWindow(u"QuorClipParent", ParentProc, 320, 170);
    ASSERT_NE(parent_, nullptr);
    font_ = quortest::MakePinnedFont();
    edit1_ = quortest::MakeEngineWindow(parent_, ES_MULTILINE, kLeft, kTop1, 280, 60, 1, font_);
    edit2_ = quortest::MakeEngineWindow(parent_, ES_MULTILINE, kLeft, kTop2, 280, 60, 2, font_);
    ASSERT_NE(edit1_, nullptr);
    ASSERT_NE(edit2_, nullptr);
    SetFocus(edit1_);
    velm::testing::PumpUntilIdle();
  }
  void TearDown() override {
    velm::testing::PumpUntilIdle();
    DestroyWindow(parent_);
    velm::testing::PumpUntilIdle();
    OleSetClipboard(nullptr);
    DeleteObject(font_);
    UnregisterClassW(u"QuorClipParent", nullptr);
    SetViewFactory(old_);
  }
  static std::u16string Text(HWND hwnd) {
    WCHAR buf[256] = {};
    SendMessageW(hwnd, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buf));
    return buf;
  }
  static CHARRANGE Sel(HWND hwnd) {
    CHARRANGE cr = {-1, -1};
    SendMessageW(hwnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
    return cr;
  }
  static bool IsBold(HWND hwnd, LONG cpMin, LONG cpMax) {
    SendMessageW(hwnd, EM_SETSEL, cpMin, cpMax);
    CHARFORMAT2W cf = {};
    cf.cbSize = sizeof(cf);
    SendMessageW(hwnd, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    return (cf.dwMask & CFM_BOLD) && (cf.dwEffects & CFE_BOLD);
  }
  // A character's point in the parent's client area (4 pixels down into the line).
  static POINT At(HWND hwnd, int top, LONG cp) {
    LRESULT r = SendMessageW(hwnd, EM_POSFROMCHAR, static_cast<WPARAM>(cp), 0);
    return POINT{kLeft + static_cast<SHORT>(LOWORD(r)), top + static_cast<SHORT>(HIWORD(r)) + 4};
  }
  void KeyCtrl(int vk) {
    velm::testing::KeyDown(parent_, VK_CONTROL);
    velm::testing::PumpUntilIdle();
    velm::testing::KeyDown(parent_, vk);
    velm::testing::PumpUntilIdle();
    velm::testing::KeyUp(parent_, vk);
    velm::testing::PumpUntilIdle();
    velm::testing::KeyUp(parent_, VK_CONTROL);
    velm::testing::PumpUntilIdle();
  }
  static std::u16string DesktopText() {
    std::u16string s;
    if (!OpenClipboard(nullptr)) return s;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
      const auto* p = static_cast<const char16_t*>(GlobalLock(h));
      if (p) s = p;
      GlobalUnlock(h);
    }
    CloseClipboard();
    return s;
  }

  PFNCREATEVIEW old_ = nullptr;
  HWND parent_ = nullptr, edit1_ = nullptr, edit2_ = nullptr;
  HFONT font_ = nullptr;
};

TEST_F(ClipboardWindows, CopyPasteAndDragBetweenTwoWindows) {
  velm::testing::TypeText(parent_, "hello world");
  velm::testing::PumpUntilIdle();
  ASSERT_EQ(Text(edit1_), u"hello world");
  SendMessageW(edit1_, EM_SETSEL, 0, 5);
  CHARFORMAT2W cf = {};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_BOLD;
  cf.dwEffects = CFE_BOLD;
  SendMessageW(edit1_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  SendMessageW(edit1_, EM_SETSEL, 11, 11);

  // A mouse selection of "hello" and Ctrl+C.
  POINT p0 = At(edit1_, kTop1, 0), p5 = At(edit1_, kTop1, 5);
  velm::testing::MouseDown(parent_, p0.x + 1, p0.y);
  velm::testing::PumpUntilIdle();
  velm::testing::MouseMove(parent_, p5.x, p5.y);
  velm::testing::PumpUntilIdle();
  velm::testing::MouseUp(parent_, p5.x, p5.y);
  velm::testing::PumpUntilIdle();
  ASSERT_EQ(Sel(edit1_).cpMin, 0);
  ASSERT_EQ(Sel(edit1_).cpMax, 5);
  KeyCtrl('C');
  EXPECT_EQ(DesktopText(), u"hello");
  EXPECT_TRUE(IsClipboardFormatAvailable(QuorLib().cfRTF));

  // Ctrl+V in the other window keeps the bold.
  POINT q = At(edit2_, kTop2, 0);
  velm::testing::Click(parent_, q.x + 1, q.y);
  velm::testing::PumpUntilIdle();
  KeyCtrl('V');
  EXPECT_EQ(Text(edit2_), u"hello");
  EXPECT_TRUE(IsBold(edit2_, 0, 5));
  EXPECT_FALSE(IsBold(edit1_, 6, 11));

  // Dragging "world" into the other window moves it there.
  SetFocus(edit1_);
  velm::testing::PumpUntilIdle();
  SendMessageW(edit1_, EM_SETSEL, 6, 11);
  POINT d = At(edit1_, kTop1, 8);
  POINT e = At(edit2_, kTop2, 5);
  DragStartCallback cb;
  cb.onDragStart = [&] {
    velm::testing::MouseMove(parent_, e.x + 2, e.y);
    velm::testing::MouseMove(parent_, e.x + 3, e.y);
    velm::testing::MouseUp(parent_, e.x + 3, e.y);
  };
  ASSERT_EQ(SendMessageW(edit1_, EM_SETOLECALLBACK, 0, reinterpret_cast<LPARAM>(&cb)), 1);
  velm::testing::MouseDown(parent_, d.x + 1, d.y);
  velm::testing::PumpUntilIdle();
  velm::testing::MouseMove(parent_, d.x + 20, d.y + 10);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(cb.drags, 1);
  EXPECT_EQ(Text(edit1_), u"hello ");
  EXPECT_EQ(Text(edit2_), u"helloworld");
  // The caret follows the text dropped from another window; one undo there takes it out again.
  EXPECT_EQ(Sel(edit2_).cpMin, 10);
  EXPECT_EQ(Sel(edit2_).cpMax, 10);
  SendMessageW(edit2_, EM_UNDO, 0, 0);
  EXPECT_EQ(Text(edit2_), u"hello");
  DestroyWindow(edit1_);
  EXPECT_EQ(cb.refs, 1u);
}

TEST_F(ClipboardWindows, DragWithinOneWindowMovesTheTextAsOneUndoableAction) {
  velm::testing::TypeText(parent_, "hello world");
  velm::testing::PumpUntilIdle();
  SendMessageW(edit1_, EM_SETEVENTMASK, 0, ENM_DRAGDROPDONE);
  SendMessageW(edit1_, EM_SETSEL, 0, 5);
  g_dragDropDone = 0;
  POINT d = At(edit1_, kTop1, 2), e = At(edit1_, kTop1, 11);
  DragStartCallback cb;
  cb.onDragStart = [&] {
    velm::testing::MouseMove(parent_, e.x + 2, e.y);
    velm::testing::MouseMove(parent_, e.x + 3, e.y);
    velm::testing::MouseUp(parent_, e.x + 3, e.y);
  };
  SendMessageW(edit1_, EM_SETOLECALLBACK, 0, reinterpret_cast<LPARAM>(&cb));
  velm::testing::MouseDown(parent_, d.x + 1, d.y);
  velm::testing::PumpUntilIdle();
  velm::testing::MouseMove(parent_, d.x + 20, d.y + 10);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(cb.drags, 1);
  EXPECT_EQ(Text(edit1_), u" worldhello");
  EXPECT_EQ(g_dragDropDone, 1);
  // The moved text stays selected where it landed.
  EXPECT_EQ(Sel(edit1_).cpMin, 6);
  EXPECT_EQ(Sel(edit1_).cpMax, 11);
  EXPECT_EQ(SendMessageW(edit1_, EM_GETUNDONAME, 0, 0), UID_DRAGDROP);
  SendMessageW(edit1_, EM_UNDO, 0, 0);
  EXPECT_EQ(Text(edit1_), u"hello world");
  DestroyWindow(edit1_);
}

TEST_F(ClipboardWindows, TypedAddressShowsAsALinkAndAClickReachesTheParent) {
  g_links.clear();
  SendMessageW(edit1_, EM_AUTOURLDETECT, TRUE, 0);
  SendMessageW(edit1_, EM_SETEVENTMASK, 0, ENM_LINK);
  velm::testing::TypeText(parent_, "see http://example.com now");
  velm::testing::PumpUntilIdle();
  ASSERT_EQ(Text(edit1_), u"see http://example.com now");
  // The address is drawn in the link colour; the words around it are not.
  int w = 0, h = 0;
  auto px = velm::testing::ReadPixels(parent_, &w, &h);
  auto countLink = [&](LONG cpFrom, LONG cpTo) {
    POINT a = At(edit1_, kTop1, cpFrom), b = At(edit1_, kTop1, cpTo);
    int n = 0;
    for (int y = a.y - 4; y < a.y + 12 && y < h; y++)
      for (int x = a.x; x < b.x && x < w; x++) n += (px[static_cast<size_t>(y) * w + x] & 0xFFFFFF) == 0x0000FF;
    return n;
  };
  EXPECT_GT(countLink(4, 22), 20);
  EXPECT_EQ(countLink(0, 3), 0);
  EXPECT_EQ(countLink(23, 26), 0);
  velm::testing::SavePng(parent_, ::testing::TempDir() + "quor_link_window.png");

  // A click on the address reaches the parent with the link's range.
  POINT l = At(edit1_, kTop1, 10);
  velm::testing::Click(parent_, l.x + 1, l.y);
  velm::testing::PumpUntilIdle();
  bool sawUp = false;
  for (const LinkNote& n : g_links) {
    EXPECT_EQ(n.chrg.cpMin, 4);
    EXPECT_EQ(n.chrg.cpMax, 22);
    sawUp = sawUp || n.msg == WM_LBUTTONUP;
  }
  EXPECT_TRUE(sawUp);
  // Away from it nothing comes.
  size_t before = g_links.size();
  POINT o = At(edit1_, kTop1, 1);
  velm::testing::Click(parent_, o.x + 1, o.y);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(g_links.size(), before);
}

}  // namespace
