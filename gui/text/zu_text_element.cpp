/*
 * Puts one page of text in front of a text engine: queries, selection and search become edit
 * messages sent through SendTextMessage, while window messages enter at OnMessage. There the
 * composition window is placed first, then RelayInputMessage takes over and calls back into
 * OnRelayedPress and SendInputToEngine. has_focus_ gates the composition step, and password_
 * decides how input reaches the engine. Construction creates the host, and without one the text
 * operations return empty results.
 */
#include "gui/text/zu_text_element.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gui/core/widget_painter.h"

namespace {

// Falls back to 96 without a usable device context, so SetFont never scales a height by zero.
int ScreenDpiY(HWND window) {
  HDC dc = GetDC(window);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(window, dc);
  return dpi > 0 ? dpi : 96;
}

}  // namespace

ZuTextElement::ZuTextElement(ZuWidget* parent, HWND window, int left, int top, int right, int bottom, uint32_t style,
                             int, ZuTextElementController* controller)
    : ZuTextBase(parent, window, ZuRect(left, top, right, bottom)) {
  // Set before Initialise, which creates the host and already sends it messages, so the controller
  // is in place by then.
  controller_ = controller;
  Initialise(window, GetFrameRect(), style);
}

ZuTextElement::~ZuTextElement() {
  // Both holders may still point at this element; they must let go before it is gone.
  GetFocusManager()->ClearWidget(this);
  GetCaptureWidgetHolder()->ClearWidget(this);
}

void ZuTextElement::Initialise(HWND window, const ZuRect& frame, uint32_t style) {
  InitialiseWith(window, frame, style, 0,
                 [this](const CREATESTRUCTW* cs) { return TextElementHost::CreateTextHost(this, cs); });
}

// ---- Text ----

int ZuTextElement::GetLineCount() {
  if (!host_) return 0;
  LRESULT count = 0;
  SendTextMessage(EM_GETLINECOUNT, 0, 0, &count);
  return static_cast<int>(count);
}

std::u16string ZuTextElement::GetLine(int index) {
  if (!host_) return std::u16string();
  // 2048 units for the engine plus one for the terminator, which EM_GETLINE does not write itself.
  std::vector<char16_t> buffer(2049, 0);
  buffer[0] = 2048;  // the buffer's size, as the engine reads it
  LRESULT copied = 0;
  SendTextMessage(EM_GETLINE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()), &copied);
  // A line the engine did not write leaves the size word in place.
  if (copied <= 0) return std::u16string();
  buffer[static_cast<size_t>(copied < 2048 ? copied : 2048)] = 0;
  return std::u16string(buffer.data());
}

void ZuTextElement::SelectToPoint(int x, int y, bool forward, int anchor) {
  if (!host_) return;
  // y goes in the high word and x in the low one: x 5, y 2 gives 0x00020005. The mask keeps a
  // negative x from overwriting y.
  const LPARAM point = static_cast<LPARAM>((static_cast<DWORD>(y) << 16) | (static_cast<DWORD>(x) & 0xFFFF));
  SendTextMessage(forward ? EM_PRIVATE_SELECTFROMCP : EM_PRIVATE_SELECTTOEND, static_cast<WPARAM>(anchor), point);
}

// Forward runs from the chosen start to the text's end; backward leaves out FR_DOWN and gives a
// descending range. With 10 to 14 selected, forward starts at 11, so an overlapping hit is still
// found, and backward starts at 9. A bare caret restarts a forward search at 0.
bool ZuTextElement::FindText(int lines, int* position, const std::u16string& text, bool forward) {
  if (!host_) return false;
  FINDTEXTEXW find = {};
  find.lpstrText = text.c_str();
  DWORD flags = 0;
  const int length = GetTextLength(GTL_DEFAULT);
  int s = 0, e = 0;
  GetSelection(&s, &e);
  if (forward) {
    if (position) *position = -1;
    flags = FR_DOWN;
    // From the start of the text, or just past a hit selected already. Starting at the line count
    // taken as a character index skipped the first characters of every page searched.
    const int start = s != e ? s + 1 : 0;
    find.chrg = CHARRANGE{start, length};
  } else if (s == e && s == length) {
    const int c = GetLineCount();
    if (c < lines + c / 2) {
      SetSelection(length, length);
      find.chrg = CHARRANGE{length, 0};
    } else {
      std::u16string all;
      for (int i = 0; i < c; ++i) all += GetLine(i);
      find.chrg = CHARRANGE{static_cast<LONG>(all.size()) - 2, 0};
    }
  } else {
    find.chrg = CHARRANGE{s - 1, 0};
  }
  LRESULT found = -1;
  SendTextMessage(EM_FINDTEXTEX, flags, reinterpret_cast<LPARAM>(&find), &found);
  if (found < 0 || find.chrgText.cpMin < 0) return false;
  // The selection moves only on a hit, to the range the engine wrote into chrgText.
  SendTextMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&find.chrgText));
  if (position) *position = forward ? length : 0;
  return true;
}

// ---- Appearance ----

void ZuTextElement::SetFont(const std::u16string& face, int points, bool bold, bool underline, bool italic) {
  if (!host_) return;
  LOGFONTW lf = {};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  // A negative height asks for character height rather than cell height: 12 points at 96 dpi give
  // -16.
  lf.lfHeight = -MulDiv(points, ScreenDpiY(window_), 72);
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  // Copies at most 31 units, so the zeroed last one still terminates a long name.
  std::memcpy(lf.lfFaceName, face.data(), std::min(face.size(), static_cast<size_t>(LF_FACESIZE - 1)) * sizeof(WCHAR));
  lf.lfCharSet = DEFAULT_CHARSET;
  if (bold) lf.lfWeight += FW_BOLD;
  lf.lfUnderline = underline ? 1 : 0;
  lf.lfItalic = italic ? 1 : 0;
  if (HFONT font = CreateFontIndirectW(&lf)) {
    host_->SetDefaultFont(font);
    // The handle belongs to this function and is valid for the host only during the call above.
    DeleteObject(font);
  }
}

