/*
 * Drives a windowless rich edit engine as a widget. Text, selection and scrolling are edit
 * messages sent through SendTextMessage, while the host reports scroll and caret changes to the
 * OnHost methods, which store them and pass the scroll ones to host_listener_. Input takes the
 * path of RelayInputMessage: filter, handling per message, the listener's consent, the engine,
 * then the report of the change. Without an engine, reads answer empty or zero and messages go
 * nowhere.
 */
#include "gui/text/zu_text_base.h"

#include <string>
#include <vector>

namespace {

// The messages the widgets pass on to the engine; every other message stops at the widget.
bool IsRelayed(UINT msg) {
  switch (msg) {
    case WM_CHAR:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_NCACTIVATE:
      return true;
    default:
      return false;
  }
}

}  // namespace

ZuTextBase::ZuTextBase(ZuWidget* parent, HWND window, const ZuRect& rect) : ZuWidget(parent), window_(window) {
  // The given rectangle becomes the bounds before the host is made from the frame rectangle.
  bounds = rect;
}

ZuTextBase::~ZuTextBase() {
  // The member is cleared before the release, so a call back into this object meanwhile finds no
  // host.
  if (host_) {
    ZuTextHostBase* host = host_;
    host_ = nullptr;
    host->Release();
  }
}

CREATESTRUCTW ZuTextBase::MakeCreateRecord(uint32_t style, const ZuRect& frame) {
  CREATESTRUCTW cs = {};
  cs.style = static_cast<LONG>(style);
  cs.lpszName = u"";
  cs.x = frame.left;
  cs.y = frame.top;
  cs.cx = frame.Width();
  cs.cy = frame.Height();
  return cs;
}

// Answers 1 when there is no engine, otherwise the engine's own status; the message's result comes
// back through the pointer, which may be null. Double clicks never reach the engine from here,
// because RelayInputMessage turns them into selecting everything.
int ZuTextBase::SendTextMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  IQuorTextServices* services = GetTextServices();
  if (!services || msg == WM_LBUTTONDBLCLK) return 1;
  LRESULT local = 0;
  return static_cast<int>(services->TxSendMessage(msg, wp, lp, result ? result : &local));
}

void ZuTextBase::OnTxNotify(DWORD, void*) {}

void ZuTextBase::SetTextRect(const ZuRect& rect) { SetBoundsRect(rect); }

// ---- Text operations ----

int ZuTextBase::GetTextLength(DWORD flags) {
  if (!GetTextServices()) return 0;
  // 1200 is the UTF-16 code page, so the request matches the char16_t buffers used here. A
  // negative result counts as length 0.
  GETTEXTLENGTHEX request = {flags, 1200};
  LRESULT length = 0;
  SendTextMessage(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&request), 0, &length);
  return length > 0 ? static_cast<int>(length) : 0;
}

