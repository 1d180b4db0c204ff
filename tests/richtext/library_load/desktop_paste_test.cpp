// The engine as the text widgets get it (libVelmQuor.so loaded by name), in a window on a real X
// server, pasting another program's text. When that program answers late and the window is asked to
// close meanwhile (the window manager's close; the desktop ending the session asks the same), the
// paste ends at once with nothing pasted and the window closes after it: neither the window nor its
// engine is taken down under the paste. Needs Xvfb (started here when DISPLAY is unset).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "richtext/public/text_services.h"
#include "support/x_clipboard_owner.h"
#include "support/x_session.h"
#include "test_support/window_test_support.h"

namespace {

std::u16string TextOf(HWND edit) {
  char16_t buf[64] = {};
  SendMessageW(edit, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(buf));
  return buf;
}

TEST(DesktopPaste, AWindowClosedWhileItsPasteWaitsClosesWhenThePasteHasEnded) {
  if (velm_test::EnsureDisplay().empty()) GTEST_SKIP() << "no X display and no Xvfb: the desktop clipboard is not tested";
  setenv("SDL_VIDEODRIVER", "x11", 1);
  HMODULE library = LoadLibraryW(u"VelmQuor.dll");
  ASSERT_NE(library, nullptr);
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"QuorPasteParent";
  RegisterClassW(&wc);
  HWND parent = CreateWindowExW(0, u"QuorPasteParent", u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 320, 120, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  HWND edit = CreateWindowExW(0, u"VelmQuor20W", u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 10, 10, 300, 60, parent,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(5)), nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  SetFocus(edit);
  velm::testing::PumpUntilIdle();

  // The window manager's close comes as the owner is asked; the owner's answer 1.5 s later.
  velm_test::ClipboardOwner owner(velm_test::ClipboardOwner::Kind::kLate, "迟到的文字", "",
                                  std::chrono::milliseconds(1500),
                                  [&] { PostMessageW(parent, WM_SYSCOMMAND, SC_CLOSE, 0); });
  ASSERT_TRUE(owner.owns());
  SendMessageW(edit, WM_PASTE, 0, 0);
  ASSERT_TRUE(IsWindow(parent)) << "the window was closed inside the paste";
  EXPECT_EQ(TextOf(edit), u"");
  EXPECT_EQ(owner.requests(), 1);

  // The loop then closes it.
  velm::testing::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(parent));
  UnregisterClassW(u"QuorPasteParent", nullptr);
  EXPECT_TRUE(FreeLibrary(library));
}

}  // namespace