void ZuTextElement::SetPasswordMode() {
  if (host_) host_->SetPasswordChar(password_char_);
  if (!IsFontYahei()) SetFont(u"宋体", 8, false, false, false);
  password_ = true;
}

// ---- Focus ----

void ZuTextElement::SetFocus() {
  if (has_focus_) return;
  // The widget that held the focus before is told it lost it (another element gives it up).
  GetFocusManager()->SetWidget(this);
  has_focus_ = true;
  SendTextMessage(WM_SETFOCUS, 0, 0);
  Invalidate();
}

void ZuTextElement::KillFocus() {
  if (!has_focus_) return;
  // Cleared before the calls below, so a KillFocus arriving during them returns at the guard.
  has_focus_ = false;
  SendTextMessage(WM_KILLFOCUS, 0, 0);
  GetFocusManager()->ClearWidget(this);
  Invalidate();
}

void ZuTextElement::OnHoverLost(ZuWidget*) { KillFocus(); }

// ---- Painting ----

int ZuTextElement::DoPaint(HDC hdc, const ZuRect& dirty) {
  if (!visible) return 0;
  const ZuRect frame = GetFrameRect();
  // A page is taller than the view: only its lines in the dirty rectangle are drawn.
  if (frame.Intersects(dirty)) DrawPart(hdc, frame, frame.Intersect(dirty));
  return 0;
}

// ---- Messages ----

int ZuTextElement::OnMessage(HWND, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* result) {
  // Gives the later steps somewhere to write when the caller passes no result.
  ZuHandledFlag local = 0;
  if (!result) result = &local;

  // 1. Input method: the composition window follows the caret while the element has the focus.
  if (has_focus_ && window_) {
    POINT caret = {0, 0};
    if (msg == WM_IME_STARTCOMPOSITION) {
      HIMC himc = ImmGetContext(window_);
      // The global qualifier is needed because the widget's own GetCaretPos hides the system call.
      // A password, or a caret that cannot be read, cancels the composition instead of placing it.
      if (::GetCaretPos(&caret) && !password_) {
        COMPOSITIONFORM form = {};
        form.dwStyle = CFS_POINT;
        form.ptCurrentPos = caret;
        ImmSetCompositionWindow(himc, &form);
      } else {
        ImmNotifyIME(himc, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
      }
      ImmReleaseContext(window_, himc);
    } else if (msg == WM_IME_NOTIFY && wp == IMN_SETCANDIDATEPOS) {
      if (::GetCaretPos(&caret)) {
        HIMC himc = ImmGetContext(window_);
        COMPOSITIONFORM form = {};
        form.dwStyle = CFS_POINT;
        form.ptCurrentPos = caret;
        ImmSetCompositionWindow(himc, &form);
        ImmReleaseContext(window_, himc);
      }
    }
  }

  // 2. The steps both text widgets take.
  return RelayInputMessage(msg, wp, lp, result);
}

bool ZuTextElement::OnRelayedPress(WPARAM wp, LPARAM lp, bool* press_sent) {
  const int x = LOWORD(lp), y = HIWORD(lp);
  if (!HitTest(x, y)) {
    KillFocus();
    return false;
  }
  // Focus comes before the listener and the engine hear of the press. The answer is false on both
  // paths, so the relay continues; press_sent tells it the engine already had this press.
  SetFocus();
  if (edit_listener_) edit_listener_->OnLButtonDown(this, x, y);
  SendTextMessage(WM_LBUTTONDOWN, wp, lp);
  RECT line = {0, 0, 0, 0};
  SendTextMessage(EM_PRIVATE_LINERECT, reinterpret_cast<WPARAM>(&line),
                  static_cast<LPARAM>((static_cast<DWORD>(y) << 16) | static_cast<DWORD>(x)));
  *press_sent = true;
  return false;
}

// Without a password, only a nonzero engine answer replaces the result. In password mode, messages
// other than WM_KEYDOWN go to the default window procedure when SendTextMessage answers 1, as it
// does without a host.
void ZuTextElement::SendInputToEngine(UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* result) {
  if (!password_) {
    EnsureInputContext();
    LRESULT r = 0;
    SendTextMessage(msg, wp, lp, &r);
    if (r) *result = static_cast<ZuHandledFlag>(r);
  } else if (msg == WM_KEYDOWN) {
    // A key that differs from the reported one goes straight to the engine. If they match,
    // VK_PROCESSKEY only detaches the input context, and another key is sent on, as WM_IME_CHAR,
    // only if it has no scan code.
    const UINT processed = ImmGetVirtualKey(window_);
    if (wp != processed) {
      SendTextMessage(msg, wp, lp);
    } else if (wp == VK_PROCESSKEY) {
      ImmAssociateContext(window_, nullptr);  // the input method is off for a password
    } else if (MapVirtualKeyExW(static_cast<UINT>(wp), MAPVK_VK_TO_VSC, nullptr) == 0) {
      SendTextMessage(WM_IME_CHAR, wp, lp);
    }
  } else if (SendTextMessage(msg, wp, lp) == 1) {
    *result = static_cast<ZuHandledFlag>(DefWindowProcW(window_, msg, wp, lp));
  }
}
