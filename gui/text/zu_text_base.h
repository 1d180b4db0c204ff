// What the two windowless text widgets share: ZuTextElement (a reader page's text) and ZuRichEdit (the
// edit box's field) keep the same state, wrap the same engine messages for their text operations,
// relay input messages to the engine through the same steps (RelayInputMessage), and answer their
// text host the same way. Each class adds its own first steps for a message (focus, input method),
// the steps where they differ (a press, a mouse move, the keys the listener hears of, the engine's
// part of a password), focus and painting.
//
// Without a host (the engine could not be made) every operation does nothing and answers "" or 0.
#pragma once
#include <cstdint>
#include <string>

#include "gui/core/zu_control_interfaces.h"
#include "gui/core/zu_focus_return.h"
#include "gui/core/zu_widget.h"
#include "gui/text/text_host.h"
#include "gui/text/zu_text_interfaces.h"

class ZuTextBase : public ZuWidget, public ZuFocusKiller, public ZuFocusReturn {
 public:
  ~ZuTextBase() override;

  // ---- The four operations the text widgets add ----
  // Without a host, and for WM_LBUTTONDBLCLK, answers 1 and sends nothing; else the engine's answer.
  virtual int SendTextMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result = nullptr);
  virtual bool IsTextWidget() { return true; }
  // Notifications of the engine other than a resize request: both widgets ignore them.
  virtual void OnTxNotify(DWORD code, void* info);
  virtual void SetTextRect(const ZuRect& rect);

  // ---- Text operations ----
  int GetTextLength(DWORD flags = 0);
  std::u16string GetText();
  void ReplaceSelection(const std::u16string& text);
  void GetSelection(int* start, int* end);
  std::u16string GetSelectedText();
  LRESULT AppendText(const std::u16string& text, bool undoable);
  LRESULT SetSelection(int start, int end);
  void ClearSelection() { SetSelection(-1, 0); }
  // Takes the focus and selects everything.
  void SelectAll();
  // Replaces the whole text (undoable) and repaints.
  void SetText(const std::u16string& text);
  void ScrollVerticalTo(int position, int unused = 0);
  void GetVScrollInfo(LONG* min, LONG* max, LONG* pos, LONG* page, BOOL* enabled);

  // ---- Appearance ----
  void SetRichText(bool on);
  void SetReadOnly(bool on);
  void SetAlignCenter(bool on);
  void SetCaretColor(uint32_t color) { caret_color_ = color; }
  void SetFontHandle(HFONT font);
  void SetFontHeight(int height);
  void SetTextColor(uint32_t color);

  // ---- Listeners ----
  void SetEditListener(ZuEidtTextListener* listener) { edit_listener_ = listener; }
  ZuEidtTextListener* GetEditListener() const { return edit_listener_; }
  void SetTextHostListener(ZuTextHostListener* listener) { host_listener_ = listener; }
  ZuTextHostListener* GetTextHostListener() const { return host_listener_; }
  void SetController(ZuTextElementController* controller) { controller_ = controller; }
  ZuTextElementController* GetController() const { return controller_; }

  // ---- State ----
  ZuTextHostBase* GetHost() const { return host_; }
  IQuorTextServices* GetTextServices() const { return host_ ? host_->GetTextServices() : nullptr; }
  HWND GetWindow() const { return window_; }
  bool HasFocus() const { return has_focus_; }
  bool IsReadOnly() const { return read_only_; }
  bool IsPasswordMode() const { return password_; }
  bool IsRichText() const { return rich_text_; }
  int GetMaxLength() const { return max_length_; }
  uint32_t GetTextColor() const { return text_color_; }
  uint32_t GetCaretColor() const { return caret_color_; }
  int GetFontHeight() const { return font_height_; }
  bool IsScrollBarShown() const { return bar_shown_; }
  int GetScrollMin() const { return scroll_min_; }
  int GetScrollMax() const { return scroll_max_; }
  int GetScrollPos() const { return scroll_pos_; }
  ZuPoint GetCaretPoint() const { return caret_point_; }

  // ---- Widget ----
  ZuPoint GetCaretPos() override { return caret_point_; }
  bool WantsCaret() override;
  bool IsWindowDragArea() override { return false; }
  int OnSetCursor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void Invalidate() override;
  void SetBoundsRect(const ZuRect& rect) override;
  void Render(HDC hdc) override;

  // ---- What the host asks of its owner ----
  void OnHostScrollBarVisible(bool show);
  void OnHostScrollRange(int min, int max);
  void OnHostScrollPos(int pos);
  virtual void OnHostCaretPos(int x, int y);
  virtual void OnHostCaretHeight(int) {}
  // The colour of a system colour index: the controller's, else the highlight pair, else the system's.
  COLORREF HostSysColor(int index);

 protected:
  ZuTextBase(ZuWidget* parent, HWND window, const ZuRect& rect);
  // The creation steps shared by both widgets: plain text for ES_AUTOHSCROLL, the host, transparent,
  // language options, in-place activation, font height 13. The host is made by `make_host`.
  template <class MakeHost>
  void InitialiseWith(HWND window, const ZuRect& frame, uint32_t style, LPARAM lang_options, MakeHost make_host);
  // The engine draws the text into the rectangle.
  virtual void Draw(HDC hdc, const ZuRect& rect);
  // The engine draws the text laid out in `rect`, only what lies in `update` (lines outside it are
  // not drawn at all).
  void DrawPart(HDC hdc, const ZuRect& rect, const ZuRect& update);

  // ---- Focus ----
  // The widget takes the keyboard focus (each in its own way: the focus manager, the caret).
  virtual void SetFocus() = 0;
  // The window activated again gives the focus back that its deactivation took.
  void RestoreFocus() override { SetFocus(); }

  // ---- Input messages, relayed to the engine ----
  // The steps both widgets take after their own first ones: only input messages go on; per message
  // (a press, a double click, a move, a release, deactivation, Tab); what the edit listener lets
  // through; the engine (a press went there already); the listener hears of the change and of Delete
  // after the engine. Answers the widget's OnMessage answer.
  int RelayInputMessage(UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* result);
  // A left press: the widget takes it (focus, the engine) or, outside it, gives up the focus. True
  // when the message ends there (answered 0); `*press_sent` when the engine had the press.
  virtual bool OnRelayedPress(WPARAM wp, LPARAM lp, bool* press_sent) = 0;
  // A mouse move; the message ends there (answered 0).
  virtual void OnRelayedMouseMove(WPARAM wp, LPARAM lp) = 0;
  // Whether the edit listener hears of this key going down (Return, Tab and Delete aside).
  virtual bool TellsListenerOfKey(WPARAM key) const = 0;
  // What passed the listener goes to the engine; the engine's answer, where it has one, into `*result`.
  virtual void SendInputToEngine(UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* result) = 0;
  // The window has an input context (one is made and associated when it has none).
  void EnsureInputContext();
  // Tells the engine its client rectangle changed (it reads the new one before it next lays out).
  void NotifyClientRectChange();
  // Fills a creation record for the host.
  static CREATESTRUCTW MakeCreateRecord(uint32_t style, const ZuRect& frame);

  HWND window_ = nullptr;
  HFONT font_ = nullptr;  // not owned
  ZuRect text_rect_;
  ZuEidtTextListener* edit_listener_ = nullptr;
  ZuTextHostListener* host_listener_ = nullptr;
  ZuTextElementController* controller_ = nullptr;
  ZuTextHostBase* host_ = nullptr;  // one reference
  bool bar_shown_ = false;
  int scroll_min_ = 0;
  int scroll_max_ = 0;
  int scroll_pos_ = 0;
  ZuPoint caret_point_;
  bool rich_text_ = true;
  bool read_only_ = false;
  bool password_ = false;
  bool has_focus_ = false;
  uint32_t text_color_ = 0xFE301C00u;
  int font_height_ = -1;
  int max_length_ = 0x7FFF;
  WCHAR password_char_ = 0x25CF;
  uint32_t caret_color_ = 0xFF383838u;
};

template <class MakeHost>
void ZuTextBase::InitialiseWith(HWND window, const ZuRect& frame, uint32_t style, LPARAM lang_options,
                                MakeHost make_host) {
  if (style & ES_AUTOHSCROLL) SetRichText(false);
  bar_shown_ = false;
  scroll_min_ = scroll_max_ = scroll_pos_ = 0;
  window_ = window;
  text_rect_ = frame;
  const CREATESTRUCTW cs = MakeCreateRecord(style, frame);
  host_ = make_host(&cs);
  if (!host_) return;
  host_->SetTransparent(true);
  SendTextMessage(EM_SETLANGOPTIONS, 0, lang_options);
  host_->InPlaceActivate(nullptr);
  if (frame.Width() > 0 || frame.Height() > 0) NotifyClientRectChange();
  SetFontHeight(13);
}
