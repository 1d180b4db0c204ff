// The windowed host: "VelmQuor20W" and "VelmQuor20A" children of a window under the headless driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf_string_conversions.h"
#include "richtext/engine/library.h"
#include "richtext/engine/text_edit.h"
#include "richtext/host/win_host.h"
#include "richtext/support/quor_test_util.h"
#include "richtext/support/test_view.h"
#include "test_support/window_test_support.h"

namespace {

// Drives the windowed host through window messages and checks what comes back: return values,
// text, style bits, scroll state, host properties and pixels. The fixture owns a visible parent
// window, and its Edit helper puts the window under test inside it as a child. Notifications the
// child sends travel to ParentProc, which reaches the running test's log through a global pointer,
// and the test then compares the log with what it sent. That pointer is set once the parent exists
// and cleared before the parent is destroyed, so logging covers just the body of a test and the
// pump that ends the setup.
struct ParentLog {
  std::vector<UINT> notifyCodes;  // WM_NOTIFY
  std::vector<UINT> commandCodes;  // WM_COMMAND
  std::vector<HWND> notifyFrom;
  std::vector<UINT_PTR> notifyIds;
  // Whole copies, because the record lparam points to belongs to the sender and need not outlive
  // the message.
  std::vector<MSGFILTER> filters;
  // Result given for EN_MSGFILTER: 0 lets the child handle the message, 1 makes it drop the
  // message.
  LRESULT filterAnswer = 0;
  int closes = 0;
};
// A window procedure gets no fixture pointer, so the log is reached through this global. While it
// is null, ParentProc leaves everything but painting to the default handling.
ParentLog* g_parent = nullptr;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (g_parent) {
    if (msg == WM_NOTIFY) {
      auto* hdr = reinterpret_cast<NMHDR*>(lparam);
      g_parent->notifyCodes.push_back(hdr->code);
      g_parent->notifyFrom.push_back(hdr->hwndFrom);
      g_parent->notifyIds.push_back(hdr->idFrom);
      // A MSGFILTER begins with its NMHDR, so the same lparam can be read as either once the code
      // has identified it.
      if (hdr->code == EN_MSGFILTER) {
        g_parent->filters.push_back(*reinterpret_cast<MSGFILTER*>(lparam));
        return g_parent->filterAnswer;
      }
      return 0;
    }
    if (msg == WM_COMMAND) {
      g_parent->commandCodes.push_back(HIWORD(wparam));
      return 0;
    }
    // Counted but kept from DefWindowProcW, which would destroy the parent and leave parent_ stale
    // for the rest of the test and for TearDown.
    if (msg == WM_CLOSE) {
      g_parent->closes++;
      return 0;
    }
  }
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    // The empty paint validates the update region; without it WM_PAINT would keep being generated
    // and the queue would not run dry.
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

class WinHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must precede the creation of any edit window: MessageFilterLetsTheParentSeeAndSwallowInput
    // casts the engine's display to QuorTestView.
    InstallTestViews();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"QuorHostParent";
    RegisterClassW(&wc);
    parent_ = CreateWindowExW(0, u"QuorHostParent", u"parent", WS_POPUP | WS_VISIBLE, 10, 10, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    g_parent = &log_;
    velm::testing::PumpUntilIdle();
  }
  void TearDown() override {
    // Cleared first, so that messages sent during destruction find no log.
    g_parent = nullptr;
    DestroyWindow(parent_);
    velm::testing::PumpUntilIdle();
    UnregisterClassW(u"QuorHostParent", nullptr);
    // Disarms the allocation failure even if a test ended early, so it cannot leak into the next
    // test.
    QuorSetAllocFailAfterForTesting(-1);
  }
  HWND Edit(DWORD style, const char16_t* text = u"", int w = 200, int h = 100, UINT id = 7,
            LPCWSTR cls = u"VelmQuor20W") {
    // The child sits at (20, 20) in the parent, an offset the pixel comparison relies on. For a
    // child window the menu argument carries the control id, which comes back as idFrom in
    // notifications. The result may be null; callers check it where that matters.
    HWND h2 = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 20, 20, w, h, parent_,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    velm::testing::PumpUntilIdle();
    return h2;
  }
  std::u16string Text(HWND hwnd) {
    // The 256 passed below includes the terminator, so at most 255 characters come back and longer
    // text is cut.
    WCHAR buf[256] = {};
    SendMessageW(hwnd, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buf));
    return buf;
  }
  HWND parent_ = nullptr;
  ParentLog log_;
};

