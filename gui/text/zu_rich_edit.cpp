/*
 * Runs one editable field on a window it shares with other widgets. OnMessage() first settles the
 * focus, then offers the message to HandleImeMessage(), and passes what is left to
 * RelayInputMessage(), with the press, move and input steps overridden here. Focus is kept twice,
 * as the widget held by the shared focus manager and as has_focus_; another widget can take the
 * first without clearing the second, and OnMessage() then runs KillFocus(). The caret point the
 * engine reports through OnHostCaretPos() serves both DrawCaret() and the placing of the input
 * method's window. Password mode bypasses the engine's painting and places the caret by dot cells
 * instead.
 */
#include "gui/text/zu_rich_edit.h"

#include <cstring>

#include "gui/core/widget_painter.h"

namespace {

// The cursor in the window's client coordinates.
POINT CursorClientPos(HWND window) {
  POINT pt = {0, 0};
  GetCursorPos(&pt);
  ScreenToClient(window, &pt);
  return pt;
}

}  // namespace

ZuRichEdit::ZuRichEdit(ZuWidget* parent, HWND window, int left, int top, int right, int bottom, uint32_t style, int)
    : ZuTextBase(parent, window, ZuRect(left, top, right, bottom)) {
  Initialise(window, GetFrameRect(), style);
}

ZuRichEdit::~ZuRichEdit() {
  // The composition belongs to the shared window, so it is cancelled only when this edit holds the
  // focus; otherwise it could be another widget's.
  if (GetFocusManager()->Holds(this)) {
    GetFocusManager()->ClearWidget(this);
    if (window_) ime_.CancelComposition(window_);
  }
  GetCaptureWidgetHolder()->ClearWidget(this);
  GetCaretBlinker()->ReleaseOwner(this);
  ime_timer_.Stop();
}

void ZuRichEdit::Initialise(HWND window, const ZuRect& frame, uint32_t style) {
  InitialiseWith(window, frame, style, IMF_DUALFONT,
                 [this](const CREATESTRUCTW* cs) { return CZuTxtWinHost::CreateTextHost(this, cs); });
}

// ---- Text ----

void ZuRichEdit::MoveCaretToEnd() {
  SetFocus();
  // Equal start and end make a bare caret with nothing selected.
  const int n = GetTextLength(GTL_DEFAULT);
  SetSelection(n, n);
}

void ZuRichEdit::MoveCaretToStart() {
  SetFocus();
  SetSelection(0, 0);
}

void ZuRichEdit::Copy() {
  if (!password_) SendTextMessage(WM_COPY, 0, 0);
}

void ZuRichEdit::Cut() {
  if (!password_) SendTextMessage(WM_CUT, 0, 0);
}

void ZuRichEdit::Paste() { SendTextMessage(WM_PASTE, 0, 0); }

bool ZuRichEdit::HasSelection() {
  int start = 0, end = 0;
  GetSelection(&start, &end);
  return start != end;
}

// ---- Appearance ----

void ZuRichEdit::SetFont(const std::u16string& face, int points, bool bold, bool underline, bool italic) {
  if (!host_) return;
  LOGFONTW lf = {};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  // A negative height asks for character height rather than cell height. 12 points give -16, and a
  // scale factor of 1.5 makes that -24.
  lf.lfHeight = -MulDiv(points, 96, 72);
  if (IsHighDpi()) lf.lfHeight = static_cast<LONG>(static_cast<double>(lf.lfHeight) * GetScaleFactor());
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  // At most 31 characters are copied, so the zeroed last element still ends the name.
  std::memcpy(lf.lfFaceName, face.data(), std::min(face.size(), static_cast<size_t>(LF_FACESIZE - 1)) * sizeof(WCHAR));
  lf.lfCharSet = DEFAULT_CHARSET;
  if (bold) lf.lfWeight += FW_BOLD;
  lf.lfUnderline = underline ? 1 : 0;
  lf.lfItalic = italic ? 1 : 0;
  // The handle lives only for this call: SetDefaultFont() must have taken what it needs before it
  // returns.
  if (HFONT font = CreateFontIndirectW(&lf)) {
    host_->SetDefaultFont(font);
    DeleteObject(font);
  }
}

