/*
 * Hosts a windowless text engine inside the toolkit's elements: it finds the engine's export,
 * creates an engine for each host and answers the engine's callbacks. Init prepares formats, style
 * and flags first, then hands the host to the engine, which reads them back through the TxGet
 * calls. Later setters change the stored state and then announce the change with
 * OnTxPropertyBitsChange. Drawing, scrolling, caret and notification calls travel the other way,
 * from the engine to the owner or its window. The two concrete hosts differ mainly in how they
 * repaint, draw text and treat the caret.
 */
#include "gui/text/text_host.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "gui/core/widget_painter.h"
#include "gui/core/zu_ui_context.h"
#include "gui/text/zu_rich_edit.h"
#include "gui/text/zu_text_element.h"

// ---- The engine's export ----

namespace {

// A replacement has its own flag because a null replacement is meaningful: it stands for an engine
// that cannot be found.
struct EngineBinding {
  bool library_tried = false;
  PVELMQUOR library_export = nullptr;
  bool replaced = false;
  PVELMQUOR replacement = nullptr;
};

EngineBinding& Binding() {
  static EngineBinding binding;
  return binding;
}

struct Preload {
  std::mutex mu;
  bool started = false;
  std::thread thread;
};

Preload& ThePreload() {
  // Allocated and not freed, so the mutex and the thread object outlast static destruction.
  // Destroying a std::thread that is still joinable would end the process.
  static auto* preload = new Preload;
  return *preload;
}

// Takes the thread out under the lock but waits for it outside, so the lock is not held during a
// slow load. A second call finds nothing joinable and returns at once, which lets both the first
// host and the exit handler call it.
void JoinPreload() {
  std::thread loading;
  {
    std::lock_guard<std::mutex> lock(ThePreload().mu);
    loading = std::move(ThePreload().thread);
  }
  if (loading.joinable()) loading.join();
}

// The twips of a font height and the HIMETRIC of a pixel length use the owner window's screen DC.
int ScreenDpi(HWND window, int index) {
  HDC dc = GetDC(window);
  // Falls back to 96 when there is no device context or the device reports nothing useful, so
  // callers can divide by the result.
  const int dpi = dc ? GetDeviceCaps(dc, index) : 96;
  if (dc) ReleaseDC(window, dc);
  return dpi > 0 ? dpi : 96;
}

}  // namespace

PVELMQUOR GetVelmQuorExport() {
  EngineBinding& b = Binding();
  // A replacement wins over the library and does not cause a load.
  if (b.replaced) return b.replacement;
  if (!b.library_tried) {
    // Loaded once for the process and never freed: engines may live until the very end.
    b.library_tried = true;
    // Waits for a background load in progress, so the load below finds the library already there.
    // The tried flag is set beforehand, so a failed load is not repeated for each new host.
    JoinPreload();
    if (HMODULE module = LoadLibraryW(u"VelmQuor.dll"))
      b.library_export = reinterpret_cast<PVELMQUOR>(GetProcAddress(module, "VelmQuor"));
  }
  return b.library_export;
}

void PreloadVelmQuorInBackground() {
  Preload& p = ThePreload();
  // Held until the thread object is stored, so a JoinPreload running at the same time cannot miss
  // a thread that has just started.
  std::lock_guard<std::mutex> lock(p.mu);
  if (p.started) return;
  p.started = true;
  try {
    // The library stays loaded (the binding loads it again and never frees it either).
    p.thread = std::thread([] {
      // Linux limits a thread name to 15 characters; this one has 12.
      pthread_setname_np(pthread_self(), "VelmQuorLoad");
      // The library's load step measures the system font, which waits until the installed fonts
      // are known. Waited for here, not inside the load: the loader's lock, held all through a
      // load, is one every thread the process starts meanwhile must take too.
      if (HDC dc = GetDC(nullptr)) {
        // The metrics query measures the font selected into the context, so the system font must
        // be selected first. The old font goes back before the context is released.
        HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
        TEXTMETRICW tm = {};
        GetTextMetricsW(dc, &tm);
        if (old) SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
      }
      LoadLibraryW(u"VelmQuor.dll");
    });
    // Makes the process wait at exit for a load still under way. It is registered only once the
    // thread exists.
    std::atexit(JoinPreload);
  } catch (const std::system_error&) {
    // No thread: the first text host loads it.
  }
}

