/*
 * Answers the text widgets' engine calls from a plain string, a selection and a scroll offset, so
 * tests run without the real library. While a ScopedFakeEngine lives, the library's creation
 * export points at a function here, so it must exist before the widgets that need an engine.
 * Messages are logged first and then handled in one switch. Edits made by message go through
 * Replace, which tells the host about range, view and caret before the message returns. Engines
 * enter themselves in a shared list, through which a test finds the one belonging to a host.
 */
#include "gui/text/fake_engine.h"

#include <algorithm>

#include "gui/text/text_host.h"

namespace velm::testing {

namespace {

// File-wide because the creation export is a plain function pointer and has no object to carry
// this state.
bool g_fail = false;
int g_created = 0;

// Stands in for the library's creation function. The output is cleared before the failure exits,
// so a caller never keeps a stale pointer, and only successful creations are counted.
HRESULT FakeVelmQuor(IUnknown*, IVelmQuor* host, IUnknown** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (g_fail || !host) return E_FAIL;
  // The reference count starts at 1, and that reference belongs to the caller.
  auto* engine = new FakeTextServices(host);
  ++g_created;
  *out = engine;
  return S_OK;
}

// Testing for a carriage return is enough for edited text, because Replace turns the other line
// endings into it.
bool IsBreak(char16_t c) { return c == u'\r'; }

}  // namespace

FakeTextServices::FakeTextServices(IVelmQuor* host) : host_(host) { ScopedFakeEngine::Engines().push_back(this); }

FakeTextServices::~FakeTextServices() {
  auto& all = ScopedFakeEngine::Engines();
  // Without this the list would hold a dangling pointer, which a later lookup by host would read.
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

int FakeTextServices::Count(UINT msg) const {
  return static_cast<int>(std::count_if(messages_.begin(), messages_.end(), [msg](const FakeMessage& m) { return m.msg == msg; }));
}

int FakeTextServices::CountKey(UINT msg, WPARAM wp) const {
  return static_cast<int>(std::count_if(messages_.begin(), messages_.end(),
                                        [msg, wp](const FakeMessage& m) { return m.msg == msg && m.wp == wp; }));
}

// Asks the host afresh under a full mask, so the result shows the host's present state rather than
// what it last announced.
DWORD FakeTextServices::ReadPropertyBits() {
  DWORD bits = 0;
  host_->TxGetPropertyBits(0xFFFFFFFFu, &bits);
  return bits;
}

HRESULT FakeTextServices::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IQuorTextServices)) {
    *ppv = static_cast<IQuorTextServices*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG FakeTextServices::AddRef() { return ++refs_; }

ULONG FakeTextServices::Release() {
  // The count is copied first because the member no longer exists after the delete.
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

// Asked anew at each use, so a moved or resized host needs no notice here.
RECT FakeTextServices::Client() {
  RECT rc = {0, 0, 0, 0};
  host_->TxGetClientRect(&rc);
  return rc;
}

// Counts breaks plus one: an empty text has one line, and a text ending in a break has an empty
// last line.
int FakeTextServices::LineCount() const {
  return 1 + static_cast<int>(std::count_if(text_.begin(), text_.end(), IsBreak));
}

int FakeTextServices::LineStart(int line) const {
  int start = 0;
  for (int i = 0; i < line; ++i) {
    const size_t at = text_.find(u'\r', static_cast<size_t>(start));
    if (at == std::u16string::npos) return static_cast<int>(text_.size());
    start = static_cast<int>(at) + 1;
  }
  return start;
}

void FakeTextServices::ReportCaret() {
  const RECT rc = Client();
  int line = 0, col = 0;
  for (int i = 0; i < sel_end_ && i < static_cast<int>(text_.size()); ++i) {
    if (IsBreak(text_[static_cast<size_t>(i)])) {
      ++line;
      col = 0;
    } else {
      ++col;
    }
  }
  host_->TxSetCaretPos(rc.left + col * kCharWidth, rc.top + line * kLineHeight - scroll_pos_);
}

// The single path for edits by message. Line endings are first unified: "a\r\nb" drops the return
// before the line feed and turns the feed into a return, giving "a\rb".
void FakeTextServices::Replace(int start, int end, const std::u16string& in) {
  std::u16string text;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == u'\r' && i + 1 < in.size() && in[i + 1] == u'\n') continue;
    text += in[i] == u'\n' ? u'\r' : in[i];
  }
  const int n = static_cast<int>(text_.size());
  start = std::clamp(start, 0, n);
  // Start is clamped first because it is the lower limit here; the length passed to the erase can
  // then not be negative.
  end = std::clamp(end, start, n);
  text_.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), text);
  // The caret goes behind the inserted text. This must precede the caret report at the end, which
  // reads the selection.
  sel_start_ = sel_end_ = start + static_cast<int>(text.size());
  host_->TxSetScrollRange(SB_VERT, 0, LineCount() * kLineHeight, TRUE);
  host_->TxViewChange(TRUE);
  ReportCaret();
}