TEST_F(WinHost, ClassesAreRegisteredAtLoad) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  ASSERT_TRUE(GetClassInfoExW(nullptr, u"VelmQuor20W", &wc));
  EXPECT_EQ(wc.style, static_cast<UINT>(CS_GLOBALCLASS | CS_PARENTDC | CS_DBLCLKS));
  EXPECT_EQ(wc.cbWndExtra, static_cast<int>(sizeof(void*)));
  // Win32 takes a system colour as a class brush in the form index plus one, which keeps 0 free to
  // mean no brush.
  EXPECT_EQ(wc.hbrBackground, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
  EXPECT_TRUE(GetClassInfoExW(nullptr, u"VelmQuor20A", &wc));
}

TEST_F(WinHost, CreationFailures) {
  // No class name in the creation record.
  CREATESTRUCTW cs = {};
  cs.lpszName = u"x";
  // The procedure is called directly because CreateWindowExW would fill in the class name. FALSE
  // from WM_NCCREATE is how a window refuses to be created.
  EXPECT_FALSE(CTxtWinHost::WndProcW(parent_, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)));
  // Every allocation that fails while the host, its engine and its text are made fails the window.
  bool succeeded = false;
  // Each pass moves the failure point further along until creation gets through. The bound of 60
  // ends the loop if it never does, and the check after the loop then fails.
  for (long n = 0; n < 60 && !succeeded; n++) {
    QuorSetAllocFailAfterForTesting(n);
    HWND h = CreateWindowExW(0, u"VelmQuor20W", u"some initial text", WS_CHILD | ES_MULTILINE, 0, 0, 100, 50, parent_,
                             nullptr, nullptr, nullptr);
    // Disarmed before anything else runs, so that reading the text and destroying the window are
    // not hit by the failure.
    QuorSetAllocFailAfterForTesting(-1);
    if (h) {
      succeeded = true;
      // The first window that is created must hold its full text; an allocation failure that was
      // ignored on the way would show up here as missing text.
      EXPECT_EQ(Text(h), u"some initial text");
      DestroyWindow(h);
    }
  }
  EXPECT_TRUE(succeeded);
}

TEST_F(WinHost, FirstVersionCompatibilityForTheVelmquorClassName) {
  WNDCLASSEXW w20 = {};
  w20.cbSize = sizeof(w20);
  ASSERT_TRUE(GetClassInfoExW(nullptr, u"VelmQuor20W", &w20));
  WNDCLASSW wc = {};
  // The second class borrows the window procedure and extra bytes of the built-in one, so the two
  // windows made below differ in class name alone and any difference in mode must come from that
  // name.
  wc.lpfnWndProc = w20.lpfnWndProc;
  wc.cbWndExtra = w20.cbWndExtra;
  wc.lpszClassName = u"VELMQUOR";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND old = Edit(ES_MULTILINE, u"", 200, 100, 7, u"VELMQUOR");
  ASSERT_NE(old, nullptr);
  HWND now = Edit(ES_MULTILINE);
  auto* pold = static_cast<CTxtEdit*>(CTxtWinHost::FromWindow(old)->GetServices());
  EXPECT_TRUE(pold->Is10Mode());
  EXPECT_FALSE(static_cast<CTxtEdit*>(CTxtWinHost::FromWindow(now)->GetServices())->Is10Mode());
  // The final paragraph mark is CR LF there, and undo is single-level.
  BSTR bstr = nullptr;
  pold->TxGetText(&bstr);
  EXPECT_EQ(std::u16string(bstr, SysStringLen(bstr)), u"\r\n");
  SysFreeString(bstr);
  EXPECT_EQ(SendMessageW(old, EM_GETTEXTMODE, 0, 0), TM_RICHTEXT | TM_SINGLELEVELUNDO);
  // Both windows go first, since a class cannot be unregistered while a window of it exists.
  DestroyWindow(old);
  DestroyWindow(now);
  UnregisterClassW(u"VELMQUOR", nullptr);
}

