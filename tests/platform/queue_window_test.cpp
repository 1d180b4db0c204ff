// Window classes and message-only / child windows on the per-thread queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32.h"

namespace {

// Checks window classes, creation, destruction, window longs, properties, text and registered
// messages, with their failure results. LoggingProc appends creation and destruction messages to
// the vector behind g_log, and tests compare that log with the expected order. The fixture
// registers the class anew for each test and creates its windows through Make, which remembers
// them. Teardown destroys those still alive before it unregisters the class, because a class with
// live windows cannot be unregistered.
std::vector<std::pair<HWND, UINT>>* g_log = nullptr;

LRESULT CALLBACK LoggingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Other messages are left out, so tests can compare exact log sizes.
  if (g_log && (msg == WM_NCCREATE || msg == WM_CREATE || msg == WM_DESTROY || msg == WM_NCDESTROY))
    g_log->emplace_back(hwnd, msg);
  if (msg == WM_CREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    // The -1 parameter is a marker that is compared but not dereferenced. Returning -1 from
    // WM_CREATE makes CreateWindowExW destroy the window and return null.
    if (cs->lpCreateParams == reinterpret_cast<void*>(-1)) return -1;  // refuse creation
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class QueueWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = LoggingProc;
    // Room for two pointer-sized values, at offsets 0 and sizeof(LONG_PTR); the window-long test
    // uses both and probes past the end.
    wc.cbWndExtra = 2 * sizeof(LONG_PTR);
    wc.lpszClassName = u"QueueWindowTest";
    atom_ = RegisterClassExW(&wc);
    ASSERT_NE(atom_, 0);
    g_log = &log_;
  }
  void TearDown() override {
    // Logging stops first, so the cleanup below adds nothing to the log.
    g_log = nullptr;
    // made_ may hold windows a test destroyed itself or that went with their parent, hence the
    // IsWindow check.
    for (HWND h : made_)
      if (IsWindow(h)) DestroyWindow(h);
    EXPECT_TRUE(UnregisterClassW(u"QueueWindowTest", nullptr));
  }
  // The id travels in the menu argument, which CreateWindowExW takes as the child id for WS_CHILD
  // windows. A refused window gives null and is not remembered.
  HWND Make(HWND parent, DWORD style = 0, LPCWSTR text = u"", void* param = nullptr, UINT_PTR id = 0) {
    HWND h = CreateWindowExW(0, u"QueueWindowTest", text, style, 0, 0, 10, 10, parent,
                             reinterpret_cast<HMENU>(id), nullptr, param);
    if (h) made_.push_back(h);
    return h;
  }
  ATOM atom_ = 0;
  std::vector<std::pair<HWND, UINT>> log_;
  std::vector<HWND> made_;
};