// The mask character serves the engine alone; what the user sees are the squares of
// DrawPassword(). The input method is not touched here: SetFocus() and EnableImeFor() read
// password_ when they next run.
void ZuRichEdit::SetPasswordMode() {
  if (IsFontYahei()) {
    if (host_) host_->SetPasswordChar(0x25CF);
  } else {
    if (host_) host_->SetPasswordChar(u'*');
    SetFont(u"宋体", 8, false, false, false);
  }
  password_ = true;
}

// ---- Focus ----

bool ZuRichEdit::IsFocused() { return GetFocusManager()->Holds(this); }

// Does nothing when the manager already holds this edit. The previous edit's KillFocus() runs
// while the manager still holds that edit, and only then does this one take its place, so the
// engine behind the old edit gets WM_KILLFOCUS before this one gets WM_SETFOCUS.
void ZuRichEdit::SetFocus() {
  PointerHolder* manager = GetFocusManager();
  if (manager->Holds(this)) return;
  // The edit that held the focus gives it up at once: two edits never take the same keys.
  if (auto* previous = dynamic_cast<ZuRichEdit*>(manager->GetWidget())) previous->KillFocus();
  manager->SetWidget(this);
  if (window_) {
    if (password_)
      ime_.DisableIME(window_);
    else
      ime_.EnableIME(window_);
  }
  has_focus_ = true;
  SendTextMessage(WM_SETFOCUS, 0, 0);
  SetCaretOwner();
  Invalidate();
}

void ZuRichEdit::KillFocus() {
  ZuCaretMgr* blinker = GetCaretBlinker();
  if (!has_focus_) {
    if (blinker->IsOwner(this)) blinker->ReleaseOwner(this);
    return;
  }
  // Cleared before the message goes out, so a call that comes back in here takes the short path
  // above. The input method's timer is not stopped here; its next tick finds has_focus_ false and
  // stops it.
  has_focus_ = false;
  SendTextMessage(WM_KILLFOCUS, 0, 0);
  GetFocusManager()->ClearWidget(this);
  if (blinker->IsOwner(this)) blinker->ReleaseOwner(this);
  Invalidate();
}

void ZuRichEdit::OnHoverLost(ZuWidget* next) {
  // Without a next widget the focus stays where it is.
  if (next) KillFocus();
}

void ZuRichEdit::SetCaretOwner() {
  ZuCaretMgr* blinker = GetCaretBlinker();
  // The blinker is started only when ownership changes hands; an edit that already owns the caret
  // is just repainted.
  if (!blinker->IsOwner(this) && blinker->SetOwner(this)) blinker->SetWindowAndStart(window_);
  Invalidate();
}

void ZuRichEdit::OnHostCaretPos(int x, int y) {
  // An unchanged point is dropped, which saves a repaint for each repeated report. A real move
  // asks for a visible caret at the next tick, so it does not vanish while it travels.
  if (caret_point_ == ZuPoint(x, y)) return;
  caret_point_ = ZuPoint(x, y);
  GetCaretBlinker()->ShowAtNextTick(true);
  Invalidate();
}