namespace {
// ZuGuiInit starts the load.
[[maybe_unused]] const bool kPreloadRegistered = (SetGuiInitPreload(&PreloadVelmQuorInBackground), true);
}  // namespace

#ifdef VELM_TEST_HOOKS
void SetVelmQuorExportForTesting(PVELMQUOR export_fn) {
  // A null function turns the replacement off and brings the library back. To act as if the engine
  // were missing, use HideVelmQuorForTesting.
  Binding().replaced = export_fn != nullptr;
  Binding().replacement = export_fn;
}

void HideVelmQuorForTesting() {
  // GetVelmQuorExport then answers null, so Init fails and CreateTextHost returns null.
  Binding().replaced = true;
  Binding().replacement = nullptr;
}

void ResetVelmQuorExportForTesting() {
  // The result of an earlier library load is kept, so this does not load again.
  Binding().replaced = false;
  Binding().replacement = nullptr;
}
#endif

// ---- Default formats ----

bool InitDefaultCharFormat(ZuTextBase* owner, CHARFORMAT2W* format, HFONT font) {
  if (!format) return false;
  if (!font) font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  LOGFONTW lf = {};
  // Failures return before the format is cleared, so the caller's previous contents stay intact.
  if (!font || GetObjectW(font, sizeof lf, &lf) == 0) return false;
  HWND window = owner ? owner->GetWindow() : nullptr;
  const int dpi_y = ScreenDpi(window, LOGPIXELSY);
  std::memset(format, 0, sizeof *format);
  format->cbSize = sizeof(CHARFORMAT2W);
  // The mask names the fields that count; the engine may ignore a field whose bit is not set.
  format->dwMask = CFM_SIZE | CFM_OFFSET | CFM_FACE | CFM_CHARSET | CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
  format->dwEffects = 0;
  if (lf.lfWeight >= FW_BOLD) format->dwEffects |= CFE_BOLD;
  if (lf.lfItalic) format->dwEffects |= CFE_ITALIC;
  if (lf.lfUnderline) format->dwEffects |= CFE_UNDERLINE;
  // Converts pixels to twips, 1440 to the inch. A height of -16 at 96 dpi gives 16 * 1440 / 96 =
  // 240 twips, which is 12 points.
  format->yHeight = (-lf.lfHeight * 1440) / dpi_y;
  format->yOffset = 0;
  // Drops the top byte, which a COLORREF does not use for colour: 0xFF112233 becomes 0x00112233.
  // Without an owner the text is black.
  format->crTextColor = (owner ? owner->GetTextColor() : 0) & 0x00FFFFFFu;
  format->bCharSet = lf.lfCharSet;
  format->bPitchAndFamily = lf.lfPitchAndFamily;
  static_assert(sizeof format->szFaceName == sizeof lf.lfFaceName, "face name sizes");
  std::memcpy(format->szFaceName, lf.lfFaceName, sizeof format->szFaceName);
  return true;
}

void InitDefaultParaFormat(PARAFORMAT2* format) {
  std::memset(format, 0, sizeof *format);
  format->cbSize = sizeof(PARAFORMAT2);
  format->dwMask = 0x8001003Fu;  // every paragraph property the host sets
  format->wAlignment = PFA_LEFT;
  format->cTabCount = 1;
  // Tab positions are in twips, so the single stop stands at half an inch.
  format->rgxTabs[0] = 720;
}

// ---- The shared host ----

ZuTextHostBase::ZuTextHostBase() = default;

ZuTextHostBase::~ZuTextHostBase() {
  // Timers go first, so no tick can reach an engine that is being taken down. The engine is
  // deactivated while it is still alive, then released. This also cleans up after an Init that
  // failed halfway.
  timers_.clear();
  if (services_) {
    services_->OnTxInPlaceDeactivate();
    services_->Release();
    services_ = nullptr;
  }
}

