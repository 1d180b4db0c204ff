// Input contexts per window and the IME message sequence over the backend's pre-edit and commit events.
#include "win/imm.h"
#include "win/kernel.h"
#include "win/user.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

// Keeps an input context for each window and turns the backend's pre-edit and commit events into
// the IME message sequence a window expects. ImeOnPreedit and ImeOnCommit store the text in the
// window's context, then send start, composition and end messages; the window reads the text back
// through the Imm calls while it handles them. What it leaves to ImeDefWindowProc becomes
// WM_IME_CHAR and then WM_CHAR. Contexts and window entries live in one shared State under one
// lock, which stays held while these messages are sent.
struct Context {
  bool open = true;
  // True from just before WM_IME_STARTCOMPOSITION until just before WM_IME_ENDCOMPOSITION.
  bool composing = false;
  std::u16string comp;
  // In UTF-16 units, kept within 0 and comp.size().
  int cursor = 0;
  // Outlives the composition it came from: it stays readable until the next pre-edit starts or
  // another text is committed.
  std::u16string result;
  COMPOSITIONFORM comp_form = {};
  CANDIDATEFORM cand[4] = {};
  // Tells a slot that was never set from one set to zeros; ImmGetCandidateWindow fails for the
  // former.
  bool cand_set[4] = {};
  DWORD conversion = IME_CMODE_ALPHANUMERIC;
  DWORD sentence = IME_SMODE_NONE;
};

struct WindowEntry {
  HIMC current = nullptr;   // what ImmGetContext answers
  HIMC own = nullptr;       // the window's default context, made on first use
  bool associated = false;  // current was set explicitly (possibly to null)
};

struct State {
  // Recursive because messages are sent with it held: a window procedure on the same thread calls
  // back into the Imm functions, which lock it again.
  std::recursive_mutex mu;
  // Owns the contexts; membership here is what makes a handle valid.
  std::set<Context*> contexts;
  std::map<HWND, WindowEntry> windows;
  velm::ImeBackend* backend = nullptr;
};

State& S() {
  // Never deleted, so calls made while static objects are being destroyed still find it.
  static State* s = new State();
  return *s;
}

// The handle is compared by address and not dereferenced until found, so a stale or made-up one
// gives null rather than a bad read. Callers hold the lock.
Context* Lookup(HIMC h) {
  auto* c = reinterpret_cast<Context*>(h);
  return S().contexts.count(c) ? c : nullptr;
}

HIMC NewContext() {
  auto* c = new Context();
  S().contexts.insert(c);
  return reinterpret_cast<HIMC>(c);
}

// The context the window uses now; makes the default one on first use.
HIMC WindowContext(HWND hwnd) {
  auto& w = S().windows[hwnd];
  if (!w.own) w.own = NewContext();
  // Without an explicit association the window follows its default context, even one just made
  // anew after the old was destroyed. An explicit null stays null.
  if (!w.associated) w.current = w.own;
  if (w.current && !Lookup(w.current)) w.current = nullptr;  // destroyed meanwhile
  return w.current;
}

// The windows using a context (for messages about it).
std::vector<HWND> WindowsOf(HIMC h) {
  std::vector<HWND> out;
  for (auto& [hwnd, w] : S().windows)
    if ((w.associated ? w.current : w.own) == h) out.push_back(hwnd);
  return out;
}

void Notify(HIMC h, WPARAM what, LPARAM detail) {
  for (HWND hwnd : WindowsOf(h))
    if (IsWindow(hwnd)) SendMessageW(hwnd, WM_IME_NOTIFY, what, detail);
}

// The Imm convention for strings: a zero length asks for the size, otherwise up to `len` bytes are
// copied without a terminator. For 6 bytes of text, len 0 returns 6 and len 4 copies and returns
// 4.
LONG CopyOut(const void* data, size_t bytes, LPVOID buf, DWORD len) {
  if (!len) return static_cast<LONG>(bytes);
  if (!buf) return IMM_ERROR_GENERAL;
  size_t n = std::min<size_t>(bytes, len);
  std::memcpy(buf, data, n);
  return static_cast<LONG>(n);
}

void EndComposition(HWND hwnd, Context* c) {
  // The state is cleared before the message, so a handler that asks sees no composition. `result`
  // is left alone for late readers.
  c->composing = false;
  c->comp.clear();
  c->cursor = 0;
  SendMessageW(hwnd, WM_IME_ENDCOMPOSITION, 0, 0);
}

}  // namespace