HRESULT FakeTextServices::TxSendMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* res) {
  // Logged before the switch, so messages the fake does not handle are counted too.
  messages_.push_back(FakeMessage{msg, wp, lp});
  LRESULT local = 0;
  // A null result pointer is redirected to a local, so the cases below can write their answer
  // without checking.
  if (!res) res = &local;
  *res = 0;
  const int n = static_cast<int>(text_.size());
  switch (msg) {
    // Accepted without effect; tests look for these in the log.
    case EM_SETLANGOPTIONS:
    case WM_COPY:
    case WM_PASTE:
    case WM_TIMER:
      return S_OK;
    case WM_SETFOCUS:
      focused_ = true;
      host_->TxCreateCaret(nullptr, 1, kLineHeight);
      ReportCaret();
      return S_OK;
    case WM_KILLFOCUS:
      focused_ = false;
      return S_OK;
    case EM_GETTEXTLENGTHEX:
      *res = n;
      return S_OK;
    case EM_GETTEXTEX: {
      auto* request = reinterpret_cast<GETTEXTEX*>(wp);
      auto* out = reinterpret_cast<char16_t*>(lp);
      if (!request || !out || request->cb < 2) return S_OK;
      // The size is in bytes and one unit is kept for the terminator: 10 bytes leave room for 4
      // characters.
      const int room = static_cast<int>(request->cb / 2) - 1;
      const int copied = std::min(room, n);
      std::copy(text_.begin(), text_.begin() + copied, out);
      out[copied] = 0;
      *res = copied;
      return S_OK;
    }
    case EM_REPLACESEL:
      // A null text is ignored, while an empty one deletes the selection. The ends are ordered
      // first, as a selection may be stored with its start behind its end.
      if (lp) Replace(std::min(sel_start_, sel_end_), std::max(sel_start_, sel_end_), reinterpret_cast<const char16_t*>(lp));
      return S_OK;
    case EM_EXGETSEL: {
      auto* range = reinterpret_cast<CHARRANGE*>(lp);
      if (range) *range = CHARRANGE{sel_start_, sel_end_};
      return S_OK;
    }
    case EM_EXSETSEL: {
      auto* range = reinterpret_cast<CHARRANGE*>(lp);
      if (!range) return S_OK;
      // A negative start collapses the selection to its end. A negative end alone means the end of
      // the text, so {0, -1} selects everything.
      if (range->cpMin < 0) {
        sel_start_ = sel_end_;
      } else {
        sel_start_ = std::clamp(static_cast<int>(range->cpMin), 0, n);
        sel_end_ = range->cpMax < 0 ? n : std::clamp(static_cast<int>(range->cpMax), 0, n);
      }
      *res = sel_end_;
      ReportCaret();
      return S_OK;
    }
    case EM_GETSELTEXT: {
      auto* out = reinterpret_cast<char16_t*>(lp);
      const int a = std::min(sel_start_, sel_end_), b = std::max(sel_start_, sel_end_);
      // The buffer must hold the selection plus a terminator. With null only the length is
      // returned.
      if (out) {
        std::copy(text_.begin() + a, text_.begin() + b, out);
        out[b - a] = 0;
      }
      *res = b - a;
      return S_OK;
    }
    case EM_GETLINECOUNT:
      *res = LineCount();
      return S_OK;
    case EM_GETLINE: {
      auto* out = reinterpret_cast<char16_t*>(lp);
      const int line = static_cast<int>(wp);
      if (!out || line < 0 || line >= LineCount()) return S_OK;
      // On entry the buffer's first unit holds its capacity, so it must be read before the copy
      // overwrites it. The line is copied with its break and without a terminator.
      const int room = out[0];
      const int start = LineStart(line);
      const size_t brk = text_.find(u'\r', static_cast<size_t>(start));
      const int end = brk == std::u16string::npos ? n : static_cast<int>(brk) + 1;
      const int copied = std::min(room, end - start);
      std::copy(text_.begin() + start, text_.begin() + start + copied, out);
      *res = copied;
      return S_OK;
    }
    case EM_FINDTEXTEX: {
      auto* find = reinterpret_cast<FINDTEXTEXW*>(lp);
      *res = -1;
      if (!find || !find->lpstrText) return S_OK;
      const std::u16string needle = find->lpstrText;
      const int k = static_cast<int>(needle.size());
      int found = -1;
      if (wp & FR_DOWN) {
        const int from = std::max(0, static_cast<int>(find->chrg.cpMin));
        const int to = find->chrg.cpMax < 0 ? n : std::min(n, static_cast<int>(find->chrg.cpMax));
        const size_t at = from <= n ? text_.find(needle, static_cast<size_t>(from)) : std::u16string::npos;
        // A match has to end within the range as well. If the first one runs past the limit, later
        // ones do too, so no further search is needed.
        if (at != std::u16string::npos && static_cast<int>(at) + k <= to) found = static_cast<int>(at);
      } else {
        // Searching upwards, the range is reversed: cpMin is the upper limit and cpMax the lower.
        // For "ab" in "abab" from 4 down to 0 the first try is at 2 and matches; from 3 it finds
        // 0.
        const int upper = std::min(n, static_cast<int>(find->chrg.cpMin));
        const int lower = std::max(0, static_cast<int>(find->chrg.cpMax));
        for (int at = upper - k; at >= lower; --at)
          if (text_.compare(static_cast<size_t>(at), static_cast<size_t>(k), needle) == 0) {
            found = at;
            break;
          }
      }
      find->chrgText = found < 0 ? CHARRANGE{-1, -1} : CHARRANGE{found, found + k};
      *res = found;
      return S_OK;
    }
    case WM_CHAR: {
      if (read_only_) return S_OK;
      const auto ch = static_cast<char16_t>(wp);
      const int a = std::min(sel_start_, sel_end_), b = std::max(sel_start_, sel_end_);
      // Backspace removes the selection or else the character before the caret. Control codes
      // other than this, return and tab are dropped.
      if (ch == 8) {
        if (a != b)
          Replace(a, b, u"");
        else if (a > 0)
          Replace(a - 1, a, u"");
      } else if (ch == 13) {
        Replace(a, b, u"\r");
      } else if (ch >= 32 || ch == 9) {
        Replace(a, b, std::u16string(1, ch));
      }
      return S_OK;
    }
    case WM_IME_CHAR:
      if (!read_only_) Replace(std::min(sel_start_, sel_end_), std::max(sel_start_, sel_end_), std::u16string(1, static_cast<char16_t>(wp)));
      return S_OK;
    case WM_IME_COMPOSITION:
      if ((lp & GCS_RESULTSTR) && !read_only_) {
        HIMC himc = host_->TxImmGetContext();
        WCHAR buf[256] = {};
        const LONG bytes = ImmGetCompositionStringW(himc, GCS_RESULTSTR, buf, sizeof buf);
        host_->TxImmReleaseContext(himc);
        // The length comes back in bytes and is negative on error; 6 bytes make 3 characters.
        if (bytes > 0)
          Replace(std::min(sel_start_, sel_end_), std::max(sel_start_, sel_end_),
                  std::u16string(buf, static_cast<size_t>(bytes) / sizeof(WCHAR)));
      }
      return S_OK;
    case WM_KEYDOWN: {
      const int a = std::min(sel_start_, sel_end_), b = std::max(sel_start_, sel_end_);
      if (wp == VK_DELETE && !read_only_) {
        if (a != b)
          Replace(a, b, u"");
        else if (a < n)
          Replace(a, a + 1, u"");
      } else if (wp == VK_LEFT) {
        // With a selection the arrow only collapses it to the near edge: 2 to 5 becomes 2. A bare
        // caret at 5 moves to 4.
        sel_start_ = sel_end_ = std::max(0, (a != b ? a : a - 1));
        ReportCaret();
      } else if (wp == VK_RIGHT) {
        sel_start_ = sel_end_ = std::min(n, (a != b ? b : b + 1));
        ReportCaret();
      } else if (wp == VK_HOME) {
        sel_start_ = sel_end_ = 0;
        ReportCaret();
      } else if (wp == VK_END) {
        sel_start_ = sel_end_ = n;
        ReportCaret();
      }
      return S_OK;
    }
    case WM_LBUTTONDOWN: {
      const RECT rc = Client();
      const int x = LOWORD(lp), y = HIWORD(lp);
      const int line = std::clamp((y - static_cast<int>(rc.top) + scroll_pos_) / kLineHeight, 0, LineCount() - 1);
      const int start = LineStart(line);
      const size_t brk = text_.find(u'\r', static_cast<size_t>(start));
      const int end = brk == std::u16string::npos ? n : static_cast<int>(brk);
      // Adding half a character picks the nearer gap: 3 pixels from the left gives (3 + 3) / 7 =
      // 0, and 4 pixels give 1. The result is then capped at the line's break.
      const int col = std::max(0, (x - static_cast<int>(rc.left) + kCharWidth / 2) / kCharWidth);
      sel_start_ = sel_end_ = std::min(start + col, end);
      ReportCaret();
      return S_OK;
    }
    case WM_VSCROLL:
      // Other scroll commands are logged but move nothing. The new offset is reported back, so the
      // host's bar follows the engine.
      if (LOWORD(wp) == SB_THUMBPOSITION) {
        scroll_pos_ = HIWORD(wp);
        host_->TxSetScrollPos(SB_VERT, scroll_pos_, TRUE);
      }
      return S_OK;
    case WM_CUT:
      if (sel_start_ != sel_end_ && !read_only_) Replace(std::min(sel_start_, sel_end_), std::max(sel_start_, sel_end_), u"");
      return S_OK;
    default:
      return S_FALSE;
  }
}