// Each failure just returns false and leaves what was built so far to the destructor, so the
// caller must delete the host and not use it.
bool ZuTextHostBase::Init(ZuTextBase* owner, const CREATESTRUCTW* cs) {
  owner_ = owner;
  window_ = owner ? owner->GetWindow() : nullptr;
  // This one reference belongs to whoever created the host.
  ref_count_ = 1;
  if (!InitDefaultCharFormat(owner, &char_format_, nullptr)) return false;
  InitDefaultParaFormat(&para_format_);
  style_ = ES_MULTILINE;
  if (owner && owner->IsRichText()) flags_ |= kHostRichText;
  if (owner) max_length_ = owner->GetMaxLength();
  if (cs) {
    // The creation style replaces the multiline default entirely, so a caller that wants several
    // lines must pass ES_MULTILINE itself. Word wrap is turned on only when a creation structure
    // is given and it asks for no horizontal scrolling.
    style_ = static_cast<uint32_t>(cs->style);
    if (!(style_ & (ES_AUTOHSCROLL | WS_HSCROLL))) flags_ |= kHostWordWrap;
  }
  if (style_ & ES_CENTER)
    para_format_.wAlignment = PFA_CENTER;
  else if (style_ & ES_RIGHT)
    para_format_.wAlignment = PFA_RIGHT;
  flags_ |= kHostInPlaceActive;

  // Everything above must be set by now: the engine receives this host in the call below and may
  // query it before the call returns.
  PVELMQUOR make_engine = GetVelmQuorExport();
  if (!make_engine) return false;
  IUnknown* unknown = nullptr;
  if (FAILED(make_engine(nullptr, this, &unknown)) || !unknown) return false;
  void* services = nullptr;
  const HRESULT hr = unknown->QueryInterface(IID_IQuorTextServices, &services);
  // The query took its own reference, so the first one is given back before the result is checked.
  // That way neither outcome leaks it.
  unknown->Release();
  if (FAILED(hr) || !services) return false;
  services_ = static_cast<IQuorTextServices*>(services);
  // The window name serves as the initial text. On failure the engine is already stored, so the
  // destructor releases it.
  if (cs && cs->lpszName && FAILED(services_->TxSetText(cs->lpszName))) return false;
  if (cs) client_rect_ = RECT{cs->x, cs->y, cs->x + cs->cx, cs->y + cs->cy};
  extent_ = SIZEL{0, 0};
  return true;
}

void ZuTextHostBase::SetDefaultFont(HFONT font) {
  // A null font selects the system font. The whole format is rebuilt, so the colour is read from
  // the owner again and a colour set only through SetTextColor is replaced. If the font cannot be
  // read, the old format stays and the engine is not told.
  if (!InitDefaultCharFormat(owner_, &char_format_, font)) return;
  if (services_) services_->OnTxPropertyBitsChange(TXTBIT_CHARFORMATCHANGE, TXTBIT_CHARFORMATCHANGE);
}

void ZuTextHostBase::SetTextColor(uint32_t color) {
  char_format_.crTextColor = color & 0x00FFFFFFu;
  if (services_) services_->OnTxPropertyBitsChange(TXTBIT_CHARFORMATCHANGE, TXTBIT_CHARFORMATCHANGE);
}

void ZuTextHostBase::SetRichText(bool on) {
  if (on)
    flags_ |= kHostRichText;
  else
    flags_ &= ~kHostRichText;
  // The first argument says which property changed and the second gives its new value, so turning
  // it off passes 0.
  if (services_) services_->OnTxPropertyBitsChange(TXTBIT_RICHTEXT, on ? TXTBIT_RICHTEXT : 0);
}

void ZuTextHostBase::SetReadOnly(bool on) {
  if (on)
    style_ |= ES_READONLY;
  else
    style_ &= ~static_cast<uint32_t>(ES_READONLY);
  if (services_) services_->OnTxPropertyBitsChange(TXTBIT_READONLY, on ? TXTBIT_READONLY : 0);
}

void ZuTextHostBase::SetAlignCenter(bool on) {
  if (on) {
    style_ |= ES_CENTER;
    para_format_.wAlignment = PFA_CENTER;
  } else {
    style_ &= ~static_cast<uint32_t>(ES_CENTER);
  }
  if (services_) services_->OnTxPropertyBitsChange(TXTBIT_PARAFORMATCHANGE, TXTBIT_PARAFORMATCHANGE);
}

WCHAR ZuTextHostBase::SetPasswordChar(WCHAR ch) {
  const WCHAR previous = password_char_;
  password_char_ = ch;
  if (services_) services_->OnTxPropertyBitsChange(TXTBIT_USEPASSWORD, ch ? TXTBIT_USEPASSWORD : 0);
  return previous;
}

void ZuTextHostBase::SetTransparent(bool on) {
  if (on)
    flags_ |= kHostTransparent;
  else
    flags_ &= ~kHostTransparent;
  // Only the change is announced here; the style itself is read through TxGetBackStyle.
  if (services_) services_->OnTxPropertyBitsChange(TXTBIT_BACKSTYLECHANGE, 0);
}