extern "C" {

HIMC ImmGetContext(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  return WindowContext(hwnd);
}

BOOL ImmReleaseContext(HWND, HIMC) { return TRUE; }

HIMC ImmCreateContext() {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  return NewContext();
}

BOOL ImmDestroyContext(HIMC h) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Context* c = Lookup(h);
  if (!c) return FALSE;
  S().contexts.erase(c);
  // Every reference must go before the delete: a later context could get the same address, and an
  // old handle would then pass Lookup as the new one. A window explicitly associated with this
  // context is left with none, not with its default.
  for (auto& [hwnd, w] : S().windows) {
    if (w.own == h) w.own = nullptr;
    if (w.current == h) w.current = nullptr;
  }
  delete c;
  return TRUE;
}

HIMC ImmAssociateContext(HWND hwnd, HIMC h) {
  if (!hwnd || !IsWindow(hwnd)) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  if (h && !Lookup(h)) return nullptr;
  // Asked before the entry changes, so the caller gets the context really in use, which may be a
  // default made just now.
  HIMC previous = WindowContext(hwnd);
  auto& w = S().windows[hwnd];
  w.current = h;
  w.associated = true;
  // A null context turns text input off for the window, as a closed one does.
  if (S().backend) S().backend->EnableTextInput(hwnd, h && Lookup(h)->open);
  return previous;
}

BOOL ImmAssociateContextEx(HWND hwnd, HIMC h, DWORD flags) {
  if (!hwnd || !IsWindow(hwnd)) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  if (flags & IACE_DEFAULT) {
    auto& w = S().windows[hwnd];
    // Dropping the flag is enough: WindowContext then makes `own` current again.
    w.associated = false;
    HIMC now = WindowContext(hwnd);
    if (S().backend) S().backend->EnableTextInput(hwnd, now && Lookup(now)->open);
    return TRUE;
  }
  if (h && !Lookup(h)) return FALSE;
  // The return value is not a success sign, since null also means the window had no context
  // before; the handle and window were checked above.
  ImmAssociateContext(hwnd, h);
  return TRUE;
}

LONG ImmGetCompositionStringW(HIMC h, DWORD index, LPVOID buf, DWORD len) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Context* c = Lookup(h);
  if (!c) return IMM_ERROR_GENERAL;
  switch (index) {
    case GCS_COMPSTR:
      return CopyOut(c->comp.data(), c->comp.size() * sizeof(WCHAR), buf, len);
    case GCS_RESULTSTR:
      return CopyOut(c->result.data(), c->result.size() * sizeof(WCHAR), buf, len);
    case GCS_CURSORPOS:
      // The position is the return value itself; the buffer plays no part.
      return c->cursor;
    case GCS_COMPATTR: {
      // One attribute byte for each UTF-16 unit, all marked as unconverted input.
      std::string attrs(c->comp.size(), static_cast<char>(ATTR_INPUT));
      return CopyOut(attrs.data(), attrs.size(), buf, len);
    }
    case GCS_DELTASTART:
      return 0;
    default:
      return IMM_ERROR_NODATA;
  }
}

LONG ImmGetCompositionStringA(HIMC h, DWORD index, LPVOID buf, DWORD len) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Context* c = Lookup(h);
  if (!c) return IMM_ERROR_GENERAL;
  // The ANSI code page is UTF-8: positions and attributes count bytes.
  auto narrow = [](const std::u16string& s) { return velm::Utf16ToUtf8(s); };
  switch (index) {
    case GCS_COMPSTR: {
      std::string s = narrow(c->comp);
      return CopyOut(s.data(), s.size(), buf, len);
    }
    case GCS_RESULTSTR: {
      std::string s = narrow(c->result);
      return CopyOut(s.data(), s.size(), buf, len);
    }
    case GCS_CURSORPOS:
      // Converts only the text before the cursor and counts its bytes: for "éa" with the cursor at
      // 1, the prefix "é" gives 2. The attributes of that text take 3 bytes.
      return static_cast<LONG>(narrow(c->comp.substr(0, static_cast<size_t>(c->cursor))).size());
    case GCS_COMPATTR: {
      std::string attrs(narrow(c->comp).size(), static_cast<char>(ATTR_INPUT));
      return CopyOut(attrs.data(), attrs.size(), buf, len);
    }
    case GCS_DELTASTART:
      return 0;
    default:
      return IMM_ERROR_NODATA;
  }
}

BOOL ImmSetCompositionWindow(HIMC h, LPCOMPOSITIONFORM form) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Context* c = Lookup(h);
  if (!c || !form) return FALSE;
  c->comp_form = *form;
  if (S().backend) {
    // The backend takes a rectangle, so a point becomes one of a single pixel: (10, 20) gives 10,
    // 20, 11, 21.
    RECT r;
    if (form->dwStyle & (CFS_RECT)) r = form->rcArea;
    else r = RECT{form->ptCurrentPos.x, form->ptCurrentPos.y, form->ptCurrentPos.x + 1, form->ptCurrentPos.y + 1};
    for (HWND hwnd : WindowsOf(h)) S().backend->SetInputRect(hwnd, r);
  }
  // Sent after the form is stored, so a handler that reads it back gets the new one.
  Notify(h, IMN_SETCOMPOSITIONWINDOW, 0);
  return TRUE;
}

