/*
 * Feeds preedit and commit events to the input-method layer by hand and checks the window
 * messages, context strings and backend calls that come out. ImeProc records what the window
 * receives, with the strings readable at that moment, and g_seen leads these records into the
 * fixture's seen_. RecordingBackend takes the place of the platform side and keeps what it is
 * told. No test runs a message loop, so the expectations hold only if the messages reach ImeProc
 * before the velm or Imm call returns.
 */
#include "win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Seen {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  std::u16string comp;    // the composition string when the message arrived
  std::u16string result;  // the result string when the message arrived
};
// Points at the running test's seen_, and is null outside it, which turns recording off.
std::vector<Seen>* g_seen = nullptr;
bool g_default = false;  // pass IME messages to the default handling

LRESULT CALLBACK ImeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (g_seen && (m == WM_IME_STARTCOMPOSITION || m == WM_IME_COMPOSITION || m == WM_IME_ENDCOMPOSITION ||
                 m == WM_IME_NOTIFY || m == WM_IME_CHAR || m == WM_CHAR)) {
    // The strings are read here, not by the test afterwards, because the next event replaces them
    // in the context.
    Seen s{m, w, l, {}, {}};
    HIMC himc = ImmGetContext(h);
    WCHAR buf[64];
    LONG n = ImmGetCompositionStringW(himc, GCS_COMPSTR, buf, sizeof buf);
    // The length comes back in bytes: "ni" gives 4, so 2 units. Zero (empty) or a negative error
    // code leaves the string empty.
    if (n > 0) s.comp.assign(buf, static_cast<size_t>(n) / sizeof(WCHAR));
    n = ImmGetCompositionStringW(himc, GCS_RESULTSTR, buf, sizeof buf);
    if (n > 0) s.result.assign(buf, static_cast<size_t>(n) / sizeof(WCHAR));
    ImmReleaseContext(h, himc);
    g_seen->push_back(s);
  }
  // Without default handling the window sees only the composition messages themselves; with it,
  // DefWindowProcW turns results into WM_IME_CHAR and WM_CHAR.
  if (!g_default && (m == WM_IME_STARTCOMPOSITION || m == WM_IME_COMPOSITION || m == WM_IME_ENDCOMPOSITION ||
                     m == WM_IME_CHAR))
    return 0;
  return DefWindowProcW(h, m, w, l);
}

class RecordingBackend : public velm::ImeBackend {
 public:
  void SetInputRect(HWND, const RECT& r) override { rects.push_back(r); }
  void ResetComposition(HWND) override { ++resets; }
  void EnableTextInput(HWND, bool on) override { enabled.push_back(on); }
  std::vector<RECT> rects;
  int resets = 0;
  std::vector<bool> enabled;
};

class ImmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ImeProc;
    wc.lpszClassName = u"ImmTestWindow";
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(0, u"ImmTestWindow", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    // Set after the window exists, so messages from its creation are not recorded.
    g_seen = &seen_;
    // A test that sets this leaves it set, so each test starts by clearing it.
    g_default = false;
    velm::SetImeBackend(&backend_);
  }
  void TearDown() override {
    g_seen = nullptr;
    // backend_ goes away with the fixture, so the layer must not keep its address.
    velm::SetImeBackend(nullptr);
    velm::ImeForgetWindow(hwnd_);
    DestroyWindow(hwnd_);
  }
  std::vector<UINT> Messages() const {
    std::vector<UINT> out;
    for (const auto& s : seen_) out.push_back(s.msg);
    return out;
  }
  HWND hwnd_ = nullptr;
  std::vector<Seen> seen_;
  RecordingBackend backend_;
};