void ZuTextHostBase::SetClientRect(const RECT& rect) {
  client_rect_ = rect;
  // HIMETRIC has 2540 units to the inch, so 200 pixels at 96 dpi become 5292 after MulDiv's
  // rounding. The engine receives this size through TxGetExtent, so it must follow each change of
  // the rectangle.
  extent_.cx = MulDiv(rect.right - rect.left, 2540, ScreenDpi(window_, LOGPIXELSX));
  extent_.cy = MulDiv(rect.bottom - rect.top, 2540, ScreenDpi(window_, LOGPIXELSY));
}

HRESULT ZuTextHostBase::InPlaceActivate(const RECT* rect) {
  // Set before the call so the state already holds while the engine activates, and taken back if
  // that fails. Without an engine the call fails too.
  flags_ |= kHostInPlaceActive;
  const HRESULT hr = services_ ? services_->OnTxInPlaceActivate(rect) : E_FAIL;
  if (FAILED(hr)) flags_ &= ~kHostInPlaceActive;
  return hr;
}

DWORD ZuTextHostBase::PropertyBits() const {
  DWORD bits = 0;
  if (flags_ & kHostRichText) bits |= TXTBIT_RICHTEXT;
  if (style_ & ES_MULTILINE) bits |= TXTBIT_MULTILINE;
  if (style_ & ES_READONLY) bits |= TXTBIT_READONLY;
  if (style_ & ES_PASSWORD) bits |= TXTBIT_USEPASSWORD;
  // The sense is reversed: the style bit means that the selection stays visible, while the
  // engine's bit means that it is hidden.
  if (!(style_ & ES_NOHIDESEL)) bits |= TXTBIT_HIDESELECTION;
  if (flags_ & kHostSaveSelection) bits |= TXTBIT_SAVESELECTION;
  if (flags_ & kHostAutoWordSelect) bits |= TXTBIT_AUTOWORDSEL;
  if (flags_ & kHostWordWrap) bits |= TXTBIT_WORDWRAP;
  if (flags_ & kHostAllowBeep) bits |= TXTBIT_ALLOWBEEP;
  return bits;
}

bool ZuTextHostBase::IsTimerRunning(UINT id) const {
  auto it = timers_.find(id);
  // A killed timer stays in the map, so finding the id is not enough.
  return it != timers_.end() && it->second->IsRunning();
}

// ---- IUnknown ----

