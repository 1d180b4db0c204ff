// NativeWidget: the root of a widget tree that owns a frameless top-level window. It turns the
// window's messages into calls on the tree, paints the whole tree through one memory bitmap, answers
// the tree's window questions from the real window, and adds the window commands, the "NativeClose"
// veto, the modal loop, the maximise box and the shadow companion.
//
// Sources: zu_native_widget.cpp (creation, message map, geometry, painting, mouse, tooltips),
// zu_native_widget_commands.cpp (commands, closing, modal loop, shadow).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "base/weak_ptr.h"
#include "gui/core/zu_control_interfaces.h"
#include "gui/core/zu_widget.h"
#include "gui/draw/zu_image.h"

class ZuGuiClient;
class ZuWidgetWindowImpl;
class ZuThemeWidget;

// The window creation record the factory fills from a layout's "Window" element.
struct ZuWindowCreateParams {
  bool owned = false;
  bool modal = false;
  bool shadow = false;
  bool default_shadow_type = true;
  bool resizable = false;
  HWND owner = nullptr;
  ZuRect rect;  // from "Size": (0, 0, width, height)
  // From "min_size": the smallest size the user can drag the window to, (0, 0, width, height);
  // empty for the size of "Size".
  ZuRect min_size;
  std::u16string bk_image;
  std::u16string title = u"Widget";
  std::u16string id;
  ZuRect corners;  // "draw_bk_corner": the left, top, right and bottom insets in the four fields
};

class NativeWidget : public ZuWidget, public ZuCheckBoxListener {
 public:
  NativeWidget();
  ~NativeWidget() override;