TEST_F(WinHost, FormattingRectangleAndMargins) {
  HWND h = Edit(ES_MULTILINE, u"", 200, 100);
  RECT rc;
  SendMessageW(h, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rc));
  // Without a border the default inset is one border width left and right.
  EXPECT_EQ(rc.left, 1);
  EXPECT_EQ(rc.top, 0);
  // 200 wide less the inset of 1 gives 199; top and bottom have no inset.
  EXPECT_EQ(rc.right, 199);
  EXPECT_EQ(rc.bottom, 100);
  RECT inside = {10, 20, 150, 80};
  SendMessageW(h, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&inside));
  SendMessageW(h, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rc));
  EXPECT_EQ(rc.left, 10);
  EXPECT_EQ(rc.top, 20);
  EXPECT_EQ(rc.right, 150);
  EXPECT_EQ(rc.bottom, 80);
  EXPECT_TRUE(CTxtWinHost::FromWindow(h)->GetHostFlags() & HF_FORMATRECT);
  // A rectangle outside the client area formats in the whole client area.
  RECT outside = {500, 500, 600, 600};
  SendMessageW(h, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&outside));
  SendMessageW(h, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rc));
  // The left edge is 0 here, not the default inset of 1, so this fallback can be told apart from
  // the reset by a null rectangle further down.
  EXPECT_EQ(rc.left, 0);
  EXPECT_EQ(rc.right, 200);
  EXPECT_EQ(rc.bottom, 100);
  // EM_SETRECTNP changes nothing.
  SendMessageW(h, EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&inside));
  SendMessageW(h, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rc));
  // Still 0 from the previous rectangle; had the message taken effect, this would be 10.
  EXPECT_EQ(rc.left, 0);
  // A null rectangle restores the default inset.
  SendMessageW(h, EM_SETRECT, 0, 0);
  SendMessageW(h, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rc));
  EXPECT_EQ(rc.left, 1);
  EXPECT_FALSE(CTxtWinHost::FromWindow(h)->GetHostFlags() & HF_FORMATRECT);
  // Margins become the left and right insets.
  SendMessageW(h, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(10, 20));
  SendMessageW(h, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rc));
  EXPECT_EQ(rc.left, 10);
  EXPECT_EQ(rc.right, 180);
  // Only the right margin is flagged: the 99 in the low word is ignored, the left edge stays at 10
  // and the right edge becomes 200 - 5 = 195.
  SendMessageW(h, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELONG(99, 5));
  SendMessageW(h, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rc));
  EXPECT_EQ(rc.left, 10);
  EXPECT_EQ(rc.right, 195);
  DestroyWindow(h);
}

TEST_F(WinHost, OptionsAndTheirPropertyBits) {
  HWND h = Edit(ES_MULTILINE);
  IVelmQuor* host = CTxtWinHost::FromWindow(h);
  auto bits = [host](DWORD mask) {
    DWORD b = 0;
    host->TxGetPropertyBits(mask, &b);
    return b;
  };
  EXPECT_EQ(SendMessageW(h, EM_SETOPTIONS, ECOOP_OR, ECO_AUTOWORDSELECTION | ECO_NOHIDESEL),
            ECO_AUTOWORDSELECTION | ECO_NOHIDESEL);
  // TXTBIT_HIDESELECTION is the inverse of ECO_NOHIDESEL, so setting that option clears the bit
  // and only word selection remains of the two asked for.
  EXPECT_EQ(bits(TXTBIT_AUTOWORDSEL | TXTBIT_HIDESELECTION), static_cast<DWORD>(TXTBIT_AUTOWORDSEL));
  // ECOOP_AND keeps only the options given: automatic word selection goes.
  EXPECT_EQ(SendMessageW(h, EM_SETOPTIONS, ECOOP_AND, ECO_NOHIDESEL), ECO_NOHIDESEL);
  EXPECT_EQ(bits(TXTBIT_AUTOWORDSEL), 0u);
  EXPECT_EQ(SendMessageW(h, EM_GETOPTIONS, 0, 0), ECO_NOHIDESEL);
  EXPECT_TRUE(GetWindowLongW(h, GWL_STYLE) & ES_NOHIDESEL);
  // Before this call only ECO_NOHIDESEL is set, so the toggle removes it and adds ECO_READONLY,
  // which must also reach the engine.
  EXPECT_EQ(SendMessageW(h, EM_SETOPTIONS, ECOOP_XOR, ECO_READONLY | ECO_NOHIDESEL), ECO_READONLY);
  EXPECT_TRUE(static_cast<CTxtEdit*>(CTxtWinHost::FromWindow(h)->GetServices())->IsReadOnly());
  EXPECT_EQ(SendMessageW(h, EM_SETOPTIONS, ECOOP_SET, 0), 0);
  EXPECT_FALSE(static_cast<CTxtEdit*>(CTxtWinHost::FromWindow(h)->GetServices())->IsReadOnly());
  // The selection bar exists only for multi-line windows.
  HWND single = Edit(0);
  EXPECT_EQ(SendMessageW(single, EM_SETOPTIONS, ECOOP_OR, ECO_SELECTIONBAR), 0);
  EXPECT_EQ(SendMessageW(h, EM_SETOPTIONS, ECOOP_OR, ECO_SELECTIONBAR), ECO_SELECTIONBAR);
  LONG selBar = 0;
  host->TxGetSelectionBarWidth(&selBar);
  EXPECT_EQ(selBar, QuorLib().dxSelBar);
  DestroyWindow(single);
  DestroyWindow(h);
}