TEST_F(ImmTest, PreeditThenCommitGivesTheCompositionSequence) {
  EXPECT_FALSE(velm::ImeIsComposing(hwnd_));
  ASSERT_TRUE(velm::ImeOnPreedit(hwnd_, u"ni", 2));
  EXPECT_TRUE(velm::ImeIsComposing(hwnd_));
  ASSERT_TRUE(velm::ImeOnPreedit(hwnd_, u"你", 1));
  ASSERT_TRUE(velm::ImeOnCommit(hwnd_, u"你好"));
  EXPECT_FALSE(velm::ImeIsComposing(hwnd_));
  // One start, one message per preedit (two), then the commit's own message with the result, and
  // the end.
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_COMPOSITION,
                                           WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION}));
  ASSERT_EQ(seen_.size(), 5u);
  EXPECT_EQ(seen_[1].lp, GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS);
  EXPECT_EQ(seen_[1].comp, u"ni");
  EXPECT_EQ(seen_[2].comp, u"你");
  EXPECT_EQ(seen_[3].lp, GCS_RESULTSTR);
  // wParam carries only the first UTF-16 unit of the result; the whole text is read from the
  // context.
  EXPECT_EQ(seen_[3].wp, static_cast<WPARAM>(u'你'));
  EXPECT_EQ(seen_[3].result, u"你好");
  EXPECT_EQ(seen_[3].comp, u"");

  // Byte lengths, cursor and attributes, and the narrow (UTF-8) form.
  HIMC himc = ImmGetContext(hwnd_);
  char narrow[16];
  // The result is still readable after the composition has ended. Each of the two characters takes
  // 3 bytes in UTF-8, hence 6.
  EXPECT_EQ(ImmGetCompositionStringA(himc, GCS_RESULTSTR, narrow, sizeof narrow), 6);
  EXPECT_EQ(std::string(narrow, 6), "你好");
  // A new composition starts without the old result.
  velm::ImeOnPreedit(hwnd_, u"abc", 1);
  EXPECT_EQ(ImmGetCompositionStringW(himc, GCS_RESULTSTR, nullptr, 0), 0);
  // A null buffer of length 0 asks for the size needed: 3 units of 2 bytes.
  EXPECT_EQ(ImmGetCompositionStringW(himc, GCS_COMPSTR, nullptr, 0), 6);
  // The cursor is the return value itself, not something written to a buffer.
  EXPECT_EQ(ImmGetCompositionStringW(himc, GCS_CURSORPOS, nullptr, 0), 1);
  BYTE attrs[8];
  // One attribute byte per UTF-16 unit, so 3 for "abc".
  EXPECT_EQ(ImmGetCompositionStringW(himc, GCS_COMPATTR, attrs, sizeof attrs), 3);
  EXPECT_EQ(attrs[0], ATTR_INPUT);
  EXPECT_EQ(ImmGetCompositionStringA(himc, GCS_CURSORPOS, nullptr, 0), 1);
  // A short buffer gets what fits.
  WCHAR one[1];
  EXPECT_EQ(ImmGetCompositionStringW(himc, GCS_COMPSTR, one, sizeof one), 2);
  EXPECT_EQ(one[0], u'a');
  ImmReleaseContext(hwnd_, himc);
}

TEST_F(ImmTest, DefaultHandlingTurnsResultsIntoImeCharsAndChars) {
  g_default = true;
  // A commit with no preedit before it still opens and closes a composition.
  velm::ImeOnCommit(hwnd_, u"a😀");
  std::vector<UINT> want = {WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION};
  // One WM_IME_CHAR then WM_CHAR per UTF-16 unit (a surrogate pair is two).
  for (int i = 0; i < 3; ++i) {
    want.push_back(WM_IME_CHAR);
    want.push_back(WM_CHAR);
  }
  want.push_back(WM_IME_ENDCOMPOSITION);
  EXPECT_EQ(Messages(), want);
  // Entries 0 and 1 are the start and the composition, 2 and 3 the pair for 'a', so 4 is the
  // WM_IME_CHAR of the high surrogate.
  EXPECT_EQ(seen_[4].wp, static_cast<WPARAM>(u"a😀"[1]));
}

