// Window classes and the window table: creation and destruction, parent/child and owner links,
// window longs, properties, text, and the default window procedure.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "base/platform_thread.h"
#include "base/utf_string_conversions.h"
#include "win/imm.h"
#include "win/window_queue.h"

namespace win::internal {
namespace {

// All window, class and message state of the process sits in this one set of maps behind one
// mutex. A class must be registered before CreateWindowExW can build a record from it, enter it
// here and run the window procedure for the creation messages; later calls look the record up by
// handle, and destruction ends in RemoveRecord, which takes it out again. The mutex is not
// recursive and procedures call back into these functions, so no procedure, message or backend
// call may run while it is held.
struct Tables {
  std::mutex mu;
  std::unordered_map<HWND, std::shared_ptr<WindowRecord>> windows;
  std::unordered_map<std::u16string, std::shared_ptr<WindowClass>> classes;  // by folded name
  std::unordered_map<ATOM, std::shared_ptr<WindowClass>> class_atoms;
  std::unordered_map<std::u16string, UINT> messages;
  ATOM next_atom = 0xC000;
  UINT next_message = 0xC000;
  uintptr_t next_handle = 0;
  WindowBackend* backend = nullptr;
};

// Never destroyed: windows may still be removed while the process exits.
Tables& T() {
  // The function-local static is built on first use, and its initialization is thread-safe in C++,
  // so no start-up order matters.
  static auto* t = new Tables;
  return *t;
}

// Folds ASCII letters only, so u"MyClass" and u"MYCLASS" both become u"myclass", while letters
// outside A to Z still differ by case. Every map keyed by name must be searched and erased with
// the folded form.
std::u16string Fold(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

// Borrows the caller's string without copying, so the view is good only while that string lives.
// Null gives an empty view; anything else must be zero-terminated.
std::u16string_view View(LPCWSTR s) {
  if (!s) return {};
  size_t n = 0;
  while (s[n]) ++n;
  return std::u16string_view(s, n);
}

// Needs the table lock held. The name may be an atom packed into the pointer, which must be told
// apart first because reading it as a string would dereference a small integer.
std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name) {
  Tables& t = T();
  if (!name) return nullptr;
  if (IS_INTRESOURCE(name)) {
    auto it = t.class_atoms.find(static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name)));
    return it == t.class_atoms.end() ? nullptr : it->second;
  }
  auto it = t.classes.find(Fold(View(name)));
  return it == t.classes.end() ? nullptr : it->second;
}

// Gives integer and string names one key space: the atom 5 becomes u"#5", which is also the key of
// the string u"#5". String names are folded, so property names ignore ASCII case.
std::u16string PropKey(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return u"#" + base::ASCIIToUTF16(std::to_string(reinterpret_cast<ULONG_PTR>(name)));
  return Fold(View(name));
}

// Goes by the current style, so a change of WS_CHILD through SetWindowLongPtrW changes the answer.
// Only windows that pass this test at creation are given to the backend.
bool IsTopLevel(const WindowRecord& r) { return !(r.style & WS_CHILD) && !r.message_only; }

// Copies the pointer out so that the caller can use the backend with the lock released. The table
// does not own the backend.
WindowBackend* CurrentBackend() {
  std::lock_guard<std::mutex> lock(T().mu);
  return T().backend;
}