TEST_F(QueueWindow, ClassRegistrationRejectsBadInput) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"queuewindowtest";  // names compare without case
  SetLastError(0);
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

  struct Case {
    const char* what;
    WNDCLASSEXW wc;
  };
  // Each copy breaks one field. The copies that keep a name get an unused one, so the
  // duplicate-name error cannot hide the error under test.
  WNDCLASSEXW bad_size = wc, no_proc = wc, no_name = wc, neg_extra = wc;
  bad_size.cbSize = 12;
  bad_size.lpszClassName = u"A1";
  no_proc.lpfnWndProc = nullptr;
  no_proc.lpszClassName = u"A2";
  no_name.lpszClassName = nullptr;
  neg_extra.cbWndExtra = -4;
  neg_extra.lpszClassName = u"A3";
  for (const Case& c : {Case{"size", bad_size}, Case{"proc", no_proc}, Case{"name", no_name}, Case{"extra", neg_extra}}) {
    SetLastError(0);
    EXPECT_EQ(RegisterClassExW(&c.wc), 0) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.what;
  }
  EXPECT_EQ(RegisterClassExW(nullptr), 0);
  EXPECT_FALSE(UnregisterClassW(u"NoSuchClass", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));

  WNDCLASSEXW info{};
  // The atom stands in for the name pointer, and a successful lookup returns the class atom.
  EXPECT_EQ(GetClassInfoExW(nullptr, MAKEINTATOM(atom_), &info), atom_);
  EXPECT_EQ(info.lpfnWndProc, &LoggingProc);
  EXPECT_EQ(info.cbWndExtra, static_cast<int>(2 * sizeof(LONG_PTR)));

  HWND h = Make(HWND_MESSAGE);
  ASSERT_TRUE(h);
  // The failed call must leave the class registered, since TearDown expects to unregister it once
  // the window is gone.
  EXPECT_FALSE(UnregisterClassW(u"QueueWindowTest", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  WCHAR name[8];
  // Eight characters of space include the terminator, so 7 of the 15 in the name fit.
  EXPECT_EQ(GetClassNameW(h, name, 8), 7);  // truncated, terminated
  EXPECT_EQ(std::u16string(name), u"QueueWi");
}

TEST_F(QueueWindow, CreationSendsNcCreateThenCreateAndCanBeRefused) {
  HWND h = Make(HWND_MESSAGE, 0, u"caption");
  ASSERT_TRUE(h);
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_EQ(log_[0], std::make_pair(h, static_cast<UINT>(WM_NCCREATE)));
  EXPECT_EQ(log_[1], std::make_pair(h, static_cast<UINT>(WM_CREATE)));
  WCHAR text[32];
  EXPECT_EQ(GetWindowTextW(h, text, 32), 7);
  EXPECT_EQ(std::u16string(text), u"caption");
  EXPECT_EQ(GetParent(h), nullptr);  // message-only windows report no parent

  log_.clear();
  // The log now holds WM_NCCREATE, WM_CREATE, WM_DESTROY and WM_NCDESTROY. Its first entry is the
  // way to learn the handle, as the caller gets null.
  EXPECT_EQ(Make(HWND_MESSAGE, 0, u"", reinterpret_cast<void*>(-1)), nullptr);
  // A refused window is destroyed before CreateWindowExW returns.
  ASSERT_EQ(log_.size(), 4u);
  EXPECT_EQ(log_[2].second, static_cast<UINT>(WM_DESTROY));
  EXPECT_EQ(log_[3].second, static_cast<UINT>(WM_NCDESTROY));
  EXPECT_FALSE(IsWindow(log_[0].first));

  SetLastError(0);
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  // A child with no parent and a child with an invalid parent fail with different error codes.
  EXPECT_EQ(Make(nullptr, WS_CHILD), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));
  EXPECT_EQ(Make(reinterpret_cast<HWND>(0x12345678), WS_CHILD), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(QueueWindow, DestroyingAParentDestroysChildrenInOrder) {
  HWND parent = Make(HWND_MESSAGE);
  HWND child = Make(parent, WS_CHILD, u"", nullptr, 42);
  HWND grandchild = Make(child, WS_CHILD);
  ASSERT_TRUE(parent && child && grandchild);
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_EQ(GetWindowLongPtrW(child, GWLP_ID), 42);
  EXPECT_EQ(reinterpret_cast<HWND>(GetWindowLongPtrW(grandchild, GWLP_HWNDPARENT)), child);
  // Queued for the child so that the PeekMessageW after the destruction can show it was dropped.
  ASSERT_TRUE(PostMessageW(child, WM_USER, 0, 0));
  ASSERT_TRUE(SetTimer(grandchild, 1, 10, nullptr));

  // Drops the creation entries, leaving the destruction order to compare.
  log_.clear();
  EXPECT_TRUE(DestroyWindow(parent));
  // WM_DESTROY runs from the parent down, while WM_NCDESTROY runs from the innermost child back
  // up.
  std::vector<std::pair<HWND, UINT>> want = {{parent, WM_DESTROY},      {child, WM_DESTROY},
                                             {grandchild, WM_DESTROY},  {grandchild, WM_NCDESTROY},
                                             {child, WM_NCDESTROY},     {parent, WM_NCDESTROY}};
  EXPECT_EQ(log_, want);
  for (HWND h : {parent, child, grandchild}) EXPECT_FALSE(IsWindow(h));
  // What was queued for the windows went with them.
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(DestroyWindow(parent));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(QueueWindow, WindowLongsPropertiesAndText) {
  HWND h = Make(HWND_MESSAGE);
  ASSERT_TRUE(h);
  // The return value is the previous one, here 0, which is also the failure result; the last error
  // tells the two apart.
  EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 1234);
  EXPECT_EQ(SetWindowLongPtrW(h, sizeof(LONG_PTR), -7), 0);
  EXPECT_EQ(GetWindowLongPtrW(h, sizeof(LONG_PTR)), -7);
  // Writing the second slot must leave the first untouched.
  EXPECT_EQ(GetWindowLongPtrW(h, 0), 0);
  // Outside the extra bytes: failure, not a read past them.
  SetLastError(0);
  // One byte too far: with 8-byte LONG_PTR the read would cover bytes 9 to 16, but the extra bytes
  // end at 15.
  EXPECT_EQ(GetWindowLongPtrW(h, sizeof(LONG_PTR) + 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  EXPECT_EQ(SetWindowLongPtrW(h, 1000, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  EXPECT_EQ(GetWindowLongPtrW(h, -100), 0);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&LoggingProc));
  EXPECT_EQ(SetWindowLongW(h, 0, 99), 0);
  EXPECT_EQ(GetWindowLongW(h, 0), 99);

  // Property values are opaque here; 0x55 is stored and compared, not used as a real handle.
  EXPECT_TRUE(SetPropW(h, u"Owner", reinterpret_cast<HANDLE>(0x55)));
  EXPECT_EQ(GetPropW(h, u"OWNER"), reinterpret_cast<HANDLE>(0x55));  // names compare without case
  EXPECT_EQ(GetPropW(h, u"other"), nullptr);
  EXPECT_EQ(RemovePropW(h, u"owner"), reinterpret_cast<HANDLE>(0x55));
  EXPECT_EQ(GetPropW(h, u"Owner"), nullptr);
  // A property can also be keyed by an integer atom in place of a string.
  EXPECT_TRUE(SetPropW(h, MAKEINTATOM(7), reinterpret_cast<HANDLE>(0x66)));
  EXPECT_EQ(GetPropW(h, MAKEINTATOM(7)), reinterpret_cast<HANDLE>(0x66));

  EXPECT_TRUE(SetWindowTextW(h, u"hello"));
  EXPECT_EQ(GetWindowTextLengthW(h), 5);
  WCHAR small[3];
  // Three characters hold two letters and the terminator, and the count returned leaves the
  // terminator out.
  EXPECT_EQ(GetWindowTextW(h, small, 3), 2);
  EXPECT_EQ(std::u16string(small), u"he");
}

TEST_F(QueueWindow, BadHandlesFailWithWin32Results) {
  HWND bad = reinterpret_cast<HWND>(0x7777);
  struct Case {
    const char* what;
    bool failed;
  };
  SetLastError(0);
  MSG msg{};
  // The calls run while this list is built, and each entry records whether its call gave the
  // failure result. The two GetMessageW entries must return -1 at once; waiting for a message
  // would hang the test.
  std::vector<Case> cases = {
      {"IsWindow", !IsWindow(bad)},
      {"IsWindow(null)", !IsWindow(nullptr)},
      {"PostMessageW", !PostMessageW(bad, WM_USER, 0, 0)},
      {"SendMessageW", SendMessageW(bad, WM_USER, 0, 0) == 0},
      {"DestroyWindow", !DestroyWindow(bad)},
      {"SetWindowLongPtrW", SetWindowLongPtrW(bad, GWLP_USERDATA, 1) == 0},
      {"GetWindowLongPtrW", GetWindowLongPtrW(bad, GWL_STYLE) == 0},
      {"SetPropW", !SetPropW(bad, u"x", nullptr)},
      {"GetPropW", GetPropW(bad, u"x") == nullptr},
      {"SetTimer", SetTimer(bad, 1, 10, nullptr) == 0},
      {"KillTimer", !KillTimer(bad, 1)},
      {"GetParent", GetParent(bad) == nullptr},
      {"SetWindowTextW", !SetWindowTextW(bad, u"x")},
      {"GetMessageW null msg", GetMessageW(nullptr, nullptr, 0, 0) == -1},
      {"GetMessageW bad filter", GetMessageW(&msg, bad, 0, 0) == -1},
      {"PeekMessageW null msg", !PeekMessageW(nullptr, nullptr, 0, 0, PM_REMOVE)},
      {"DispatchMessageW null", DispatchMessageW(nullptr) == 0},
      {"PostThreadMessageW", !PostThreadMessageW(0xFFFFFFF0u, WM_USER, 0, 0)},
      {"RegisterWindowMessageW", RegisterWindowMessageW(nullptr) == 0},
  };
  // EXPECT rather than ASSERT, so one run names each call that misbehaves.
  for (const Case& c : cases) EXPECT_TRUE(c.failed) << c.what;
}

TEST_F(QueueWindow, RegisteredMessagesAreStablePerName) {
  UINT a = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
  // Registered messages take ids from 0xC000 up, apart from the WM_USER and WM_APP ranges.
  EXPECT_GE(a, 0xC000u);
  // The narrow and wide forms share one table, and case does not matter, so both spellings give
  // the same id.
  EXPECT_EQ(RegisterWindowMessageW(u"mswheel_rollmsg"), a);
  EXPECT_NE(RegisterWindowMessageW(u"Another"), a);
}

}  // namespace