TEST_F(WinHost, NotificationsGoToTheParentAsNotifyOrCommand) {
  HWND h = Edit(ES_MULTILINE, u"hello", 200, 100, 42);
  SendMessageW(h, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE);
  // Drops whatever creation and the mask change logged. The assignment is made in place, so
  // g_parent keeps pointing at the live log.
  log_ = ParentLog{};
  SendMessageW(h, EM_SETSEL, 1, 3);
  ASSERT_EQ(log_.notifyCodes.size(), 1u);
  EXPECT_EQ(log_.notifyCodes[0], static_cast<UINT>(EN_SELCHANGE));
  EXPECT_EQ(log_.notifyFrom[0], h);
  EXPECT_EQ(log_.notifyIds[0], 42u);
  // The selection 1 to 3 covers "el", so "hello" becomes "hXYlo". The change arrives as
  // WM_COMMAND, whereas the selection change above came as WM_NOTIFY.
  SendMessageW(h, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"XY"));
  ASSERT_EQ(log_.commandCodes.size(), 1u);
  EXPECT_EQ(log_.commandCodes[0], static_cast<UINT>(EN_CHANGE));
  EXPECT_EQ(Text(h), u"hXYlo");
  DestroyWindow(h);
}

TEST_F(WinHost, MessageFilterLetsTheParentSeeAndSwallowInput) {
  // One line down moves the view by 16 pixels, so nine lines need far more than the 48 pixels of
  // height and there is room for each scroll step below.
  HWND h = Edit(ES_MULTILINE | WS_VSCROLL, u"1\r2\r3\r4\r5\r6\r7\r8\r9", 200, 48);
  auto* view = static_cast<QuorTestView*>(static_cast<CTxtEdit*>(CTxtWinHost::FromWindow(h)->GetServices())->GetDisplay());
  SendMessageW(h, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(view->yScroll, 16);
  EXPECT_TRUE(log_.filters.empty());  // no filter asked for
  SendMessageW(h, EM_SETEVENTMASK, 0, ENM_SCROLLEVENTS);
  log_.filterAnswer = 1;  // swallowed
  SendMessageW(h, WM_VSCROLL, SB_LINEDOWN, 0);
  ASSERT_EQ(log_.filters.size(), 1u);
  EXPECT_EQ(log_.filters[0].msg, static_cast<UINT>(WM_VSCROLL));
  EXPECT_EQ(log_.filters[0].nmhdr.hwndFrom, h);
  // The parent saw the message, yet the position has not moved from 16: a non-zero answer stops
  // the engine from getting it.
  EXPECT_EQ(view->yScroll, 16);
  log_.filterAnswer = 0;  // passed on
  SendMessageW(h, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(view->yScroll, 32);
  // Keyboard and mouse messages are filtered only when those events are asked for.
  size_t seen = log_.filters.size();
  // The mask still asks for scroll events alone, so the key must pass without a new filter record.
  SendMessageW(h, WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(log_.filters.size(), seen);
  SendMessageW(h, EM_SETEVENTMASK, 0, ENM_KEYEVENTS);
  SendMessageW(h, WM_KEYDOWN, 'A', 0);
  ASSERT_EQ(log_.filters.size(), seen + 1);
  EXPECT_EQ(log_.filters.back().wParam, static_cast<WPARAM>('A'));
  DestroyWindow(h);
}

TEST_F(WinHost, ScrollBarsAppearOnlyWhenTheTextNeedsThem) {
  HWND h = Edit(ES_MULTILINE | WS_VSCROLL, u"short", 200, 64);
  // Without ES_DISABLENOSCROLL the bars start hidden.
  EXPECT_FALSE(GetWindowLongW(h, GWL_STYLE) & WS_VSCROLL);
  RECT rc;
  GetClientRect(h, &rc);
  EXPECT_EQ(rc.right, 200);
  SetWindowTextW(h, u"");
  // Seven carriage returns separate eight lines, too tall for the 64-pixel window, so the bar must
  // appear and take its width from the client area.
  SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"1\r2\r3\r4\r5\r6\r7\r8"));
  velm::testing::PumpUntilIdle();
  EXPECT_TRUE(GetWindowLongW(h, GWL_STYLE) & WS_VSCROLL);
  GetClientRect(h, &rc);
  EXPECT_EQ(rc.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
  SCROLLINFO si = {sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(h, SB_VERT, &si));
  // The range is the full text height in pixels, not a line count, and the page is the height of
  // the client area.
  EXPECT_EQ(si.nMax, 8 * kTestLineHeight);
  EXPECT_EQ(si.nPage, 64u);
  SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"one line"));
  velm::testing::PumpUntilIdle();
  EXPECT_FALSE(GetWindowLongW(h, GWL_STYLE) & WS_VSCROLL);
  DestroyWindow(h);
}