// Removes a window from the table once its last message went; no messages are sent here.
void RemoveRecord(const std::shared_ptr<WindowRecord>& rec) {
  Tables& t = T();
  WindowBackend* backend = nullptr;
  {
    std::lock_guard<std::mutex> lock(t.mu);
    // A second call for the same record stops here, so the class's window count drops once and the
    // native part is torn down once.
    if (rec->destroyed) return;
    rec->destroyed = true;
    t.windows.erase(rec->hwnd);
    if (rec->parent) {
      if (auto p = FindWindowLocked(rec->parent)) {
        auto& ch = p->children;
        ch.erase(std::remove(ch.begin(), ch.end(), rec->hwnd), ch.end());
      }
    }
    // Children still in the list stay in the table but lose their parent, so none of them points
    // at a handle that is gone. After DestroyTree the list is normally empty, since each child
    // removed itself from it.
    for (HWND c : rec->children)
      if (auto cr = FindWindowLocked(c)) cr->parent = nullptr;
    rec->children.clear();
    // UnregisterClassW refuses a class while this count is above zero, so each record entered in
    // the table must give its count back here.
    if (rec->cls) rec->cls->window_count--;
    // Drops the entries only; the handles stored as property data are not closed and remain the
    // business of whoever set them.
    rec->props.clear();
    // Only a record that has a native part needs the backend, and the call itself has to wait
    // until the lock is released.
    backend = rec->native ? t.backend : nullptr;
  }
  PurgeWindow(rec->thread_id, rec->hwnd);
  if (backend) backend->DestroyNative(*rec);
  rec->native.reset();
}

// WM_DESTROY goes to a window before its children, WM_NCDESTROY after them.
void DestroyTree(const std::shared_ptr<WindowRecord>& rec) {
  {
    std::lock_guard<std::mutex> lock(T().mu);
    // A procedure may call DestroyWindow on its own window while handling WM_DESTROY. The flag,
    // set before the first message goes out, turns that nested call into a no-op instead of an
    // endless recursion.
    if (rec->destroying) return;
    rec->destroying = true;
  }
  SendMessageW(rec->hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    // The children are read after WM_DESTROY because its handler may have added or destroyed some.
    // Working on a copy matters too: each destroyed child erases itself from the parent's list.
    std::lock_guard<std::mutex> lock(T().mu);
    children = rec->children;
  }
  for (HWND c : children)
    if (auto cr = FindWindow(c)) DestroyTree(cr);
  SendMessageW(rec->hwnd, WM_NCDESTROY, 0, 0);
  velm::ImeForgetWindow(rec->hwnd);
  // The record leaves the table last, so the handle can still be looked up while WM_DESTROY and
  // WM_NCDESTROY are handled.
  RemoveRecord(rec);
}

}  // namespace

// Lends the same mutex to code outside this file, which must hold it around FindWindowLocked and
// follow the same rule against calling procedures under it.
std::mutex& TableLock() { return T().mu; }

// Needs the table lock held. A null or unknown handle gives null, without setting the last error;
// callers choose the error themselves.
std::shared_ptr<WindowRecord> FindWindowLocked(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& w = T().windows;
  auto it = w.find(hwnd);
  return it == w.end() ? nullptr : it->second;
}

// The returned pointer keeps the record's memory alive, but not the window: once the lock is
// released another call may remove it from the table. Code that runs a procedure in between has to
// check again with IsWindow or the destroyed flag.
std::shared_ptr<WindowRecord> FindWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(T().mu);
  return FindWindowLocked(hwnd);
}

// Returns a snapshot in no particular order, with thread id 0 meaning the windows of every thread.
// Handles in it may be gone by the time they are used.
std::vector<HWND> WindowsOfThread(DWORD thread_id) {
  std::lock_guard<std::mutex> lock(T().mu);
  std::vector<HWND> out;
  for (auto& [h, r] : T().windows)
    if (thread_id == 0 || r->thread_id == thread_id) out.push_back(h);
  return out;
}

// Drops records without sending WM_DESTROY or WM_NCDESTROY, unlike DestroyWindow. Each handle is
// looked up again because the list is only a snapshot. Passing 0 would remove the windows of all
// threads.
void RemoveWindowsOfThread(DWORD tid) {
  for (HWND h : WindowsOfThread(tid))
    if (auto r = FindWindow(h)) RemoveRecord(r);
}

// Stores a plain pointer, so the backend must outlive its use here. Windows already created are
// not handed to a newly set backend; null leaves later windows without a native part.
void SetWindowBackend(WindowBackend* backend) {
  std::lock_guard<std::mutex> lock(T().mu);
  T().backend = backend;
}