HRESULT FakeTextServices::TxDraw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC hdc, HDC, LPCRECTL bounds, LPCRECTL,
                                 LPRECT, QUORDRAWCONTINUE, DWORD, LONG) {
  // Counted before the early exit, so drawing an empty text still registers as a draw.
  ++draw_count_;
  if (!hdc || !bounds || text_.empty()) return S_OK;
  const CHARFORMATW* cf = nullptr;
  host_->TxGetCharFormat(&cf);
  LOGFONTW lf = {};
  // Character heights are in twips, 1440 to the inch, and are turned into pixels at 96 per inch:
  // 195 gives 13. The minus sign asks for character height rather than cell height.
  lf.lfHeight = cf ? -static_cast<LONG>(cf->yHeight * 96 / 1440) : -13;
  if (cf) std::copy(cf->szFaceName, cf->szFaceName + LF_FACESIZE, lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(hdc, font);
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, cf ? cf->crTextColor : 0);
  const RECT clip = {bounds->left, bounds->top, bounds->right, bounds->bottom};
  int line = 0;
  size_t start = 0;
  while (start <= text_.size()) {
    size_t brk = text_.find(u'\r', start);
    const size_t end = brk == std::u16string::npos ? text_.size() : brk;
    // An empty line draws nothing but still advances the line number, so the text below keeps its
    // place.
    if (end > start)
      host_->TxDrawText(FALSE, 0, hdc, bounds->left, bounds->top + line * kLineHeight - scroll_pos_, ETO_CLIPPED, &clip,
                        text_.c_str() + start, static_cast<UINT>(end - start), nullptr);
    if (brk == std::u16string::npos) break;
    start = brk + 1;
    ++line;
  }
  // The font must be out of the device context before it is deleted.
  SelectObject(hdc, old);
  DeleteObject(font);
  return S_OK;
}