  // A new widget with its hidden window (the widget exists even when the window could not be made).
  static NativeWidget* CreateFromLayout(ZuWindowCreateParams params);
  // Registers the class and creates the window with this widget as creation parameter.
  HWND CreateNativeWindow(HWND owner, const std::u16string& title, DWORD style, DWORD ex_style, int x, int y,
                          int width, int height, HMENU menu);
  bool RegisterWindowClass();
  // Centres the window over `over` (the work area when null), kept inside the work area.
  void CenterWindow(HWND over);
  void LockPaint();
  void UnlockPaint();
  // The window's own background image (the skin cache's image of the name) and its nine-grid insets
  // (left, top, right, bottom amounts in the four fields).
  void SetBackgroundImage(const std::u16string& name);
  void SetBkCorners(const ZuRect& insets) { bk_corners_ = insets; }
  SkinImage* GetWindowImage() const { return window_image_; }
  ZuRect GetBkCorners() const { return bk_corners_; }
  void AttachClient(ZuGuiClient* client) { client_ = client; }
  // The next layout pass runs even for an unchanged frame (the tree was built after the window's
  // first size message).
  void InvalidateLayout() { last_frame_rect_ = ZuRect(-1, -1, -1, -1); }
  // Posts WM_CLOSE after marking the window as closing.
  void Close();
  bool IsClosing() const { return closing_; }
  // Runs the window modally until its close (see zu_native_widget_commands.cpp). The widget is gone
  // when it returns unless a "NativeClose" handler kept the window.
  void RunModal();
  // The window's buttons its keys press, as in every dialog: Return and Space the default button,
  // Escape the one that closes the window as cancelled (elements of the tree by id; empty: none).
  // Keys a widget of the tree takes, and Return and Space while an editor has the keyboard, stay
  // that widget's.
  void SetDialogButtons(std::u16string default_id, std::u16string cancel_id);
  void MoveWindowTo(const ZuRect& screen_rect);
  void Maximize();
  ZuRect GetLayoutSize() const { return layout_size_; }
  bool IsResizable() const { return resizable_; }
  bool HasShadow() const { return shadow_; }
  bool IsDefaultShadowType() const { return default_shadow_type_; }
  // The shadow companion.
  void ExtendFrameIntoClientArea();
  void CreateShadowWindow();
  void PlaceShadowWindow();
  void PlaceShadowWindowLater();
  void CloseShadowWindow();
  ZuThemeWidget* GetShadowWindow() const;
  // The rectangle the companion covers around a window rectangle.
  ZuRect ShadowRectAround(const RECT& window_rect) const;
  ZuWidget* GetMaximizeBox() const { return check_box_.get(); }
  const std::vector<base::WeakPtr<ZuWidget>>& GetDraggers() const { return draggers_; }
  HWND GetTooltipWindow() const { return tooltip_; }
  // Hides the tooltip when one is shown.
  void HideTooltip();

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  // ---- Operations added to the widget's ----
  virtual LRESULT ProcessMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  virtual POINT GetCursorScreenPos();
  virtual LRESULT OnCreate(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnPaint(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnRedrawRequest(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnNcActivate(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnActivateAppChange(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnEraseBkgnd(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnActivate(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnDeferredActivate(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnNcCalcSize(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnSize(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnSizing(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnMove(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnSysCommand(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnGetMinMaxInfo(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnWindowPosChanged(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnLButtonDown(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnLButtonUp(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnRButtonDown(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnClose(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnDestroy(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnShowWindow(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnMouseMove(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnMouseLeave(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnMouseHover(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnNcHitTest(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnSetCursorMessage(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnImeSetContext(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  virtual LRESULT OnImeStartComposition(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  // After WM_NCDESTROY: deletes the widget.
  virtual void OnFinalMessage(HWND hwnd);
  virtual void UpdateLayered();
  virtual void Minimize();
  virtual bool IsMinimized();
  virtual void Restore();
  virtual const WCHAR* GetWindowClassName() { return u"VelmGUI"; }
  virtual UINT GetClassStyle() { return 11; }
  // The background image as a nine-grid over the client area.
  virtual void PaintWindowImage(HDC hdc, const ZuRect& dirty);

  // The base overloads stay visible beside the message-map handlers of the same names.
  using ZuWidget::OnLButtonDown;
  using ZuWidget::OnLButtonUp;
  using ZuWidget::OnMouseLeave;
  using ZuWidget::OnMouseMove;

  // ---- Widget operations answered from the window ----
  int OnMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* result) override;
  ZuWidgetWindow* GetWidgetWindow() override;
  int DoPaint(HDC hdc, const ZuRect& dirty) override;
  int ForwardMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override;
  int OnSetCursor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void BindEvent(std::u16string name, ZuGuiEventHandler* handler) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  void SetContextLayer(ZuWidget* layer) override;
  bool HasCapture() override;
  void CaptureMouse() override;
  void ReleaseMouse() override;
  void InvalidateChildRect(ZuWidget* child, const ZuRect& rect) override;
  void Invalidate() override;
  ZuPoint GetCursorClientPos() override;
  ZuRect GetFrameRect() override;
  ZuRect GetBounds() override;
  ZuRect GetScreenRect() override;
  int GetX() override;
  int GetY() override;
  int GetWidth() override;
  int GetHeight() override;
  HWND GetHwnd() override { return hwnd; }
  ZuPoint ClientToScreen(int x, int y) override;
  void Show() override;
  void Hide() override;
  bool IsShownOnScreen(ZuWidget* widget = nullptr) override;
  ZuGuiClient* GetOwnerFrame() override { return client_; }
  void AttachDragger(ZuWidget* dragger) override;
  void AttachCheckBox(ZuWidget* box) override;
  void OnDragMove(ZuWidget* dragger, const ZuPoint& offset) override;

  // ---- The maximise box ----
  void OnCheckBoxChanged(ZuWidget* box, bool checked) override;
  void OnCheckBoxClicked(ZuWidget* box) override;

 protected:
  // Closes an open context layer: the layer and its parent lose the focus, the layer is forgotten.
  void CloseContextLayer(bool parent_first);
  ZuRect ComputeWindowLayerRect(const ZuPoint& extra);
  bool IsMaximizedWindow();
  // Whether a press on this widget in the caption strip moves the window: none of it and its
  // parents takes the mouse for itself.
  bool IsMoveArea(ZuWidget* under);
  // The forwarding of a message to the tree (and an open context layer).
  int ForwardToTree(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled);
  // A key the tree left: clicks the dialog button it stands for; false when there is none.
  bool PressDialogButton(WPARAM key);
  void ExecResize(ZuGuiArgs* args);
  void ExecMove(ZuGuiArgs* args);
  void ExecExitMainLoop();
  void ExecReloadSkin(ZuGuiArgs* args);
  void PositionShadow(const ZuRect& rect, bool show_if_hidden);
  void DrawContextLayer(HDC hdc, const ZuRect& dirty, ZuWidget* context);
  void PaintTree(HDC hdc, const ZuRect& dirty);
  // Makes `paint_buffer_` the client's size, or clears the area about to be painted in the one
  // kept (unless nothing was drawn on it yet, or `clear` is off: the paint covers the area whole);
  // an empty `dirty` only makes it, ahead of the first paint. False when no bitmap could be made.
  bool PreparePaintBuffer(HDC reference, int width, int height, const ZuRect& dirty, bool clear = true);
  // Whether the tree's paint of `dirty` leaves every pixel of it opaque, whatever lay there.
  bool CoversOpaque(const ZuRect& dirty);

 protected:
  bool PaintsPlainly() override;

 private:

  HWND owner_hwnd_ = nullptr;
  DWORD window_style_ = 0;
  SkinImage* window_image_ = nullptr;  // the skin cache owns it
  ZuRect bk_corners_;
  ZuGuiClient* client_ = nullptr;
  std::unique_ptr<ZuWidgetWindowImpl> window_object_;
  base::WeakPtr<ZuWidget> shadow_window_;
  ZuRect shadow_margins_ = ZuRect().SetXYWH(-10, -9, -8, -9);
  ZuRect initial_rect_;
  ZuRect layout_size_;
  bool own_min_size_ = false;  // "min_size" was given
  ZuRect last_frame_rect_;
  POINT last_shadow_pos_{0, 0};
  std::vector<base::WeakPtr<ZuWidget>> draggers_;
  base::WeakPtr<ZuWidget> check_box_;
  std::u16string default_button_, cancel_button_;
  HWND tooltip_ = nullptr;
  TOOLINFOW tool_{};
  std::u16string tip_text_;
  bool tracking_ = false;
  int paint_lock_ = 0;
  bool closing_ = false;
  bool resizable_ = false;
  bool shadow_ = false;
  bool default_shadow_type_ = true;
  bool skip_next_erase_ = true;
  bool in_erase_ = false;
  bool restore_pending_ = false;
  bool first_deferred_activation_ = true;
  // The editor of this window that had the keyboard when the window lost the activation: it has it
  // again when the window is activated again, as on every desktop (its deactivation took it).
  base::WeakPtr<ZuWidget> focus_at_deactivation_;
  // Keeps the editor of this window that holds the keyboard as the window is deactivated.
  void KeepFocusAtDeactivation();
  // Gives it back on the window's activation, unless it went (hidden, disabled, gone, out of this
  // window) or another widget took the keyboard meanwhile.
  void RestoreFocusAtActivation();
  int caption_height_ = 40;
  int caption_right_margin_ = 100;
  void* dwm_extend_ = nullptr;
  ZuNativeDevice device_;
  bool device_attached_ = false;
  std::unique_ptr<ZuMemoryDC> anime_snapshot_;
  // The client-sized bitmap every paint draws into before the window gets it: kept from paint to
  // paint (made again only when the size changes), so a paint touches no fresh memory.
  std::unique_ptr<ZuMemoryDC> paint_buffer_;
  bool paint_buffer_blank_ = false;  // nothing drawn on it since it was made
  std::unique_ptr<SkinImage, void (*)(SkinImage*)> backdrop_{nullptr, &DeleteSkinImage};
  ZuGuiEvent native_close_handlers_;
  // Delayed shadow placements hold the window through this; they do nothing once it is gone.
  base::WeakPtrFactory<NativeWidget> shadow_weak_{this};
};