TEST_F(WinHost, RunsAreDrawnWithExtTextOut) {
  HWND h = Edit(ES_MULTILINE, u"Wide", 200, 40);
  InvalidateRect(h, nullptr, TRUE);
  velm::testing::PumpUntilIdle();
  int w = 0, hgt = 0;
  auto px = velm::testing::ReadPixels(parent_, &w, &hgt);
  // The same run drawn by ExtTextOutW with the same font at the same place.
  HDC ref = CreateCompatibleDC(nullptr);
  BITMAPINFO bi = {};
  // The negative height makes the bitmap top-down, so pixel (x, y) is at bits[y * 200 + x]; rows
  // of 32-bit pixels need no padding.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 200, -40, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* pv = nullptr;
  HBITMAP bmp = CreateDIBSection(ref, &bi, DIB_RGB_COLORS, &pv, nullptr, 0);
  HGDIOBJ old = SelectObject(ref, bmp);
  RECT all = {0, 0, 200, 40};
  FillRect(ref, &all, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
  // Drawn at x = 1 to match the default left inset of a window without a border.
  ExtTextOutW(ref, 1, 0, ETO_CLIPPED, &all, u"Wide", 4, nullptr);
  auto* bits = static_cast<uint32_t*>(pv);
  int inked = 0, same = 0;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 200; x++) {
      uint32_t r = bits[y * 200 + x] & 0xFFFFFF;
      // Adds the child's (20, 20) offset in the parent. The top byte is masked off because it is
      // not part of the colour.
      uint32_t d = px[static_cast<size_t>(20 + y) * w + 20 + x] & 0xFFFFFF;
      // Compares only where the reference has ink; white background is skipped so that it cannot
      // inflate the number of matches.
      if (r != 0xFFFFFF) {
        inked++;
        if (r == d) same++;
      }
    }
  // The bitmap is taken out of the DC first, because GDI does not delete a bitmap that is still
  // selected.
  SelectObject(ref, old);
  DeleteObject(bmp);
  DeleteDC(ref);
  // Guards the next check, which would hold trivially as 0 == 0 if the reference had drawn
  // nothing.
  EXPECT_GT(inked, 20);
  EXPECT_EQ(same, inked);
  if (const char* png = getenv("VELM_QUOR_HOST_PNG")) velm::testing::SavePng(parent_, png);
  DestroyWindow(h);
}