HRESULT FakeTextServices::TxGetHScroll(LONG* min, LONG* max, LONG* pos, LONG* page, BOOL* enabled) {
  if (min) *min = 0;
  if (max) *max = 0;
  if (pos) *pos = 0;
  if (page) *page = 0;
  if (enabled) *enabled = FALSE;
  return S_OK;
}

// The range is the full content height and the page the visible height, both in pixels; any output
// may be null.
HRESULT FakeTextServices::TxGetVScroll(LONG* min, LONG* max, LONG* pos, LONG* page, BOOL* enabled) {
  const RECT rc = Client();
  if (min) *min = 0;
  if (max) *max = LineCount() * kLineHeight;
  if (pos) *pos = scroll_pos_;
  if (page) *page = rc.bottom - rc.top;
  if (enabled) *enabled = TRUE;
  return S_OK;
}

HRESULT FakeTextServices::OnTxInPlaceActivate(LPCRECT) {
  active_ = true;
  return S_OK;
}

HRESULT FakeTextServices::OnTxInPlaceDeactivate() {
  active_ = false;
  return S_OK;
}

// Replaces the text as given, without unifying line endings and without telling the host. The
// caret goes to the start, and null empties the text.
HRESULT FakeTextServices::TxSetText(LPCWSTR text) {
  text_ = text ? text : u"";
  sel_start_ = sel_end_ = 0;
  return S_OK;
}