BOOL ImmGetCompositionWindow(HIMC h, LPCOMPOSITIONFORM form) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Context* c = Lookup(h);
  if (!c || !form) return FALSE;
  *form = c->comp_form;
  return TRUE;
}

BOOL ImmSetCandidateWindow(HIMC h, LPCANDIDATEFORM form) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Context* c = Lookup(h);
  // The index comes from the caller and picks one of the four slots, so it is checked before any
  // use.
  if (!c || !form || form->dwIndex >= 4) return FALSE;
  c->cand[form->dwIndex] = *form;
  c->cand_set[form->dwIndex] = true;
  if (S().backend) {
    // Candidates go below the excluded area, or at the given point.
    RECT r = form->dwStyle == CFS_EXCLUDE
                 ? form->rcArea
                 : RECT{form->ptCurrentPos.x, form->ptCurrentPos.y, form->ptCurrentPos.x + 1, form->ptCurrentPos.y + 1};
    for (HWND hwnd : WindowsOf(h)) S().backend->SetInputRect(hwnd, r);
  }
  // The detail is a bit mask of the lists concerned: index 2 gives 4.
  Notify(h, IMN_SETCANDIDATEPOS, static_cast<LPARAM>(1u << form->dwIndex));
  return TRUE;
}

BOOL ImmGetCandidateWindow(HIMC h, DWORD index, LPCANDIDATEFORM form) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Context* c = Lookup(h);
  if (!c || !form || index >= 4 || !c->cand_set[index]) return FALSE;
  *form = c->cand[index];
  return TRUE;
}

// The desktop's input method picks its own font; the request is accepted and has no effect.
BOOL ImmSetCompositionFontA(HIMC h, struct tagLOGFONTA* lf) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  return Lookup(h) && lf ? TRUE : FALSE;
}
BOOL ImmSetCompositionFontW(HIMC h, struct tagLOGFONTW* lf) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  return Lookup(h) && lf ? TRUE : FALSE;
}

BOOL ImmNotifyIME(HIMC h, DWORD action, DWORD index, DWORD) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Context* c = Lookup(h);
  if (!c || action != NI_COMPOSITIONSTR) return FALSE;
  if (index != CPS_COMPLETE && index != CPS_CANCEL) return FALSE;
  // Nothing to finish counts as success, and no messages go out.
  if (!c->composing) return TRUE;
  // Fixed once, so the windows that get the composition message also get the end, whatever their
  // handlers change in between.
  std::vector<HWND> windows = WindowsOf(h);
  // Completing an empty composition takes the cancel path, which also keeps `result[0]` below to a
  // text that has a first unit.
  if (index == CPS_COMPLETE && !c->comp.empty()) {
    c->result = c->comp;
    c->comp.clear();
    c->cursor = 0;
    for (HWND hwnd : windows) SendMessageW(hwnd, WM_IME_COMPOSITION, c->result[0], GCS_RESULTSTR);
  } else {
    c->comp.clear();
    c->cursor = 0;
    // No flags means the composition string is gone and no result came of it.
    for (HWND hwnd : windows) SendMessageW(hwnd, WM_IME_COMPOSITION, 0, 0);
  }
  for (HWND hwnd : windows) {
    EndComposition(hwnd, c);
    if (S().backend) S().backend->ResetComposition(hwnd);
  }
  // Needed when no window uses the context: the loop above then never ran, and the flag would stay
  // set.
  c->composing = false;
  return TRUE;
}

BOOL ImmGetOpenStatus(HIMC h) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Context* c = Lookup(h);
  return c && c->open;
}

BOOL ImmSetOpenStatus(HIMC h, BOOL open) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Context* c = Lookup(h);
  if (!c) return FALSE;
  bool now = open != FALSE;
  // No change, no notice: the backend and windows hear only of real switches.
  if (c->open == now) return TRUE;
  c->open = now;
  if (S().backend)
    for (HWND hwnd : WindowsOf(h)) S().backend->EnableTextInput(hwnd, now);
  Notify(h, IMN_SETOPENSTATUS, 0);
  return TRUE;
}

BOOL ImmGetConversionStatus(HIMC h, LPDWORD conversion, LPDWORD sentence) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Context* c = Lookup(h);
  if (!c) return FALSE;
  // These are still the initial values, since ImmSetConversionStatus refuses every change.
  if (conversion) *conversion = c->conversion;
  if (sentence) *sentence = c->sentence;
  return TRUE;
}

// Conversion modes belong to the desktop's input method; none can be set from here.
BOOL ImmSetConversionStatus(HIMC, DWORD, DWORD) { return FALSE; }

