// The keyboard layout functions and the input-method adapter of the platform kit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/ime_input.h"
#include "win32.h"

namespace {

TEST(KeyboardLayout, OneLayoutForEveryThread) {
  HKL layout = GetKeyboardLayout(0);
  // The low word of a layout handle is its language id; 0x0804 is Simplified Chinese.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(layout) & 0xFFFF, 0x0804u);
  EXPECT_EQ(GetKeyboardLayout(12345), layout);
  EXPECT_TRUE(ImmIsIME(layout));
}

TEST(KeyboardLayout, MapVirtualKeyExTable) {
  // One row per lookup, where 0 means no translation. Scan code 0x36 is the right Shift key: the
  // plain type reports VK_SHIFT, the _EX type VK_RSHIFT. The last row uses a map type that does
  // not exist.
  struct Case {
    UINT code;
    UINT type;
    UINT want;
  } cases[] = {
      {'A', MAPVK_VK_TO_VSC, 0x1E},         {VK_RETURN, MAPVK_VK_TO_VSC, 0x1C},
      {VK_SPACE, MAPVK_VK_TO_VSC, 0x39},    {VK_DELETE, MAPVK_VK_TO_VSC, 0x53},
      {VK_PROCESSKEY, MAPVK_VK_TO_VSC, 0},  {0xFF, MAPVK_VK_TO_VSC, 0},
      {0x1E, MAPVK_VSC_TO_VK, 'A'},         {0x36, MAPVK_VSC_TO_VK, VK_SHIFT},
      {0x2A, MAPVK_VSC_TO_VK_EX, VK_LSHIFT}, {0x36, MAPVK_VSC_TO_VK_EX, VK_RSHIFT},
      {0x7F, MAPVK_VSC_TO_VK, 0},           {'A', MAPVK_VK_TO_CHAR, 'A'},
      {VK_OEM_COMMA, MAPVK_VK_TO_CHAR, ','}, {VK_F1, MAPVK_VK_TO_CHAR, 0},
      {'A', 9, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapVirtualKeyExW(c.code, c.type, nullptr), c.want) << "code " << c.code << " type " << c.type;
    EXPECT_EQ(MapVirtualKeyW(c.code, c.type), c.want);
  }
}

LRESULT CALLBACK QuietProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The adapter reads the strings itself; the window only swallows the composition messages.
  if (m == WM_IME_STARTCOMPOSITION || m == WM_IME_COMPOSITION || m == WM_IME_ENDCOMPOSITION || m == WM_IME_CHAR)
    return 0;
  // Everything else gets the default treatment, including the messages that create and destroy the
  // window.
  return DefWindowProcW(h, m, w, l);
}

// Gives each test a new window and a new adapter. Composition state is kept twice, in the adapter
// (is_composing) and for the window (ImeIsComposing), and the tests check where the two agree and
// where they differ.
class ImeInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = QuietProc;
    wc.lpszClassName = u"ImeInputTestWindow";
    // The class stays registered after a test, so a later test in the same run finds the name
    // taken. The result is therefore ignored, and the window check below catches a real failure.
    RegisterClassW(&wc);
    // HWND_MESSAGE makes a message-only window, which is never shown and needs no size.
    hwnd_ = CreateWindowExW(0, u"ImeInputTestWindow", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
  }
  void TearDown() override { DestroyWindow(hwnd_); }
  HWND hwnd_ = nullptr;
  velm::ImeInput ime_;
};

