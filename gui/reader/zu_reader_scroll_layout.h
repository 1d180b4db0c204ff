// "ReaderScrollLayout": the scrolling container of the book view. It stacks its children like the
// scroll layout, scrolls them with two bars of its own (the wheel 100 px per notch, animated), keeps
// the find tip at the top of the view, draws a background image and a shadow strip along its top, and
// takes the reader widget as a partner: the reader hears its scroll positions, may claim all mouse
// messages while it drags a selection, answers cursor requests and sets the horizontal range.
#pragma once
#include <memory>

#include "gui/core/zu_scroll_bar.h"
#include "gui/core/zu_widget.h"
#include "gui/draw/zu_image.h"

class ZuReaderScrollVerticalLayout : public ZuWidget, public ZuScrollBarListener {
 public:
  explicit ZuReaderScrollVerticalLayout(ZuWidget* parent);
  ~ZuReaderScrollVerticalLayout() override;

  void SetScrollBarListener(ZuScrollBarListener* listener) { scroll_listener_ = listener; }
  void SetReaderWidget(ZuWidget* reader) { reader_ = reader; }
  ZuWidget* GetReaderWidget() const { return reader_; }
  // The vertical bar's position; setting it reports back through OnScrollPosChanged.
  void SetScrollPos(int position);
  int GetScrollPos();

  virtual void UpdateScrollBars();
  ZuScrollBar* GetVScrollBar();
  ZuScrollBar* GetHScrollBar();
  ZuScrollBar* FindVScrollBar() const { return vbar_; }
  ZuScrollBar* FindHScrollBar() const { return hbar_; }
  ZuSize GetContentSize() const { return content_size_; }
  ZuWidget* GetFindTip() const { return find_tip_; }
  int GetWheelStep() const { return wheel_step_; }

  // ZuScrollBarListener.
  void OnScrollPosChanged(int position, ZuWidget* bar) override;
  bool IsScrollActive(ZuWidget*) override { return false; }
  int GetScrollExtent(ZuWidget*) override { return 0; }

  // Widget.
  ZuWidget* FindWidgetAtPoint(int x, int y, int flag) override;
  int DoPaint(HDC hdc, const ZuRect& dirty) override;
  void PaintChildren(HDC hdc, const ZuRect& dirty) override;
  int ForwardMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override;
  int OnMouseWheel(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnSetCursor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int GetScrollY() override { return v_offset_; }
  int GetScrollX() override { return h_offset_; }
  void MapRectToFrame(ZuWidget* widget, ZuRect* rect) override;
  void SetAttribute(const char* name, const char* value) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  void Render(HDC hdc) override;
  std::u16string GetWidgetClass() override { return u"ZuReaderScrollVerticalLayout"; }

 private:
  void PlaceFindTip(int position);

  ZuWidget* find_tip_ = nullptr;  // not owned
  int last_v_pos_ = 0;
  int wheel_step_ = 100;
  int v_offset_ = 0;
  int bar_width_ = 13;
  int h_offset_ = 0;
  ZuScrollBar* vbar_ = nullptr;  // owned, not a child
  ZuScrollBar* hbar_ = nullptr;  // owned, not a child
  ZuScrollBarListener* scroll_listener_ = nullptr;
  ZuWidget* reader_ = nullptr;
  ZuSize content_size_;
  SkinImage* background_ = nullptr;  // the skin cache owns it
  std::unique_ptr<PixelBuffer> shadow_;
};