// Runs the procedure directly on the calling thread, past the message queue. The procedure is read
// anew for each call, so a subclass set through GWLP_WNDPROC during one message receives the next
// one.
LRESULT CallProc(const std::shared_ptr<WindowRecord>& rec, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> lock(T().mu);
    proc = rec->proc;
  }
  if (!proc) return DefWindowProcW(rec->hwnd, msg, wp, lp);
  return proc(rec->hwnd, msg, wp, lp);
}

// Asks the procedure through WM_NCCALCSIZE and compares rectangles. With a whole of {0, 0, 800,
// 600}, a client top moved to 30 means framed; a rectangle left untouched means the window has no
// desktop frame.
void DecideDesktopFrame(HWND hwnd) {
  auto rec = FindWindow(hwnd);
  if (!rec || !IsTopLevel(*rec)) return;
  // The window procedure says how much of the rectangle is client area: a frame it keeps is the
  // desktop's to draw; a window that keeps the whole rectangle draws its own (and has none).
  RECT whole;
  WindowBackend* backend;
  {
    std::lock_guard<std::mutex> lock(T().mu);
    whole = rec->rect;
    // A provisional answer from the style, in place while the procedure handles the question
    // below. WS_CAPTION consists of two bits, so both must be compared; a nonzero test would also
    // accept a window with just a border.
    rec->desktop_frame = (rec->style & WS_CAPTION) == WS_CAPTION;
    backend = T().backend;
  }
  RECT client = whole;
  CallProc(rec, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
  // The procedure may have destroyed the window while answering, in which case the backend must
  // not be told about it.
  if (!IsWindow(hwnd)) return;
  const bool framed = client.left != whole.left || client.top != whole.top || client.right != whole.right ||
                      client.bottom != whole.bottom;
  {
    std::lock_guard<std::mutex> lock(T().mu);
    rec->desktop_frame = framed;
  }
  if (backend) backend->FrameDecided(hwnd, framed);
}

}  // namespace win::internal

using namespace win::internal;

extern "C" {

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  // The extra sizes are checked for sign and bound before they are cast to size_t, where a
  // negative value would become a huge allocation. A name packed as an atom is refused because a
  // new class needs a real string.
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpfnWndProc || !wc->lpszClassName ||
      IS_INTRESOURCE(wc->lpszClassName) || !wc->lpszClassName[0] || wc->cbClsExtra < 0 || wc->cbWndExtra < 0 ||
      wc->cbClsExtra > 40000 || wc->cbWndExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Tables& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  std::u16string key = Fold(View(wc->lpszClassName));
  if (t.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // Atoms run from 0xC000 to 0xFFFE. Stopping here keeps the 16-bit counter from wrapping to 0,
  // which is the failure value. Atoms of unregistered classes are not reused.
  if (t.next_atom == 0xFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  cls->atom = t.next_atom++;
  cls->name = std::u16string(View(wc->lpszClassName));
  cls->style = wc->style;
  cls->proc = wc->lpfnWndProc;
  cls->cls_extra = wc->cbClsExtra;
  cls->wnd_extra = wc->cbWndExtra;
  cls->instance = wc->hInstance;
  cls->icon = wc->hIcon;
  cls->icon_small = wc->hIconSm;
  cls->cursor = wc->hCursor;
  cls->background = wc->hbrBackground;
  cls->extra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
  // Both maps share one object, so a class found by name and one found by atom are the same. They
  // must be filled and erased together.
  t.classes[key] = cls;
  t.class_atoms[cls->atom] = cls;
  return cls->atom;
}

// Widens the older structure and leaves all validation to RegisterClassExW. The small icon, which
// this structure cannot carry, stays null.
ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXW ex{};
  ex.cbSize = sizeof(ex);
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszMenuName = wc->lpszMenuName;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExW(&ex);
}

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The converted name has to live only until RegisterClassW returns, because the class keeps its
  // own copy.
  std::u16string name = base::UTF8ToUTF16(wc->lpszClassName);
  WNDCLASSW w{};
  w.style = wc->style;
  w.lpfnWndProc = wc->lpfnWndProc;
  w.cbClsExtra = wc->cbClsExtra;
  w.cbWndExtra = wc->cbWndExtra;
  w.hInstance = wc->hInstance;
  w.hIcon = wc->hIcon;
  w.hCursor = wc->hCursor;
  w.hbrBackground = wc->hbrBackground;
  w.lpszClassName = name.c_str();
  ATOM atom = RegisterClassW(&w);
  if (atom) {
    std::lock_guard<std::mutex> lock(T().mu);
    // Marks the class so that CreateWindowExW passes its procedure a CREATESTRUCTA. The class is
    // looked up again by atom since the lock was released after registration.
    if (auto it = T().class_atoms.find(atom); it != T().class_atoms.end()) it->second->narrow = true;
  }
  return atom;
}

BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) {
  Tables& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  auto cls = FindClassLocked(class_name);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (cls->window_count > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  // The key comes from the stored name, not from the argument, which may have been an atom. The
  // local shared pointer keeps the class alive across both erasures.
  t.classes.erase(Fold(cls->name));
  t.class_atoms.erase(cls->atom);
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR class_name, LPWNDCLASSEXW wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(T().mu);
  auto cls = FindClassLocked(class_name);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  wc->style = cls->style;
  wc->lpfnWndProc = cls->proc;
  wc->cbClsExtra = cls->cls_extra;
  wc->cbWndExtra = cls->wnd_extra;
  wc->hInstance = cls->instance;
  wc->hIcon = cls->icon;
  wc->hIconSm = cls->icon_small;
  wc->hCursor = cls->cursor;
  wc->hbrBackground = cls->background;
  wc->lpszMenuName = nullptr;
  // Hands back the caller's own pointer, string or atom, so no pointer into the table escapes the
  // lock.
  wc->lpszClassName = class_name;
  // The atom doubles as the TRUE result: atoms start at 0xC000, so it is never zero.
  return cls->atom;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int max_count) {
  std::lock_guard<std::mutex> lock(T().mu);
  auto rec = FindWindowLocked(hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!buffer || max_count <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const std::u16string& name = rec->cls->name;
  // Leaves room for the terminator and cuts a longer name: u"Button" with a max_count of 4 yields
  // u"But" and returns 3.
  int n = std::min<int>(static_cast<int>(name.size()), max_count - 1);
  std::copy_n(name.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

// The same name, whatever its ASCII case, gives the same id for the life of the process, since
// entries are never removed. That lets separate parts of a program agree on a message by name
// alone.
UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || IS_INTRESOURCE(name) || !name[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Tables& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  std::u16string key = Fold(View(name));
  auto it = t.messages.find(key);
  if (it != t.messages.end()) return it->second;
  // The counter is wider than 16 bits, so it can pass 0xFFFF and be caught here; 0xFFFF itself is
  // still handed out, unlike for class atoms.
  if (t.next_message > 0xFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  UINT id = t.next_message++;
  t.messages[key] = id;
  return id;
}

// An empty string passes this check but is refused by RegisterWindowMessageW, with the same error.
UINT RegisterWindowMessageA(LPCSTR name) {
  if (!name || IS_INTRESOURCE(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string w = base::UTF8ToUTF16(name);
  return RegisterWindowMessageW(w.c_str());
}

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  Tables& t = T();
  auto rec = std::make_shared<WindowRecord>();
  CurrentQueue();  // the window's messages go to this thread's queue
  WindowBackend* backend = nullptr;
  {
    std::lock_guard<std::mutex> lock(t.mu);
    auto cls = FindClassLocked(class_name);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    bool message_only = parent == HWND_MESSAGE;
    HWND real_parent = nullptr;
    HWND owner = nullptr;
    if (message_only) {
      // Children of the message root: no parent that GetParent reports.
    } else if (style & WS_CHILD) {
      if (!parent) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
      }
      if (!FindWindowLocked(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      real_parent = parent;
    } else if (parent) {
      auto p = FindWindowLocked(parent);
      if (!p) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      // The owner of a top-level window is always a top-level window.
      while (p && (p->style & WS_CHILD) && p->parent) p = FindWindowLocked(p->parent);
      // The loop climbs from a child to the window at its root: for a button inside a panel inside
      // a frame, the frame becomes the owner.
      owner = p ? p->hwnd : nullptr;
    }
    t.next_handle += 4;
    // Handles rise in steps of 4, the first being 0x10004, and are not reused after destruction,
    // so a stale handle finds nothing instead of a newer window.
    rec->hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10000 + t.next_handle));
    rec->thread_id = base::PlatformThread::CurrentId();
    rec->cls = cls;
    // The procedure is copied into the record, so replacing it on one window later leaves the
    // class and its other windows alone.
    rec->proc = cls->proc;
    rec->style = style;
    rec->ex_style = ex_style;
    rec->parent = real_parent;
    rec->owner = owner;
    rec->message_only = message_only;
    rec->id = reinterpret_cast<UINT_PTR>(menu);
    rec->instance = instance;
    rec->extra.assign(static_cast<size_t>(cls->wnd_extra), 0);
    int l = x == CW_USEDEFAULT ? 0 : x;
    // A default x makes y default as well, and a default width does the same to the height. So x =
    // CW_USEDEFAULT with y = 50 gives 0, 0, while a width of 300 with a default height gives 300
    // by 0. Negative sizes become 0.
    int tp = (x == CW_USEDEFAULT || y == CW_USEDEFAULT) ? 0 : y;
    int w = width == CW_USEDEFAULT ? 0 : std::max(0, width);
    int h = (width == CW_USEDEFAULT || height == CW_USEDEFAULT) ? 0 : std::max(0, height);
    rec->rect = RECT{l, tp, l + w, tp + h};
    rec->client_rect = ClientRectFor(style, w, h);
    cls->window_count++;
    t.windows[rec->hwnd] = rec;
    if (real_parent) {
      auto p = FindWindowLocked(real_parent);
      // New children go to the front, so the list runs from newest to oldest. The parent is known
      // to exist, as it was found above under this same lock.
      p->children.insert(p->children.begin(), rec->hwnd);
    }
    if (IsTopLevel(*rec)) backend = t.backend;
  }

  CREATESTRUCTW cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  // The procedure sees the resolved position and size, not CW_USEDEFAULT, but the parent argument
  // just as the caller passed it.
  cs.cx = rec->rect.right - rec->rect.left;
  cs.cy = rec->rect.bottom - rec->rect.top;
  cs.x = rec->rect.left;
  cs.y = rec->rect.top;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = window_name;
  cs.lpszClass = class_name;
  cs.dwExStyle = ex_style;

  if (backend && !backend->CreateNative(*rec, cs)) {
    // Saved first because the cleanup may change the last error. The procedure has received no
    // message yet, so none is sent to announce the end.
    const DWORD error = GetLastError();  // the backend's reason
    RemoveRecord(rec);
    SetLastError(error);
    return nullptr;
  }
  HWND hwnd = rec->hwnd;
  // A narrow class gets its creation record with UTF-8 names, as its procedure expects.
  CREATESTRUCTA csa{};
  // Declared outside the branch because the narrow record points into them, and it is used for
  // both WM_NCCREATE and WM_CREATE.
  std::string name_a, class_a;
  LPARAM create_arg = reinterpret_cast<LPARAM>(&cs);
  if (rec->cls->narrow) {
    csa.lpCreateParams = cs.lpCreateParams;
    csa.hInstance = cs.hInstance;
    csa.hMenu = cs.hMenu;
    csa.hwndParent = cs.hwndParent;
    csa.cy = cs.cy;
    csa.cx = cs.cx;
    csa.y = cs.y;
    csa.x = cs.x;
    csa.style = cs.style;
    csa.dwExStyle = cs.dwExStyle;
    if (window_name && !IS_INTRESOURCE(window_name)) {
      name_a = base::UTF16ToUTF8(window_name);
      csa.lpszName = name_a.c_str();
    } else {
      csa.lpszName = reinterpret_cast<LPCSTR>(window_name);
    }
    if (class_name && !IS_INTRESOURCE(class_name)) {
      class_a = base::UTF16ToUTF8(class_name);
      csa.lpszClass = class_a.c_str();
    } else {
      csa.lpszClass = reinterpret_cast<LPCSTR>(class_name);
    }
    create_arg = reinterpret_cast<LPARAM>(&csa);
  }
  // A zero result refuses the window. It then gets WM_NCDESTROY but no WM_DESTROY, matching the
  // half of creation that it saw.
  if (!CallProc(rec, WM_NCCREATE, 0, create_arg)) {
    CallProc(rec, WM_NCDESTROY, 0, 0);
    RemoveRecord(rec);
    return nullptr;
  }
  if (IsTopLevel(*rec)) {
    // Done between the two creation messages, so the frame is settled before WM_CREATE. The
    // question runs the procedure, hence the check that the window survived it.
    win::internal::DecideDesktopFrame(hwnd);
    if (!IsWindow(hwnd)) return nullptr;
  }
  // At this point the window is complete enough for the full path, so a refusal with -1 goes
  // through DestroyWindow and both destruction messages.
  if (CallProc(rec, WM_CREATE, 0, create_arg) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;  // destroyed while being created
  if (WindowBackend* b = CurrentBackend()) b->AfterCreate(hwnd);
  if (!IsWindow(hwnd)) return nullptr;
  return hwnd;
}

HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // These strings back the pointers passed on, so they must live until CreateWindowExW returns.
  // Atoms and null pointers skip conversion and pass through unchanged.
  std::u16string cls, name;
  LPCWSTR cls_arg = reinterpret_cast<LPCWSTR>(class_name);
  LPCWSTR name_arg = reinterpret_cast<LPCWSTR>(window_name);
  if (class_name && !IS_INTRESOURCE(class_name)) {
    cls = base::UTF8ToUTF16(class_name);
    cls_arg = cls.c_str();
  }
  if (window_name && !IS_INTRESOURCE(window_name)) {
    name = base::UTF8ToUTF16(window_name);
    name_arg = name.c_str();
  }
  return CreateWindowExW(ex_style, cls_arg, name_arg, style, x, y, width, height, parent, menu, instance, param);
}

BOOL DestroyWindow(HWND hwnd) {
  auto rec = FindWindow(hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A window may be destroyed only by the thread that created it, so its destruction messages run
  // on the thread that owns it.
  if (rec->thread_id != base::PlatformThread::CurrentId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Windows it owns go first.
  std::vector<HWND> owned;
  {
    std::lock_guard<std::mutex> lock(T().mu);
    for (auto& [h, r] : T().windows)
      if (r->owner == hwnd && !r->destroying) owned.push_back(h);
  }
  // Each owned window is looked up again, since destroying one may have taken others with it.
  // Those of other threads are passed over, as DestroyWindow would refuse them. The recursion also
  // covers windows that the owned ones own.
  for (HWND h : owned)
    if (auto r = FindWindow(h); r && r->thread_id == rec->thread_id) DestroyWindow(h);
  DestroyTree(rec);
  return TRUE;
}

// Stays true while the destruction messages are being handled, because the record is removed only
// after them.
BOOL IsWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(T().mu);
  auto rec = FindWindowLocked(hwnd);
  return rec && !rec->destroyed ? TRUE : FALSE;
}

HWND GetParent(HWND hwnd) {
  std::lock_guard<std::mutex> lock(T().mu);
  auto rec = FindWindowLocked(hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // WS_CHILD is tested first and yields the parent; a popup yields its owner. A plain overlapped
  // window gives null even if it has an owner, which GWLP_HWNDPARENT still reports.
  if (rec->style & WS_CHILD) return rec->parent;
  if (rec->style & WS_POPUP) return rec->owner;
  return nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD process_id) {
  std::lock_guard<std::mutex> lock(T().mu);
  auto rec = FindWindowLocked(hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The table holds only windows made in this process, so its own id is the answer for each of
  // them.
  if (process_id) *process_id = static_cast<DWORD>(getpid());
  return rec->thread_id;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  std::lock_guard<std::mutex> lock(T().mu);
  auto rec = FindWindowLocked(hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (index >= 0) {
    // The whole value must fit: with 16 extra bytes and an 8-byte LONG_PTR, index 8 is the last
    // valid one. The memcpy below allows offsets that are not aligned.
    if (static_cast<size_t>(index) + sizeof(LONG_PTR) > rec->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG_PTR v;
    std::memcpy(&v, rec->extra.data() + index, sizeof(v));
    return v;
  }
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(rec->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(rec->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>((rec->style & WS_CHILD) ? rec->parent : rec->owner);
    case GWLP_ID: return static_cast<LONG_PTR>(rec->id);
    // The cast through LONG extends the sign, so a style with WS_POPUP (0x80000000) comes back as
    // a negative value, as it does from GetWindowLongW.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(rec->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(rec->ex_style));
    case GWLP_USERDATA: return rec->user_data;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  auto rec = FindWindow(hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  SetLastError(0);  // a previous value of 0 is then told apart from a failure
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    STYLESTRUCT ss{};
    {
      std::lock_guard<std::mutex> lock(T().mu);
      ss.styleOld = index == GWL_STYLE ? rec->style : rec->ex_style;
    }
    ss.styleNew = static_cast<DWORD>(value);
    // The procedure gets a pointer to the structure and may alter styleNew, and whatever it leaves
    // there is what gets stored. The lock is released around the message because the handler may
    // call back in.
    SendMessageW(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    {
      std::lock_guard<std::mutex> lock(T().mu);
      // The handler of WM_STYLECHANGING may have destroyed the window; the record's memory is
      // still valid, but the change no longer matters.
      if (rec->destroyed) return 0;
      (index == GWL_STYLE ? rec->style : rec->ex_style) = ss.styleNew;
    }
    SendMessageW(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    return static_cast<LONG_PTR>(static_cast<LONG>(ss.styleOld));
  }
  std::lock_guard<std::mutex> lock(T().mu);
  LONG_PTR old = 0;
  if (index >= 0) {
    if (static_cast<size_t>(index) + sizeof(LONG_PTR) > rec->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    std::memcpy(&old, rec->extra.data() + index, sizeof(old));
    std::memcpy(rec->extra.data() + index, &value, sizeof(value));
    return old;
  }
  switch (index) {
    case GWLP_WNDPROC:
      // A null procedure is refused here as it is at registration, and the old one is returned so
      // that a subclass can chain to it through CallWindowProcW.
      if (!value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      old = reinterpret_cast<LONG_PTR>(rec->proc);
      rec->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(rec->instance);
      rec->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT: {
      // Changes the owner of a top-level window; children keep their parent.
      HWND h = reinterpret_cast<HWND>(value);
      if (rec->style & WS_CHILD) return reinterpret_cast<LONG_PTR>(rec->parent);
      if (h && !FindWindowLocked(h)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
      old = reinterpret_cast<LONG_PTR>(rec->owner);
      rec->owner = h;
      return old;
    }
    case GWLP_ID:
      old = static_cast<LONG_PTR>(rec->id);
      rec->id = static_cast<UINT_PTR>(value);
      return old;
    case GWLP_USERDATA:
      old = rec->user_data;
      rec->user_data = value;
      return old;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG GetWindowLongW(HWND hwnd, int index) {
  if (index >= 0) {
    std::lock_guard<std::mutex> lock(T().mu);
    auto rec = FindWindowLocked(hwnd);
    if (!rec) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // Four bytes are read here, not a whole LONG_PTR, so with 8 extra bytes index 4 is valid,
    // though GetWindowLongPtrW would refuse it.
    if (static_cast<size_t>(index) + sizeof(LONG) > rec->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG v;
    std::memcpy(&v, rec->extra.data() + index, sizeof(v));
    return v;
  }
  // Pointers do not fit in 32 bits.
  if (index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  // Styles fit in 32 bits; a window id or user data keeps only its low 32 bits on this path.
  return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  if (index >= 0) {
    std::lock_guard<std::mutex> lock(T().mu);
    auto rec = FindWindowLocked(hwnd);
    if (!rec) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // Cleared before the range check, so that a returned 0 with no error set means the old value
    // really was 0.
    SetLastError(0);
    if (static_cast<size_t>(index) + sizeof(LONG) > rec->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG old;
    std::memcpy(&old, rec->extra.data() + index, sizeof(old));
    std::memcpy(rec->extra.data() + index, &value, sizeof(value));
    return old;
  }
  if (index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

LONG GetWindowLongA(HWND hwnd, int index) { return GetWindowLongW(hwnd, index); }
LONG SetWindowLongA(HWND hwnd, int index, LONG value) { return SetWindowLongW(hwnd, index, value); }

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
  std::lock_guard<std::mutex> lock(T().mu);
  auto rec = FindWindowLocked(hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!name || (!IS_INTRESOURCE(name) && !name[0])) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Setting a name again replaces its data. Null data is stored as well, but GetPropW then answers
  // the same as for a missing name.
  rec->props[PropKey(name)] = data;
  return TRUE;
}

HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
  std::lock_guard<std::mutex> lock(T().mu);
  auto rec = FindWindowLocked(hwnd);
  if (!rec || !name) return nullptr;
  auto it = rec->props.find(PropKey(name));
  return it == rec->props.end() ? nullptr : it->second;
}

// Gives the stored handle back to the caller, who can then release what it refers to.
HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
  std::lock_guard<std::mutex> lock(T().mu);
  auto rec = FindWindowLocked(hwnd);
  if (!rec || !name) return nullptr;
  auto it = rec->props.find(PropKey(name));
  if (it == rec->props.end()) return nullptr;
  HANDLE h = it->second;
  rec->props.erase(it);
  return h;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The text goes by message so that the window procedure can handle or refuse it; the record's
  // own text changes only if WM_SETTEXT reaches DefWindowProcW.
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_count) {
  if (!buffer || max_count <= 0) return 0;
  // Emptied before anything can fail, so the caller finds a terminated string even for a bad
  // handle or a procedure that writes nothing.
  buffer[0] = 0;
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(max_count), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!proc) return 0;
  return proc(hwnd, msg, wparam, lparam);
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto rec = FindWindow(hwnd);
  if (!rec) return 0;
  // The backend is asked first, then the input method code, and the first to claim the message
  // decides the result. The built-in handling below sees only what both left alone.
  if (WindowBackend* b = CurrentBackend()) {
    LRESULT result = 0;
    if (b->DefProc(hwnd, msg, wparam, lparam, &result)) return result;
  }
  {
    LRESULT result = 0;
    if (velm::ImeDefWindowProc(hwnd, msg, wparam, lparam, &result)) return result;
  }
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        std::lock_guard<std::mutex> lock(T().mu);
        rec->text = std::u16string(View(cs->lpszName));
      }
      return TRUE;
    }
    case WM_SETTEXT: {
      auto* text = reinterpret_cast<LPCWSTR>(lparam);
      std::lock_guard<std::mutex> lock(T().mu);
      rec->text = text ? std::u16string(View(text)) : std::u16string();
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<LPWSTR>(lparam);
      if (!buf || wparam == 0) return 0;
      std::lock_guard<std::mutex> lock(T().mu);
      // Room is kept for the terminator: the text u"Notes" with a wparam of 3 gives u"No" and
      // returns 2. The zero check above keeps this subtraction from wrapping.
      size_t n = std::min<size_t>(rec->text.size(), static_cast<size_t>(wparam) - 1);
      std::copy_n(rec->text.data(), n, buf);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::mutex> lock(T().mu);
      return static_cast<LRESULT>(rec->text.size());
    }
    case WM_CLOSE:
      // The lock is not held here, as it must not be: DestroyWindow takes it itself and sends
      // messages. A procedure that wants to stay open handles WM_CLOSE without passing it on.
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT:
      ClearPaintPending(hwnd);
      return 0;
    default:
      return 0;
  }
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // extern "C"