// CPS_COMPLETE makes the input method commit the pending string as its result. The engine is told
// that the composition ended even when there is no window or input context.
void ZuRichEdit::CompleteComposition() {
  if (window_) {
    if (HIMC himc = ImmGetContext(window_)) {
      ImmNotifyIME(himc, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
      ImmReleaseContext(window_, himc);
    }
  }
  SendTextMessage(WM_IME_ENDCOMPOSITION, 0, 0);
}

void ZuRichEdit::ReleaseCaptureHolder() {
  PointerHolder* holder = GetCaptureWidgetHolder();
  if (holder->Holds(this)) holder->ReleaseWidget(nullptr);
}

// ---- Input method ----

void ZuRichEdit::EnableImeFor(bool ime_off) {
  if (!window_) return;
  if (password_ || ime_off)
    ime_.DisableIME(window_);
  else
    ime_.EnableIME(window_);
}

// Brings the timer in line with the focus: it runs only while the manager holds this edit and
// has_focus_ is set. Repeated calls are harmless, as a running timer is not restarted.
void ZuRichEdit::UpdateImeTimer() {
  if (GetFocusManager()->Holds(this) && has_focus_) {
    if (!ime_timer_.IsRunning())
      ime_timer_.Start(FROM_HERE, base::TimeDelta::FromMilliseconds(kImeTimerMs), this, &ZuRichEdit::OnImeTimer);
  } else if (ime_timer_.IsRunning()) {
    ime_timer_.Stop();
  }
}

// Polls five times a second, so a change in the listener's IsImeDisabled() takes effect without a
// notification, and the input method's window follows the caret.
void ZuRichEdit::OnImeTimer() {
  if (!GetFocusManager()->Holds(this) || !has_focus_) {
    UpdateImeTimer();
    return;
  }
  const bool ime_off = edit_listener_ && edit_listener_->IsImeDisabled();
  EnableImeFor(ime_off);
  // The area starts 5 pixels below the caret's top and is as wide as the whole edit. A caret at
  // (40, 10), 16 high, in an edit 200 wide gives left 40, top 15, right 240, bottom 36.
  const RECT caret = {caret_point_.x, caret_point_.y + 5, caret_point_.x + GetWidth(),
                      caret_point_.y + 5 + caret_height_ + 5};
  const bool moved = caret.left != ime_caret_rect_.left || caret.top != ime_caret_rect_.top ||
                     caret.right != ime_caret_rect_.right || caret.bottom != ime_caret_rect_.bottom;
  if (moved && !password_) {
    ime_caret_rect_ = caret;
    if (window_) ime_.UpdateCaretRect(window_, caret);
  }
}

bool ZuRichEdit::HandleImeMessage(UINT msg, WPARAM wp, LPARAM lp, bool ime_off, ZuHandledFlag* result, int* ret) {
  HWND w = window_;
  switch (msg) {
    case WM_INPUTLANGCHANGE:
      if (!ime_off) {
        const bool open = ImmIsIME(GetKeyboardLayout(0)) != FALSE;
        // Only a change of state touches the timer, and the message always goes on to the relay
        // step.
        if (open != ime_open_) {
          ime_open_ = open;
          UpdateImeTimer();
        }
      }
      return false;
    case WM_IME_SETCONTEXT:
      if (ime_off) return false;
      ime_open_ = wp == 1;
      if (wp == 1) ime_.CreateImeWindow(w);
      ime_.CleanupComposition(w);
      // The system never shows its own composition window.
      *result = static_cast<ZuHandledFlag>(ime_.SetImeWindowStyle(w, msg, wp, lp));
      UpdateImeTimer();
      SendTextMessage(msg, wp, lp);
      *ret = 0;
      return true;
    case WM_IME_STARTCOMPOSITION:
      // State left from an earlier composition is reset before the new one begins. With the input
      // method off, the listener hears of the composition and the engine does not.
      ime_.CreateImeWindow(w);
      ime_.ResetComposition(w);
      UpdateImeTimer();
      if (ime_off) {
        if (edit_listener_) edit_listener_->OnImeComposition(this);
      } else {
        SendTextMessage(msg, wp, lp);
      }
      *ret = 1;
      return true;
    case WM_IME_COMPOSITION: {
      ime_.UpdateImeWindow(w);
      ime_result_received_ = false;
      std::u16string text;
      // The string is not used afterwards: the engine reads the composition from the message
      // itself. What counts here is whether a result came, because that decides if the listener is
      // told below.
      if (ime_.GetResult(w, lp, &text)) {
        ime_.ResetComposition(w);
        ime_result_received_ = true;
      }
      ime_.GetComposition(w, lp, &text, nullptr);
      if (ime_off) {
        if (edit_listener_) edit_listener_->OnImeComposition(this);
        *ret = 1;
        return true;
      }
      SendTextMessage(msg, wp, lp);
      // Answered here: the window's default handling would type the result a second time.
      *result = 1;
      // Must follow the send above, so that GetText() is read after the engine has had the result.
      if (edit_listener_ && ime_result_received_) edit_listener_->OnTextChanged(this, GetText());
      *ret = 0;
      return true;
    }
    case WM_IME_ENDCOMPOSITION:
      // Returning false lets the message go on to the relay step as well.
      if (ime_off) return false;
      if (ime_.is_composing()) ime_.CancelComposition(w);
      ime_.DestroyImeWindow(w);
      SendTextMessage(msg, wp, lp);
      return false;
    default:
      return false;
  }
}

// ---- Messages ----

int ZuRichEdit::OnMessage(HWND, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* result) {
  ZuHandledFlag local = 0;
  if (!result) result = &local;

  // 1. An edit whose focus another widget took gives it up before it sees anything else.
  const bool ime_off = edit_listener_ && edit_listener_->IsImeDisabled();
  PointerHolder* manager = GetFocusManager();
  if (manager->GetWidget() && !manager->Holds(this) && ime_timer_.IsRunning()) ime_timer_.Stop();
  if (has_focus_ && !manager->Holds(this)) KillFocus();

  // 2. The input method, while the edit has the focus or a composition is under way.
  if (has_focus_ || ime_.is_composing() || msg == WM_IME_ENDCOMPOSITION) {
    int ret = 1;
    if (HandleImeMessage(msg, wp, lp, ime_off, result, &ret)) return ret;
  }

  // 3. The steps both text widgets take.
  return RelayInputMessage(msg, wp, lp, result);
}

bool ZuRichEdit::OnRelayedPress(WPARAM wp, LPARAM lp, bool* press_sent) {
  const POINT pt = CursorClientPos(window_);
  const ZuRect frame = GetFrameRect();
  if (!frame.Contains(pt.x, pt.y)) {
    KillFocus();
    return false;
  }
  if (password_) {
    // The caret goes to the dot cell under the cursor (cells 6 pixels wide from x = 3).
    const int x = pt.x - frame.left;
    const int length = GetTextLength(GTL_DEFAULT);
    // Finds the first cell that starts right of the cursor. With x = 10 the starts 3 and 9 are
    // passed and 15 stops the loop, so i = 2, and DrawPassword() draws the caret at 6 * 2 + 3 =
    // 15. A press beyond the last dot stops at the text's length.
    int i = 0;
    while (i < length && !(6 * i + 3 > x || 6 * i + 3 > frame.Width())) ++i;
    SetSelection(i, i);
    SetFocus();
    return true;
  }
  SendTextMessage(WM_LBUTTONDOWN, wp, lp);
  *press_sent = true;
  EnableImeFor(edit_listener_ && edit_listener_->IsImeDisabled());
  SetFocus();
  return false;
}

void ZuRichEdit::OnRelayedMouseMove(WPARAM wp, LPARAM lp) {
  // While the left button is down the holder is left alone, so a drag that leaves the field does
  // not give it up.
  if (!(wp & MK_LBUTTON)) {
    const ZuPoint p = ZuPoint::FromLParam(lp);
    PointerHolder* holder = GetCaptureWidgetHolder();
    if (HitTest(p.x, p.y))
      holder->SetWidget(this);
    else if (holder->Holds(this))
      holder->ReleaseWidget(nullptr);
  }
  if (!password_) SendTextMessage(WM_MOUSEMOVE, wp, lp);
}

void ZuRichEdit::SendInputToEngine(UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* result) {
  if (!password_ || msg == WM_KEYDOWN) {
    LRESULT r = 0;
    SendTextMessage(msg, wp, lp, &r);
    // A zero answer leaves the caller's flag as it was.
    if (r) *result = static_cast<ZuHandledFlag>(r);
  } else if (SendTextMessage(msg, wp, lp) == 1) {
    *result = static_cast<ZuHandledFlag>(DefWindowProcW(window_, msg, wp, lp));
  }
}

// ---- Painting ----

int ZuRichEdit::DoPaint(HDC hdc, const ZuRect& dirty) {
  if (!visible) return 0;
  const ZuRect frame = GetFrameRect();
  if (frame.Intersects(dirty)) {
    Draw(hdc, frame);
    // A password's caret is already drawn inside Draw().
    if (!password_) DrawCaret(hdc);
    PaintChildren(hdc, dirty);
  }
  return 0;
}

// Paints the caret alone, without the text. DrawCaret() handles passwords only when called from
// here, since DoPaint() skips it for them.
void ZuRichEdit::PaintClipped(HDC hdc) {
  const ZuRect frame = GetFrameRect();
  const int saved = SaveDC(hdc);
  IntersectClipRect(hdc, frame.left, frame.top, frame.right, frame.bottom);
  DrawCaret(hdc);
  RestoreDC(hdc, saved);
}

void ZuRichEdit::Draw(HDC hdc, const ZuRect& rect) {
  if (!password_) {
    ZuTextBase::Draw(hdc, rect);
    return;
  }
  // A password shows as dots, one 4 x 4 square per character, and its own caret line. The last dot
  // may start beyond the right edge: the frame clips it so the dots stop there.
  const int saved = SaveDC(hdc);
  IntersectClipRect(hdc, rect.left, rect.top, rect.right, rect.bottom);
  DrawPassword(hdc);
  RestoreDC(hdc, saved);
}

void ZuRichEdit::DrawPassword(HDC hdc) {
  WidgetPainter painter(this);
  const ZuRect b = GetBounds();
  const int n = GetTextLength(GTL_DEFAULT);
  const int y = (b.Height() - 5) / 2;
  for (int i = 0; i < n; ++i) {
    const int x = 6 * i + 3;
    painter.FillRectAntialiased(hdc, ZuRect().SetXYWH(b.left + x, b.top + y, 4, 4), text_color_);
    // Tested after drawing, so the loop is bounded by the width and not by a long text. At width
    // 60 the dot at 57 passes, the one at 63 is drawn, and the loop ends.
    if (x > b.Width()) break;
  }
  ZuCaretMgr* blinker = GetCaretBlinker();
  if (blinker->IsOwner(this) && blinker->IsCaretShown()) {
    int start = 0, end = 0;
    GetSelection(&start, &end);
    // The same step as the dots: after four characters the caret stands at 27, where a fifth dot
    // would start.
    const int x = b.left + 6 * end + 3;
    painter.DrawLine(hdc, ZuPoint(x, b.top + 3), ZuPoint(x, b.top + b.Height() - 3), 1, caret_color_, false);
  }
}

void ZuRichEdit::DrawCaret(HDC hdc) {
  ZuCaretMgr* blinker = GetCaretBlinker();
  // A selection hides the caret, and so does a height the host has not yet reported.
  if (!blinker->IsOwner(this) || !blinker->IsCaretShown() || HasSelection() || caret_height_ <= 0) return;
  // The caret point is the engine's, in the root's client coordinates.
  WidgetPainter painter(this);
  painter.SetOrigin(0, 0);
  const int x = caret_point_.x, y = caret_point_.y, h = caret_height_;
  // The asterisk font gets a longer line: with y = 10 and h = 12 it runs from 7 to 26.
  if (password_ && !IsFontYahei())
    painter.DrawLine(hdc, ZuPoint(x, y - 3), ZuPoint(x, y + h + 4), 1, caret_color_, false);
  else if (IsServer2008())
    painter.DrawLine(hdc, ZuPoint(x, y - 1), ZuPoint(x, y + h + 1), 1, caret_color_, false);
  else
    painter.DrawLine(hdc, ZuPoint(x, y), ZuPoint(x, y + h), 1, caret_color_, false);
}