std::u16string ZuTextBase::GetText() {
  if (!GetTextServices()) return std::u16string();
  const int n = GetTextLength(GTL_DEFAULT);
  if (n <= 0) return std::u16string();
  // Copied straight into the result (long texts are read on every change); the text ends at its
  // first null unit.
  std::u16string text(static_cast<size_t>(n), u'\0');
  GETTEXTEX request = {};
  // The size is in bytes and includes the terminating null: 5 units ask for 12 bytes. The last two
  // fall on the string's own terminator.
  request.cb = static_cast<DWORD>(2 * n + 2);
  request.flags = GT_DEFAULT;
  request.codepage = 1200;
  LRESULT copied = 0;
  SendTextMessage(EM_GETTEXTEX, reinterpret_cast<WPARAM>(&request), reinterpret_cast<LPARAM>(text.data()), &copied);
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

void ZuTextBase::ReplaceSelection(const std::u16string& text) {
  SendTextMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void ZuTextBase::GetSelection(int* start, int* end) {
  // Stays 0, 0 without an engine, so both outputs are defined.
  CHARRANGE range = {0, 0};
  if (GetTextServices()) SendTextMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  if (start) *start = range.cpMin;
  if (end) *end = range.cpMax;
}

std::u16string ZuTextBase::GetSelectedText() {
  if (!GetTextServices()) return std::u16string();
  int start = 0, end = 0;
  GetSelection(&start, &end);
  const int n = end > start ? end - start : 0;
  // One unit more than the selection, for the terminating null: a selection from 3 to 8 needs 6
  // units. An empty selection still gets one.
  std::vector<char16_t> buffer(static_cast<size_t>(n) + 1, 0);
  SendTextMessage(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buffer.data()));
  buffer.back() = 0;
  return std::u16string(buffer.data());
}

LRESULT ZuTextBase::AppendText(const std::u16string& text, bool undoable) {
  // The pair -1, -1 puts the caret at the end of the text, so the replacement below inserts there
  // without removing anything. The answer is that of the selection call, not of the insertion.
  const LRESULT r = SetSelection(-1, -1);
  SendTextMessage(EM_REPLACESEL, undoable ? 1 : 0, reinterpret_cast<LPARAM>(text.c_str()));
  return r;
}

LRESULT ZuTextBase::SetSelection(int start, int end) {
  CHARRANGE range = {start, end};
  LRESULT result = 0;
  SendTextMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range), &result);
  return result;
}

void ZuTextBase::ScrollVerticalTo(int position, int) {
  // The position travels in the high word and the scroll code in the low word: position 3 gives
  // 0x30004.
  SendTextMessage(WM_VSCROLL, static_cast<WPARAM>(position) * 0x10000u + SB_THUMBPOSITION, 0);
  Invalidate();
}

void ZuTextBase::GetVScrollInfo(LONG* min, LONG* max, LONG* pos, LONG* page, BOOL* enabled) {
  if (IQuorTextServices* services = GetTextServices()) {
    services->TxGetVScroll(min, max, pos, page, enabled);
    return;
  }
  // Without an engine the outputs become zero and disabled; here any of the pointers may be null.
  if (min) *min = 0;
  if (max) *max = 0;
  if (pos) *pos = 0;
  if (page) *page = 0;
  if (enabled) *enabled = FALSE;
}

// ---- Appearance ----

void ZuTextBase::SetRichText(bool on) {
  // Remembered even while there is no host to tell.
  rich_text_ = on;
  if (host_) host_->SetRichText(on);
}

void ZuTextBase::SetReadOnly(bool on) {
  read_only_ = on;
  if (host_) host_->SetReadOnly(on);
}

void ZuTextBase::SetAlignCenter(bool on) {
  if (host_) host_->SetAlignCenter(on);
}

void ZuTextBase::SetFontHandle(HFONT font) {
  if (!host_) return;
  // Only the handle is kept; nothing here deletes the caller's font.
  font_ = font;
  host_->SetDefaultFont(font);
}

void ZuTextBase::SetFontHeight(int height) {
  font_height_ = height;
  if (!host_) return;
  HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, u"微软雅黑");
  host_->SetDefaultFont(font);
  // The font is deleted as soon as it was handed over, so SetDefaultFont must take what it needs
  // from the handle before it returns.
  if (font) DeleteObject(font);
}

void ZuTextBase::SetTextColor(uint32_t color) {
  text_color_ = color;
  if (host_) host_->SetTextColor(color);
}

// ---- Widget ----

bool ZuTextBase::WantsCaret() {
  int start = 0, end = 0;
  // The caret is wanted only for an empty selection, which is also the answer without an engine.
  GetSelection(&start, &end);
  return start == end;
}

int ZuTextBase::OnSetCursor(HWND, UINT, WPARAM, LPARAM) {
  const ZuPoint p = GetCursorClientPos();
  if (!HitTest(p.x, p.y)) return 0;
  SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
  return 1;
}

int ZuTextBase::OnMouseMove(HWND, UINT msg, WPARAM wp, LPARAM lp) {
  SendTextMessage(msg, wp, lp);
  return 0;
}