TEST_F(ImeInputTest, CaretRectPlacesCompositionAndCandidates) {
  ASSERT_TRUE(ime_.CreateImeWindow(hwnd_));
  EXPECT_TRUE(ime_.has_ime_window());
  // The composition goes to the rectangle's top left corner (30, 40), while the candidate list
  // gets the whole rectangle as an area to keep clear, down to 60.
  ime_.UpdateCaretRect(hwnd_, RECT{30, 40, 230, 60});
  HIMC himc = ImmGetContext(hwnd_);
  COMPOSITIONFORM form = {};
  ASSERT_TRUE(ImmGetCompositionWindow(himc, &form));
  EXPECT_EQ(form.dwStyle, static_cast<DWORD>(CFS_POINT));
  EXPECT_EQ(form.ptCurrentPos.x, 30);
  EXPECT_EQ(form.ptCurrentPos.y, 40);
  CANDIDATEFORM cand = {};
  ASSERT_TRUE(ImmGetCandidateWindow(himc, 0, &cand));
  EXPECT_EQ(cand.dwStyle, static_cast<DWORD>(CFS_EXCLUDE));
  EXPECT_EQ(cand.rcArea.bottom, 60);
  ImmReleaseContext(hwnd_, himc);
  ime_.DestroyImeWindow(hwnd_);
  EXPECT_FALSE(ime_.has_ime_window());
}

TEST_F(ImeInputTest, ReadsCompositionThenResult) {
  // Plays the desktop's part by delivering the text being typed; cursor 2 is just after the last
  // letter.
  ASSERT_TRUE(velm::ImeOnPreedit(hwnd_, u"ni", 2));
  std::u16string text;
  int cursor = -1;
  // The flags say which strings a message carries, so without GCS_RESULTSTR there is no result to
  // read.
  EXPECT_FALSE(ime_.GetResult(hwnd_, GCS_COMPSTR, &text));
  // Reading the composition is also how the adapter learns that one is running.
  ASSERT_TRUE(ime_.GetComposition(hwnd_, GCS_COMPSTR | GCS_CURSORPOS, &text, &cursor));
  EXPECT_EQ(text, u"ni");
  EXPECT_EQ(cursor, 2);
  EXPECT_TRUE(ime_.is_composing());
  // Completing turns the composition into the result.
  ime_.CompleteComposition(hwnd_);
  EXPECT_FALSE(ime_.is_composing());
  ASSERT_TRUE(ime_.GetResult(hwnd_, GCS_RESULTSTR, &text));
  EXPECT_EQ(text, u"ni");
  EXPECT_FALSE(velm::ImeIsComposing(hwnd_));
}

TEST_F(ImeInputTest, CancelDropsTheComposition) {
  ASSERT_TRUE(velm::ImeOnPreedit(hwnd_, u"hao", 3));
  std::u16string text;
  // Read first so that the adapter knows about the composition it is to cancel; the cursor pointer
  // may be null.
  ASSERT_TRUE(ime_.GetComposition(hwnd_, GCS_COMPSTR, &text, nullptr));
  ime_.CancelComposition(hwnd_);
  EXPECT_FALSE(ime_.is_composing());
  EXPECT_FALSE(velm::ImeIsComposing(hwnd_));
  EXPECT_FALSE(ime_.GetComposition(hwnd_, GCS_COMPSTR, &text, nullptr));
}

TEST_F(ImeInputTest, DisableAndEnablePerWindow) {
  ASSERT_NE(ImmGetContext(hwnd_), nullptr);
  ime_.DisableIME(hwnd_);
  EXPECT_EQ(ImmGetContext(hwnd_), nullptr);
  // Without a context the desktop's text is plain typing.
  EXPECT_FALSE(velm::ImeOnPreedit(hwnd_, u"x", 1));
  ime_.EnableIME(hwnd_);
  EXPECT_NE(ImmGetContext(hwnd_), nullptr);
  // This text is never read through ime_, so the adapter's own flag stays false. The cleanup check
  // below depends on that.
  EXPECT_TRUE(velm::ImeOnPreedit(hwnd_, u"x", 1));
  ime_.CleanupComposition(hwnd_);  // not composing as far as the adapter knows: nothing completed
  EXPECT_TRUE(velm::ImeIsComposing(hwnd_));
  // Cleanup left the composition running, so it is cancelled explicitly before the window goes
  // away.
  ime_.CancelComposition(hwnd_);
}

}  // namespace