DWORD ImmGetProperty(HKL, DWORD index) {
  // Composition happens at the caret and the window draws it; nothing else is offered.
  if (index == IGP_PROPERTY) return IME_PROP_AT_CARET | IME_PROP_UNICODE;
  if (index == IGP_SETCOMPSTR) return 0;
  return 0;
}

BOOL ImmIsIME(HKL) { return TRUE; }

// Keys never reach an input method here (it works on the backend's text events), so there is no
// processed key to report.
UINT ImmGetVirtualKey(HWND) { return 0; }

LRESULT ImmEscapeA(HKL, HIMC, UINT, LPVOID) { return 0; }
LRESULT ImmEscapeW(HKL, HIMC, UINT, LPVOID) { return 0; }

}  // extern "C"

namespace velm {

void SetImeBackend(ImeBackend* backend) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  S().backend = backend;
}

void ImeForgetWindow(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  auto it = S().windows.find(hwnd);
  if (it == S().windows.end()) return;
  HIMC own = it->second.own;
  // The entry goes first, as ImmDestroyContext walks the same map. Only the default context is
  // destroyed; one the program created and associated stays the program's to destroy.
  S().windows.erase(it);
  if (own) ImmDestroyContext(own);
}

// Returns false when the window cannot take the text (it is gone, or its context is missing or
// closed), and true once the event is dealt with, even if there was nothing to do.
bool ImeOnPreedit(HWND hwnd, const std::u16string& text, int cursor) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  if (!hwnd || !IsWindow(hwnd)) return false;
  HIMC h = WindowContext(hwnd);
  Context* c = Lookup(h);
  if (!c || !c->open) return false;
  // An empty pre-edit ends a running composition without a result.
  if (text.empty()) {
    if (c->composing) {
      c->comp.clear();
      c->cursor = 0;
      SendMessageW(hwnd, WM_IME_COMPOSITION, 0, 0);
      EndComposition(hwnd, c);
    }
    return true;
  }
  if (!c->composing) {
    c->composing = true;
    // Keeps the last commit from being read as this composition's result.
    c->result.clear();
    SendMessageW(hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
  }
  c->comp = text;
  // The backend's cursor may lie outside the text: for 3 units, 5 becomes 3 and -1 becomes 0.
  c->cursor = std::max(0, std::min(cursor, static_cast<int>(text.size())));
  SendMessageW(hwnd, WM_IME_COMPOSITION, text.back(), GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS);
  return true;
}

bool ImeOnCommit(HWND hwnd, const std::u16string& text) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  if (!hwnd || !IsWindow(hwnd)) return false;
  HIMC h = WindowContext(hwnd);
  Context* c = Lookup(h);
  if (!c || !c->open) return false;
  if (text.empty()) return true;
  // A commit may come with no pre-edit before it; the start is sent all the same, so the window
  // sees a complete sequence. Committing "ab" alone gives start, composition with the result flag,
  // end.
  if (!c->composing) {
    c->composing = true;
    SendMessageW(hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
  }
  c->comp.clear();
  c->cursor = 0;
  c->result = text;
  SendMessageW(hwnd, WM_IME_COMPOSITION, text[0], GCS_RESULTSTR);
  EndComposition(hwnd, c);
  return true;
}

bool ImeIsComposing(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  // Looks the window up without WindowContext, so that merely asking makes no entry or context.
  auto it = S().windows.find(hwnd);
  if (it == S().windows.end()) return false;
  Context* c = Lookup(it->second.associated ? it->second.current : it->second.own);
  return c && c->composing;
}

bool ImeDefWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  switch (msg) {
    case WM_IME_COMPOSITION:
      if (lparam & GCS_RESULTSTR) {
        // Copied, because a handler of the characters sent below may start or commit another text
        // and change `result` during the loop.
        std::u16string text;
        {
          std::lock_guard<std::recursive_mutex> lock(S().mu);
          if (Context* c = Lookup(WindowContext(hwnd))) text = c->result;
        }
        // One message for each UTF-16 unit, so a character outside the basic plane arrives as two,
        // its surrogates in order. The 1 is the repeat count.
        for (char16_t unit : text) SendMessageW(hwnd, WM_IME_CHAR, unit, 1);
      }
      *result = 0;
      return true;
    case WM_IME_CHAR:
      SendMessageW(hwnd, WM_CHAR, wparam, lparam);
      *result = 0;
      return true;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_NOTIFY:
    case WM_IME_SETCONTEXT:
    case WM_IME_CONTROL:
    case WM_IME_COMPOSITIONFULL:
    case WM_IME_SELECT:
    case WM_IME_REQUEST:
      *result = 0;
      return true;
    default:
      // `*result` is left unset; the message is the caller's to handle.
      return false;
  }
}

}  // namespace velm