void ZuTextBase::Invalidate() {
  ZuRect r = GetFrameRect();
  // The caret may stand a few pixels before the text.
  r.left -= 4;
  r.top -= 4;
  // A widget with its own window invalidates that window; one without passes the rectangle up to
  // its parent.
  if (hwnd) {
    RECT rc = r.ToRECT();
    InvalidateRect(hwnd, &rc, FALSE);
  } else if (parent) {
    parent->InvalidateChildRect(this, r);
  }
}

void ZuTextBase::SetBoundsRect(const ZuRect& rect) {
  ZuWidget::SetBoundsRect(rect);
  // The old rectangle is saved because only a change of size makes the engine lay out again:
  // moving a 200 by 20 box just updates the host's rectangle.
  const ZuRect old = text_rect_;
  text_rect_ = GetFrameRect();
  if (!host_) return;
  host_->SetClientRect(text_rect_.ToRECT());
  if (text_rect_.Width() != old.Width() || text_rect_.Height() != old.Height()) NotifyClientRectChange();
}

void ZuTextBase::NotifyClientRectChange() {
  // The engine lays text out at the size it last saw and otherwise learns a new one only when it
  // draws: a box given its text before its first paint would be measured at width 0 (one character
  // per line), then measured again at the first paint.
  if (IQuorTextServices* services = GetTextServices())
    services->OnTxPropertyBitsChange(TXTBIT_CLIENTRECTCHANGE, TXTBIT_CLIENTRECTCHANGE);
}

void ZuTextBase::Render(HDC hdc) { Draw(hdc, GetFrameRect()); }

void ZuTextBase::Draw(HDC hdc, const ZuRect& rect) { DrawPart(hdc, rect, rect); }

void ZuTextBase::DrawPart(HDC hdc, const ZuRect& rect, const ZuRect& part) {
  IQuorTextServices* services = GetTextServices();
  if (!services) return;
  // The engine lays out in the full rectangle but needs to repaint only the part, so a partial
  // paint does not shift the text.
  RECTL bounds = {rect.left, rect.top, rect.right, rect.bottom};
  RECT update = part.ToRECT();
  services->TxDraw(DVASPECT_CONTENT, -1, nullptr, nullptr, hdc, nullptr, &bounds, nullptr, &update, nullptr, 0,
                   TXTVIEW_ACTIVE);
}

void ZuTextBase::EnsureInputContext() {
  if (!window_) return;
  HIMC himc = ImmGetContext(window_);
  // An input context the window already has is kept; a new one is created and attached only when
  // there is none.
  if (!himc) {
    himc = ImmCreateContext();
    if (himc) ImmAssociateContext(window_, himc);
  }
  if (himc) ImmReleaseContext(window_, himc);
}

// ---- Host requests ----

void ZuTextBase::OnHostScrollBarVisible(bool show) {
  bar_shown_ = show;
  if (host_listener_) host_listener_->OnScrollBarVisible(show);
}

void ZuTextBase::OnHostScrollRange(int min, int max) {
  scroll_min_ = min;
  scroll_max_ = max;
  // The listener gets only the span: a range from 20 to 120 arrives as 100.
  if (host_listener_) host_listener_->OnScrollRange(max - min);
}

void ZuTextBase::OnHostScrollPos(int pos) {
  scroll_pos_ = pos;
  if (host_listener_) host_listener_->OnScrollPos(pos);
}

void ZuTextBase::OnHostCaretPos(int x, int y) { caret_point_ = ZuPoint(x, y); }

COLORREF ZuTextBase::HostSysColor(int index) {
  // A controller decides every colour. Without one the two highlight colours are fixed and the
  // rest come from the system. The values are in COLORREF order, so 0x00F1860C is blue F1, green
  // 86, red 0C.
  if (controller_) return controller_->GetSysColor(index);
  if (index == COLOR_HIGHLIGHT) return 0x00F1860Cu;
  if (index == COLOR_HIGHLIGHTTEXT) return 0x00FFFFFFu;
  return GetSysColor(index);
}

