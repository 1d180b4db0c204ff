// "ReaderScrollLayout": the scrolling container of the book view. It is the scroll layout (children
// stacked, two bars of its own, the wheel 100 px per notch, animated) with what the reader needs on
// top: it keeps the find tip at the top of the view, draws a background image ("SetImage": a skin
// name, or a picture file read on the picture thread) and a shadow strip along its top, and takes the reader widget as a partner: the reader hears its scroll positions, may
// claim all mouse messages while it drags a selection, answers cursor requests and sets the
// horizontal range.
#pragma once
#include <memory>

#include "gui/core/zu_scroll_layout.h"
#include "gui/draw/zu_image.h"
#include "gui/reader/zu_page_picture.h"

class ZuReaderScrollVerticalLayout : public ZuScrollVerticalLayout {
 public:
  explicit ZuReaderScrollVerticalLayout(ZuWidget* parent);
  ~ZuReaderScrollVerticalLayout() override;

  void SetScrollBarListener(ZuScrollBarListener* listener) { scroll_listener_ = listener; }
  void SetReaderWidget(ZuWidget* reader) { reader_ = reader; }
  ZuWidget* GetReaderWidget() const { return reader_; }
  // The vertical bar's position; setting it reports back through OnScrollPosChanged.
  void SetScrollPos(int position);
  int GetScrollPos();
  ZuWidget* GetFindTip() const { return find_tip_; }
  // The background drawn (null for none), and whether a picture chosen for it is still being read.
  const SkinImage* GetBackground() const { return background_; }
  bool BackgroundPending() const { return background_job_.Pending(); }

  // The horizontal range follows the reader widget's width, not the content's.
  void UpdateScrollBars() override;

  // ZuScrollBarListener.
  void OnScrollPosChanged(int position, ZuWidget* bar) override;
  // The part of the layout (frame coordinates) the pages show in: without the strips of the
  // visible bars and the corner between them.
  ZuRect GetViewRect();
  bool IsScrollActive(ZuWidget*) override { return false; }
  int GetScrollExtent(ZuWidget*) override { return 0; }

  // Widget.
  ZuWidget* FindWidgetAtPoint(int x, int y, int flag) override;
  int DoPaint(HDC hdc, const ZuRect& dirty) override;
  void PaintChildren(HDC hdc, const ZuRect& dirty) override;
  int ForwardMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override;
  int OnSetCursor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void SetAttribute(const char* name, const char* value) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  void Render(HDC hdc) override;
  std::u16string GetWidgetClass() override { return u"ZuReaderScrollVerticalLayout"; }

 protected:
  bool PlacesChild(ZuWidget* child) override { return child != find_tip_; }
  void PaintOverChildren(HDC hdc, const ZuRect& clip) override;

 private:
  void PlaceFindTip(int position);
  // The picture decoded for the background becomes the view's own bitmap; false when none can be made.
  bool TakeBackground(const SharedPageBitmap& picture);

  ZuWidget* find_tip_ = nullptr;  // not owned
  ZuScrollBarListener* scroll_listener_ = nullptr;
  ZuWidget* reader_ = nullptr;
  SkinImage* background_ = nullptr;  // the skin cache owns it, or own_background_ does
  std::unique_ptr<SkinImage, void (*)(SkinImage*)> own_background_{nullptr, &DeleteSkinImage};
  page_picture::Job background_job_;  // the picture chosen last, being read
  std::unique_ptr<PixelBuffer> shadow_;
};