HRESULT FakeTextServices::OnTxPropertyBitsChange(DWORD mask, DWORD bits) {
  property_changes_.emplace_back(mask, bits);
  // Only a bit named in the mask counts as changed, so a call about other bits leaves the
  // read-only state alone.
  if (mask & TXTBIT_READONLY) read_only_ = (bits & TXTBIT_READONLY) != 0;
  return S_OK;
}

// ---- ScopedFakeEngine ----

ScopedFakeEngine::ScopedFakeEngine(bool fail) {
  // Flag and counter are set before the export is installed, so the first creation already sees
  // them.
  g_fail = fail;
  g_created = 0;
  SetVelmQuorExportForTesting(&FakeVelmQuor);
}

ScopedFakeEngine::~ScopedFakeEngine() {
  // Restores the export only; engines still held by widgets live on until released.
  ResetVelmQuorExportForTesting();
  g_fail = false;
}

std::vector<FakeTextServices*>& ScopedFakeEngine::Engines() {
  // Built on first use and shared by all scopes. The pointers do not own the engines, which enter
  // and leave the list themselves.
  static std::vector<FakeTextServices*> engines;
  return engines;
}

FakeTextServices* ScopedFakeEngine::For(IVelmQuor* host) {
  for (FakeTextServices* e : Engines())
    if (e->host() == host) return e;
  return nullptr;
}

int ScopedFakeEngine::created() const { return g_created; }

}  // namespace velm::testing