HRESULT ZuTextHostBase::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IVelmQuor)) {
    *ppv = static_cast<IVelmQuor*>(this);
    // The caller receives its own reference and must release it. An unknown interface sets the
    // output to null and adds none.
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG ZuTextHostBase::AddRef() { return ++ref_count_; }

ULONG ZuTextHostBase::Release() {
  // The count is copied because the member no longer exists after the delete.
  const ULONG count = --ref_count_;
  if (count == 0) delete this;
  return count;
}

// ---- IVelmQuor ----

HDC ZuTextHostBase::TxGetDC() { return GetDC(window_); }

INT ZuTextHostBase::TxReleaseDC(HDC hdc) { return ReleaseDC(window_, hdc); }

BOOL ZuTextHostBase::TxShowScrollBar(INT bar, BOOL show) {
  // Only the vertical bar is passed on, here and in the three calls below. Requests for the
  // horizontal bar are answered with success and have no effect.
  if (bar == SB_VERT && owner_) owner_->OnHostScrollBarVisible(show != FALSE);
  return TRUE;
}

BOOL ZuTextHostBase::TxEnableScrollBar(INT bar, INT arrows) {
  // A bar with just one arrow disabled still counts as visible.
  if (bar == SB_VERT && owner_) owner_->OnHostScrollBarVisible(arrows != ESB_DISABLE_BOTH);
  return TRUE;
}

BOOL ZuTextHostBase::TxSetScrollRange(INT bar, LONG min_pos, INT max_pos, BOOL) {
  if (bar == SB_VERT && owner_) owner_->OnHostScrollRange(static_cast<int>(min_pos), max_pos);
  return TRUE;
}

BOOL ZuTextHostBase::TxSetScrollPos(INT bar, INT pos, BOOL) {
  if (bar == SB_VERT && owner_) owner_->OnHostScrollPos(pos);
  return TRUE;
}

namespace {
// The server systems draw the caret a pixel beyond the line.
RECT GrownForServer(const RECT& r) {
  // On those systems a rectangle from 10 to 26 becomes 9 to 27, so the caret's extra pixels are
  // erased as well.
  if (!IsServer2008()) return r;
  return RECT{r.left, r.top - 1, r.right, r.bottom + 1};
}
}  // namespace

void ZuTextHostBase::TxInvalidateRect(LPCRECT rect, BOOL) {
  if (rect) {
    const RECT r = GrownForServer(*rect);
    InvalidateRect(window_, &r, FALSE);
    return;
  }
  InvalidateRect(window_, nullptr, FALSE);
}

void ZuTextHostBase::TxViewChange(BOOL update) {
  if (update && owner_) owner_->Invalidate();
}

// Reports success without creating a caret, since the engine has no window of its own.
BOOL ZuTextHostBase::TxCreateCaret(HBITMAP, INT, INT) { return TRUE; }

BOOL ZuTextHostBase::TxShowCaret(BOOL) { return TRUE; }

BOOL ZuTextHostBase::TxSetCaretPos(INT x, INT y) {
  // The owner learns the position as well as the system, so an element can paint its own caret
  // there.
  if (owner_) owner_->OnHostCaretPos(x, y);
  return SetCaretPos(x, y);
}

BOOL ZuTextHostBase::TxSetTimer(UINT id, UINT timeout) {
  // The engine's timers tick for this engine only: a kit timer per id sends it WM_TIMER.
  std::unique_ptr<base::RepeatingTimer>& timer = timers_[id];
  if (!timer) timer = std::make_unique<base::RepeatingTimer>();
  // Starting an id again gives its existing timer the new interval. The closure holds a plain
  // pointer to the host, which works because the host owns the timers and clears them in its
  // destructor.
  timer->Start(FROM_HERE, base::TimeDelta::FromMilliseconds(timeout), base::Closure([this, id] { OnEngineTimer(id); }));
  return timer->IsRunning() ? TRUE : FALSE;
}

void ZuTextHostBase::OnEngineTimer(UINT id) {
  if (!services_) return;
  // The engine may release the host's last reference from inside (its owner going away).
  AddRef();
  LRESULT result = 0;
  services_->TxSendMessage(WM_TIMER, static_cast<WPARAM>(id), 0, &result);
  // May delete the host, so nothing after this line may touch a member.
  Release();
}

void ZuTextHostBase::TxKillTimer(UINT id) {
  auto it = timers_.find(id);
  // Stopped but not erased: the engine may kill a timer from inside its own tick, and erasing
  // would destroy the timer while its callback is running.
  if (it != timers_.end()) it->second->Stop();
  PostMessageW(window_, WM_SETCURSOR, 0, 0);
}

void ZuTextHostBase::TxScrollWindowEx(INT, INT, LPCRECT, LPCRECT, HRGN, LPRECT, UINT) {}

void ZuTextHostBase::TxSetCapture(BOOL capture) {
  if (capture)
    SetCapture(window_);
  else
    ReleaseCapture();
}

void ZuTextHostBase::TxSetFocus() { SetFocus(window_); }

void ZuTextHostBase::TxSetCursor(HCURSOR cursor, BOOL) { SetCursor(cursor); }

BOOL ZuTextHostBase::TxScreenToClient(LPPOINT point) { return ScreenToClient(window_, point); }

BOOL ZuTextHostBase::TxClientToScreen(LPPOINT point) { return ClientToScreen(window_, point); }

HRESULT ZuTextHostBase::TxActivate(LONG*) { return S_OK; }

HRESULT ZuTextHostBase::TxDeactivate(LONG) { return S_OK; }

HRESULT ZuTextHostBase::TxGetClientRect(LPRECT rect) {
  if (!rect) return E_INVALIDARG;
  // Always the owner's place now, whatever a resize request stored.
  *rect = owner_ ? owner_->GetFrameRect().ToRECT() : client_rect_;
  return S_OK;
}

HRESULT ZuTextHostBase::TxGetViewInset(LPRECT rect) {
  if (rect) *rect = RECT{0, 0, 0, 0};
  return S_OK;
}

HRESULT ZuTextHostBase::TxGetCharFormat(const CHARFORMATW** format) {
  // The larger structure begins with the same fields, and its cbSize tells the engine which one it
  // got. The pointer leads to the host's own member, so it is valid only as long as the host.
  if (format) *format = reinterpret_cast<const CHARFORMATW*>(&char_format_);
  return S_OK;
}

HRESULT ZuTextHostBase::TxGetParaFormat(const PARAFORMAT** format) {
  if (format) *format = reinterpret_cast<const PARAFORMAT*>(&para_format_);
  return S_OK;
}

COLORREF ZuTextHostBase::TxGetSysColor(int index) { return owner_ ? owner_->HostSysColor(index) : GetSysColor(index); }

HRESULT ZuTextHostBase::TxGetBackStyle(TXTBACKSTYLE* style) {
  if (style) *style = (flags_ & kHostTransparent) ? TXTBACK_TRANSPARENT : TXTBACK_OPAQUE;
  return S_OK;
}

HRESULT ZuTextHostBase::TxGetMaxLength(DWORD* length) {
  if (length) *length = static_cast<DWORD>(max_length_);
  return S_OK;
}

HRESULT ZuTextHostBase::TxGetScrollBars(DWORD* bars) {
  if (bars) *bars = style_ & 0x3020C0u;
  return S_OK;
}

HRESULT ZuTextHostBase::TxGetPasswordChar(WCHAR* ch) {
  if (ch) *ch = password_char_;
  return S_OK;
}

HRESULT ZuTextHostBase::TxGetAcceleratorPos(LONG* cp) {
  if (cp) *cp = accelerator_pos_;
  return S_OK;
}

HRESULT ZuTextHostBase::TxGetExtent(LPSIZEL extent) {
  if (extent) *extent = extent_;
  return S_OK;
}

HRESULT ZuTextHostBase::OnTxCharFormatChange(const CHARFORMATW*) { return S_OK; }

HRESULT ZuTextHostBase::OnTxParaFormatChange(const PARAFORMAT*) { return S_OK; }

HRESULT ZuTextHostBase::TxGetPropertyBits(DWORD mask, DWORD* bits) {
  // Bits outside the mask are returned as 0, whatever their real state.
  if (bits) *bits = PropertyBits() & mask;
  return S_OK;
}

HRESULT ZuTextHostBase::TxNotify(DWORD code, void* info) {
  // Resize requests are handled here and do not reach the owner's OnTxNotify.
  if (code == EN_REQUESTRESIZE) {
    auto* request = static_cast<REQRESIZE*>(info);
    if (request && owner_) {
      const ZuRect frame = owner_->GetFrameRect();
      // The request's right and bottom serve as width and height, placed at the owner's corner. A
      // frame at (20, 30) with a request of 200 by 50 gives (20, 30, 220, 80). The extent changes
      // with it.
      SetClientRect(RECT{frame.left, frame.top, frame.left + request->rc.right, frame.top + request->rc.bottom});
    }
    return S_OK;
  }
  if (owner_) owner_->OnTxNotify(code, info);
  return S_OK;
}

HIMC ZuTextHostBase::TxImmGetContext() { return ImmGetContext(window_); }

void ZuTextHostBase::TxImmReleaseContext(HIMC himc) { ImmReleaseContext(window_, himc); }

HRESULT ZuTextHostBase::TxGetSelectionBarWidth(LONG* width) {
  if (width) *width = selection_bar_width_;
  return S_OK;
}

// ---- TextElementHost ----

TextElementHost* TextElementHost::CreateTextHost(ZuTextElement* owner, const CREATESTRUCTW* cs) {
  auto* host = new TextElementHost();
  if (!host->Init(owner, cs)) {
    // The destructor releases whatever Init had obtained. On success the caller holds the single
    // reference and ends the host with Release.
    delete host;
    return nullptr;
  }
  return host;
}

BOOL TextElementHost::TxCreateCaret(HBITMAP, INT, INT) { return TRUE; }

bool TextElementHost::RepaintInTree(const RECT* rect) {
  ZuTextBase* element = owner();
  ZuWidget* parent = element ? element->GetParent() : nullptr;
  // False tells the callers that the element is not in a tree, and they then use the base's
  // repaint.
  if (!parent) return false;
  ZuRect r;
  if (rect) {
    const RECT g = GrownForServer(*rect);
    r = ZuRect(g.left, g.top, g.right, g.bottom);
  } else {
    // As the element's own repaint: the caret may stand a few pixels before the text.
    r = element->GetFrameRect();
    r.left -= 4;
    r.top -= 4;
  }
  // Repainting through the parent lets the tree handle the area, where the base would invalidate
  // the window directly.
  parent->InvalidateChildRect(element, r);
  return true;
}

void TextElementHost::TxInvalidateRect(LPCRECT rect, BOOL mode) {
  if (!RepaintInTree(rect)) ZuTextHostBase::TxInvalidateRect(rect, mode);
}

void TextElementHost::TxViewChange(BOOL update) {
  // Without an update request nothing is repainted at all.
  if (update && !RepaintInTree(nullptr)) ZuTextHostBase::TxViewChange(update);
}

HRESULT TextElementHost::TxGetExtent(LPSIZEL extent) {
  if (!extent) return E_INVALIDARG;
  *extent = this->extent();
  ZuTextElementController* controller = owner() ? owner()->GetController() : nullptr;
  // An element without a controller counts as unzoomed.
  const double zoom = controller ? controller->GetZoom() : 1.0;
  if (zoom != 1.0) {
    // The text is laid out in the zoomed extent; the client rectangle stays in screen pixels.
    extent->cx = static_cast<LONG>(zoom * static_cast<double>(extent->cx));
    extent->cy = static_cast<LONG>(zoom * static_cast<double>(extent->cy));
  }
  return S_OK;
}

BOOL TextElementHost::TxDrawText(BOOL narrow, UINT code_page, HDC hdc, INT x, INT y, UINT options, LPCRECT clip,
                                 const WCHAR* text, UINT count, const INT* advances) {
  ZuTextElementController* controller = owner() ? owner()->GetController() : nullptr;
  // A controller takes over the drawing, and the engine is then told that it succeeded. Otherwise
  // the text goes straight to GDI and its result is returned.
  if (controller) {
    controller->DrawText(static_cast<int>(narrow), static_cast<int>(code_page), hdc, x, y, options, clip, text,
                         static_cast<int>(count), advances);
    return TRUE;
  }
  return ExtTextOutW(hdc, x, y, options, clip, text, count, advances);
}

BOOL TextElementHost::TxDrawSelectedText(BOOL narrow, UINT code_page, HDC hdc, INT x, INT y, UINT options,
                                         LPCRECT clip, const WCHAR* text, UINT count, const INT* advances) {
  ZuTextElementController* controller = owner() ? owner()->GetController() : nullptr;
  // Selected text has its own controller call, so it can be drawn differently from plain text. The
  // fallback draws both alike.
  if (controller) {
    controller->DrawSelectedText(static_cast<int>(narrow), static_cast<int>(code_page), hdc, x, y, options, clip,
                                 text, static_cast<int>(count), advances);
    return TRUE;
  }
  return ExtTextOutW(hdc, x, y, options, clip, text, count, advances);
}

// ---- CZuTxtWinHost ----

CZuTxtWinHost* CZuTxtWinHost::CreateTextHost(ZuRichEdit* owner, const CREATESTRUCTW* cs) {
  auto* host = new CZuTxtWinHost();
  // As for the element host, a failed Init leaves the cleanup to the destructor, and a successful
  // one leaves one reference with the caller.
  if (!host->Init(owner, cs)) {
    delete host;
    return nullptr;
  }
  return host;
}

BOOL CZuTxtWinHost::TxCreateCaret(HBITMAP, INT, INT height) {
  // No system caret: the rich edit paints its own at the height the engine wants.
  if (owner()) owner()->OnHostCaretHeight(height - 1);
  return TRUE;
}

BOOL CZuTxtWinHost::TxDrawText(BOOL, UINT, HDC hdc, INT x, INT y, UINT options, LPCRECT clip, const WCHAR* text,
                               UINT count, const INT* advances) {
  // Draws directly with GDI, as no controller is involved for the rich edit. The narrow flag and
  // the code page are not used.
  return ExtTextOutW(hdc, x, y, options, clip, text, count, advances);
}

BOOL CZuTxtWinHost::TxDrawSelectedText(BOOL, UINT, HDC hdc, INT x, INT y, UINT options, LPCRECT clip,
                                       const WCHAR* text, UINT count, const INT* advances) {
  return ExtTextOutW(hdc, x, y, options, clip, text, count, advances);
}

HIMC CZuTxtWinHost::TxImmGetContext() {
  HIMC himc = ImmGetContext(window());
  // Associates the context with the window before the engine gets it. The engine gives it back
  // through the base's TxImmReleaseContext.
  ImmAssociateContext(window(), himc);
  return himc;
}