TEST_F(ImmTest, NotifyCompletesOrCancelsAndContextsCanBeRemoved) {
  HIMC himc = ImmGetContext(hwnd_);
  ASSERT_NE(himc, nullptr);
  velm::ImeOnPreedit(hwnd_, u"zhong", 5);
  // Drops the preedit's own messages, leaving only those the notification causes.
  seen_.clear();
  ASSERT_TRUE(ImmNotifyIME(himc, NI_COMPOSITIONSTR, CPS_COMPLETE, 0));
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION}));
  EXPECT_EQ(seen_[0].result, u"zhong");
  // Completing from the program's side must also reset the backend's composition, once.
  EXPECT_EQ(backend_.resets, 1);

  velm::ImeOnPreedit(hwnd_, u"guo", 3);
  seen_.clear();
  ASSERT_TRUE(ImmNotifyIME(himc, NI_COMPOSITIONSTR, CPS_CANCEL, 0));
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION}));
  // No flags at all: a cancelled composition changes to nothing and yields no result.
  EXPECT_EQ(seen_[0].lp, 0);
  EXPECT_EQ(seen_[0].comp, u"");

  // Positions go to the backend as the input rectangle, with a notification.
  seen_.clear();
  COMPOSITIONFORM cf = {CFS_POINT, {10, 20}, {}};
  ASSERT_TRUE(ImmSetCompositionWindow(himc, &cf));
  CANDIDATEFORM cand = {0, CFS_EXCLUDE, {0, 0}, {5, 6, 50, 26}};
  ASSERT_TRUE(ImmSetCandidateWindow(himc, &cand));
  ASSERT_EQ(backend_.rects.size(), 2u);
  EXPECT_EQ(backend_.rects[0].left, 10);
  EXPECT_EQ(backend_.rects[1].bottom, 26);
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_IME_NOTIFY, WM_IME_NOTIFY}));
  EXPECT_EQ(seen_[1].wp, static_cast<WPARAM>(IMN_SETCANDIDATEPOS));
  CANDIDATEFORM back = {};
  EXPECT_TRUE(ImmGetCandidateWindow(himc, 0, &back));
  EXPECT_EQ(back.rcArea.right, 50);
  // Only index 0 was set, so index 1 has nothing to give.
  EXPECT_FALSE(ImmGetCandidateWindow(himc, 1, &back));

  // Open status gates the events; removing the context turns input methods off for the window.
  EXPECT_TRUE(ImmGetOpenStatus(himc));
  ImmSetOpenStatus(himc, FALSE);
  EXPECT_FALSE(velm::ImeOnPreedit(hwnd_, u"x", 1));
  ImmSetOpenStatus(himc, TRUE);
  HIMC previous = ImmAssociateContext(hwnd_, nullptr);
  EXPECT_EQ(previous, himc);
  EXPECT_EQ(ImmGetContext(hwnd_), nullptr);
  EXPECT_FALSE(velm::ImeOnCommit(hwnd_, u"x"));
  // Returns the context replaced, which is null since the window had none.
  EXPECT_EQ(ImmAssociateContext(hwnd_, previous), nullptr);
  EXPECT_EQ(ImmGetContext(hwnd_), himc);
  // The first pair comes from closing and reopening the status, the second from removing and
  // restoring the context.
  EXPECT_EQ(backend_.enabled, (std::vector<bool>{false, true, false, true}));

  // What has no meaning here answers as an input method without it.
  DWORD conv = 99, sent = 99;
  EXPECT_TRUE(ImmGetConversionStatus(himc, &conv, &sent));
  // The starting value 99 is odd, so its lowest bit, IME_CMODE_NATIVE, would still be set had the
  // call written nothing.
  EXPECT_EQ(conv & IME_CMODE_NATIVE, 0u);
  EXPECT_EQ(ImmEscapeA(nullptr, himc, IME_ESC_HANJA_MODE, nullptr), 0);
  DWORD props = ImmGetProperty(nullptr, IGP_PROPERTY);
  EXPECT_TRUE(props & IME_PROP_AT_CARET);
  EXPECT_FALSE(props & IME_PROP_SPECIAL_UI);
  // An unknown handle gives an error code, distinct from the 0 of an empty string.
  EXPECT_EQ(ImmGetCompositionStringW(reinterpret_cast<HIMC>(0x10), GCS_COMPSTR, nullptr, 0), IMM_ERROR_GENERAL);
}

}  // namespace