void ZuTextBase::SetText(const std::u16string& text) {
  if (!host_) return;
  // Everything is selected and then replaced, and the 1 makes the replacement undoable.
  SetSelection(0, -1);
  SendTextMessage(EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(text.c_str()));
  Invalidate();
}

void ZuTextBase::SelectAll() {
  SetFocus();
  SetSelection(0, -1);
}

// ---- Input messages ----

int ZuTextBase::RelayInputMessage(UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* result) {
  // Only the input messages go on.
  if (!IsRelayed(msg)) return 1;

  // Per message.
  bool press_sent = false;
  switch (msg) {
    case WM_LBUTTONDOWN:
      // True ends the press here. Otherwise press_sent tells whether the engine already has it, so
      // it is not sent twice below.
      if (OnRelayedPress(wp, lp, &press_sent)) return 0;
      break;
    case WM_LBUTTONDBLCLK:
      // A read-only text is not selected by a double click. The hit test uses the cursor's current
      // position, not the one in lp.
      if (!read_only_) {
        POINT pt = {0, 0};
        GetCursorPos(&pt);
        ScreenToClient(window_, &pt);
        if (HitTest(pt.x, pt.y)) SelectAll();
      }
      break;
    case WM_MOUSEMOVE:
      // Moves leave here, without asking the listener and without the focus test below.
      OnRelayedMouseMove(wp, lp);
      return 0;
    case WM_LBUTTONUP: {
      const ZuPoint p = ZuPoint::FromLParam(lp);
      // A button released outside the text while this widget holds the capture must free it, or
      // the widget would keep receiving the mouse.
      if (!HitTest(p.x, p.y) && GetCaptureWidgetHolder()->Holds(this)) {
        GetCaptureWidgetHolder()->ReleaseWidget(nullptr);
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      }
      break;
    }
    case WM_NCACTIVATE:
      // Zero means the window is being deactivated.
      if (wp == 0) KillFocus();
      break;
    case WM_KEYDOWN:
      // The Tab key press stops here and is only reported. Its WM_CHAR arrives as a separate
      // message and still has to pass OnChar.
      if (wp == VK_TAB) {
        if (has_focus_ && edit_listener_) edit_listener_->OnKeyDown(VK_TAB, nullptr);
        return 1;
      }
      break;
    default:
      break;
  }

  // What the listener lets through.
  bool pass = true;
  // For key presses only the answer to Return can hold the key back; the answers to the other keys
  // are ignored.
  if (edit_listener_ && has_focus_) {
    if (msg == WM_KEYDOWN) {
      if (wp == VK_RETURN)
        pass = edit_listener_->OnKeyDown(VK_RETURN, nullptr);
      else if (TellsListenerOfKey(wp))
        edit_listener_->OnKeyDown(static_cast<int>(wp), nullptr);
    } else if (msg == WM_CHAR && wp != 13 && wp != 8) {
      // The characters of Return (13) and Backspace (8) are not offered to OnChar, so a listener
      // that accepts only digits cannot block erasing.
      pass = edit_listener_->OnChar(std::u16string(1, static_cast<char16_t>(wp)));
    }
  }
  // A password never takes a tab or a space, whatever the listener said.
  if (password_ && msg == WM_CHAR && (wp == 9 || wp == 32)) pass = false;

  // To the engine (a press went there already).
  if (has_focus_ && pass && !press_sent) SendInputToEngine(msg, wp, lp, result);

  // The listener hears of the change and of Delete after the engine.
  if (edit_listener_ && pass && msg == WM_CHAR && has_focus_) edit_listener_->OnTextChanged(this, GetText());
  // Delete produces no WM_CHAR, so the report above misses it. The focus is tested again because
  // an earlier call may have taken it away.
  if (edit_listener_ && has_focus_ && msg == WM_KEYDOWN && wp == VK_DELETE) edit_listener_->OnKeyDown(VK_DELETE, nullptr);
  return 1;
}
