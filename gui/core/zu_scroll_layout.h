// "VScrollLayout": stacks its visible children like the vertical layout and scrolls them with its own
// vertical and horizontal bars when they outgrow it; the wheel scrolls 100 px per notch.
#pragma once
#include "gui/core/zu_scroll_bar.h"
#include "gui/core/zu_widget.h"

class ZuScrollVerticalLayout : public ZuWidget, public ZuScrollBarListener {
 public:
  explicit ZuScrollVerticalLayout(ZuWidget* parent);
  ~ZuScrollVerticalLayout() override;

  // Shows or hides each bar by the content size against the layout's (both bars are made).
  virtual void UpdateScrollBars();

  // The bars are no children: each has the layout as parent pointer and is painted, routed and
  // destroyed by the layout. Made on first use.
  ZuScrollBar* GetVScrollBar();
  ZuScrollBar* GetHScrollBar();
  ZuScrollBar* FindVScrollBar() const { return vbar_; }
  ZuScrollBar* FindHScrollBar() const { return hbar_; }
  ZuSize GetContentSize() const { return content_size_; }
  int GetScrollBarWidth() const { return bar_width_; }
  int GetWheelStep() const { return wheel_step_; }

  // ZuScrollBarListener.
  void OnScrollPosChanged(int position, ZuWidget* bar) override;

  // Widget.
  int GetScrollY() override { return v_offset_; }
  int GetScrollX() override { return h_offset_; }
  void MapRectToFrame(ZuWidget* widget, ZuRect* rect) override;
  void SetAttribute(const char* name, const char* value) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  int DoPaint(HDC hdc, const ZuRect& dirty) override;
  // What a child asks to repaint is cut to the layout: nothing of it is painted outside.
  void InvalidateChildRect(ZuWidget* child, const ZuRect& rect) override;
  int ForwardMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override;
  int OnMouseWheel(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;

 protected:
  // Shows a bar with the range content - view when the content is larger, else hides it at 0.
  static void FitBar(ZuScrollBar* bar, int content, int view);
  // Hands the message to a bar whose thumb is dragged (true: it took the message alone), else to
  // both bars (false).
  bool RouteToBars(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled);
  // Whether SetPos places this child (a derived layout may place some children itself).
  virtual bool PlacesChild(ZuWidget*) { return true; }
  // Painted inside the layout's clip after the children, the bars and the layer.
  virtual void PaintOverChildren(HDC, const ZuRect&) {}

  int v_offset_ = 0;
  int h_offset_ = 0;
  int wheel_step_ = 100;
  int bar_width_ = kZuScrollBarWidth;
  ZuSize content_size_;
  ZuScrollBar* vbar_ = nullptr;  // owned
  ZuScrollBar* hbar_ = nullptr;  // owned
};