TEST_F(WinHost, NarrowWindowsTakeAndGiveUtf8) {
  HWND h = CreateWindowExA(0, "VelmQuor20A", "abc", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 100, 40, parent_,
                           nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  char buf[64] = {};
  EXPECT_EQ(SendMessageA(h, WM_GETTEXT, sizeof(buf), reinterpret_cast<LPARAM>(buf)), 3);
  EXPECT_EQ(std::string(buf), "abc");
  SendMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("\xe4\xb8\xad\xe6\x96\x87"));  // two Chinese characters
  // Counted in UTF-8 bytes: two characters of three bytes each. The final paragraph mark, which
  // TxGetText does return below, is not included.
  EXPECT_EQ(SendMessageA(h, WM_GETTEXTLENGTH, 0, 0), 6);
  auto* ped = static_cast<CTxtEdit*>(CTxtWinHost::FromWindow(h)->GetServices());
  BSTR bstr = nullptr;
  ped->TxGetText(&bstr);
  EXPECT_EQ(std::u16string(bstr, SysStringLen(bstr)), u"\u4e2d\u6587\r");
  SysFreeString(bstr);
  char range[16] = {};
  // The range is in character positions, not bytes: 1 to 2 is the second character. The call
  // returns 1 although three bytes are written to the buffer.
  TEXTRANGEA tr = {{1, 2}, range};
  EXPECT_EQ(SendMessageA(h, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr)), 1);
  EXPECT_EQ(std::string(range), "\xe6\x96\x87");
  CHARFORMATA cfa = {};
  cfa.cbSize = sizeof(cfa);
  EXPECT_NE(SendMessageA(h, EM_GETCHARFORMAT, 0, reinterpret_cast<LPARAM>(&cfa)), 0);
  EXPECT_GT(strlen(cfa.szFaceName), 0u);
  DestroyWindow(h);
}

TEST_F(WinHost, DialogKeysOnlyAfterTheDialogManagerAsks) {
  HWND h = Edit(ES_MULTILINE);
  SendMessageW(h, WM_KEYDOWN, VK_ESCAPE, 0);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(log_.closes, 0);  // no dialog manager: no dialog keys
  // The dialog manager passes the pending message along with WM_GETDLGCODE, so the test builds the
  // same record. This query is all that separates the Escape that did nothing from the one that
  // closes the parent.
  MSG msg = {h, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
  LRESULT code = SendMessageW(h, WM_GETDLGCODE, VK_ESCAPE, reinterpret_cast<LPARAM>(&msg));
  EXPECT_EQ(code, DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_HASSETSEL);
  SendMessageW(h, WM_KEYDOWN, VK_ESCAPE, 0);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(log_.closes, 1);
  DestroyWindow(h);
}

TEST_F(WinHost, BackgroundColourAndPasswordCharacter) {
  HWND h = Edit(ES_MULTILINE | ES_PASSWORD);
  IVelmQuor* host = CTxtWinHost::FromWindow(h);
  EXPECT_EQ(SendMessageW(h, EM_GETPASSWORDCHAR, 0, 0), '*');
  SendMessageW(h, EM_SETPASSWORDCHAR, '#', 0);
  EXPECT_EQ(SendMessageW(h, EM_GETPASSWORDCHAR, 0, 0), '#');
  // The call returns the colour it replaces. With wParam 0 the colour in lParam is used, and the
  // host then reports it as COLOR_WINDOW.
  EXPECT_EQ(static_cast<COLORREF>(SendMessageW(h, EM_SETBKGNDCOLOR, 0, RGB(1, 2, 3))), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(host->TxGetSysColor(COLOR_WINDOW), RGB(1, 2, 3));
  // A non-zero wParam goes back to the system colour and ignores lParam; the custom colour is
  // returned as the previous one.
  EXPECT_EQ(static_cast<COLORREF>(SendMessageW(h, EM_SETBKGNDCOLOR, 1, 0)), RGB(1, 2, 3));
  EXPECT_EQ(host->TxGetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOW));
  EnableWindow(h, FALSE);
  // Disabling the window changes the text colour the host reports, with no message from the test
  // to set it.
  EXPECT_EQ(host->TxGetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_GRAYTEXT));
  DestroyWindow(h);
}

}  // namespace
