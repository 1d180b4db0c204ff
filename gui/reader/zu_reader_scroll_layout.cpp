// The reader's scroll layout.
#include "gui/reader/zu_reader_scroll_layout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/logging.h"
#include "common/zu_string_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_style_sheet.h"
#include "gui/reader/zu_novel_widget.h"
#include "gui/reader/zu_reader_interfaces.h"
#include "win/file_name_display.h"

ZuReaderScrollVerticalLayout::ZuReaderScrollVerticalLayout(ZuWidget* parent) : ZuScrollVerticalLayout(parent) {}

ZuReaderScrollVerticalLayout::~ZuReaderScrollVerticalLayout() {
  // The children (the reader among them) go while this is still a whole layout: the reader lets go
  // of it in its own destructor.
  DeleteChildren();
  reader_ = nullptr;
  scroll_listener_ = nullptr;
}

void ZuReaderScrollVerticalLayout::SetScrollPos(int position) { GetVScrollBar()->SetScrollPos(position); }

int ZuReaderScrollVerticalLayout::GetScrollPos() { return vbar_ ? vbar_->GetScrollPos() : 0; }

void ZuReaderScrollVerticalLayout::PlaceFindTip(int position) {
  if (find_tip_) find_tip_->SetPos(ZuRect().SetXYWH(0, 2 * position + 10, GetWidth(), 50));
}

void ZuReaderScrollVerticalLayout::OnScrollPosChanged(int position, ZuWidget* bar) {
  ZuScrollVerticalLayout::OnScrollPosChanged(position, bar);
  if (!bar || bar != vbar_) return;
  if (scroll_listener_) scroll_listener_->OnScrollPosChanged(position, bar);
  PlaceFindTip(position);
}

void ZuReaderScrollVerticalLayout::SetAttribute(const char* name, const char* value) {
  ZuScrollVerticalLayout::SetAttribute(name, value);
  if (name && value && std::strcmp(name, "tip_area") == 0) find_tip_ = GetElement(NarrowToWide(value, 0));
}

void ZuReaderScrollVerticalLayout::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuScrollVerticalLayout::ExecCommand(name, args);
  if (args && name == u"SetImage") {
    const std::u16string path = args->GetChildWString("image_path");
    background_job_.Cancel();
    // A skin picture (a name in the package or beside the program), or none.
    if (SkinImage* skin = path.empty() ? nullptr : GetSkinImage(path)) {
      own_background_.reset();
      background_ = skin;
      Invalidate();
      return;
    }
    if (path.empty()) {
      own_background_.reset();
      background_ = nullptr;
      Invalidate();
      return;
    }
    // A picture the person chose, a file anywhere: read and made at most the screen's size on the
    // picture thread (it is stretched over the view, never drawn larger), while the window goes on
    // with what it showed. A file that is no picture (or past the bound pictures are read within)
    // is said at once; one that turns out broken leaves the view as it was.
    if (!page_picture::MayBePicture(path)) {
      args->SetChildString("Error", "NoPicture");
      return;
    }
    const ZuSize most(std::max(GetSystemMetrics(SM_CXVIRTUALSCREEN), GetWidth()),
                      std::max(GetSystemMetrics(SM_CYVIRTUALSCREEN), GetHeight()));
    page_picture::Fit fit = nullptr;
    if (most.width > 0 && most.height > 0)
      fit = [most](ZuSize full) { return ZuSize(std::min(full.width, most.width), std::min(full.height, most.height)); };
    background_job_.Start<page_picture::PictureRef>(
        [path, fit](const std::atomic<bool>& stop) { return page_picture::Own(page_picture::Decode(path, &stop, fit)); },
        [this, path](page_picture::PictureRef picture) {
          if (!picture || !TakeBackground(*picture)) {
            LOG(WARNING) << "The view's picture " << WideToNarrow(velm::FileNameForDisplay(path))
                         << " could not be decoded; the view keeps its background";
          }
        });
  }
}

bool ZuReaderScrollVerticalLayout::TakeBackground(const SharedPageBitmap& picture) {
  const uint32_t* pixels = picture.Pixels();
  const int w = picture.Width(), h = picture.Height();
  if (!pixels || w <= 0 || h <= 0) return false;
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = -h;  // top row first, as the picture's
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) {
    if (bitmap) DeleteObject(bitmap);
    return false;
  }
  // Laid over black, as the file's picture always was: its premultiplied colours, opaque.
  auto* to = static_cast<uint32_t*>(bits);
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  for (size_t i = 0; i < n; ++i) to[i] = pixels[i] | 0xFF000000u;
  auto* image = new SkinImage();
  image->bitmap = bitmap;
  image->width = w;
  image->height = h;
  own_background_.reset(image);
  background_ = image;
  Invalidate();
  return true;
}

void ZuReaderScrollVerticalLayout::SetPos(const ZuRect& rect) {
  // The find tip keeps its own place at the top of the view.
  if (!find_tip_) find_tip_ = GetElement(u"text_find_tip");
  ZuScrollVerticalLayout::SetPos(rect);
  PlaceFindTip(GetScrollPos());
}

void ZuReaderScrollVerticalLayout::UpdateScrollBars() {
  FitBar(GetVScrollBar(), content_size_.height, GetHeight());
  if (!reader_) return;
  // The reader's width is the one it fixed for its pages (the widest line with the margins); the
  // box layout around it may stretch its bounds to the view, which says nothing about the pages.
  // What the vertical bar covers is no part of the view, or the bar would lie over the text.
  const int pages = reader_->IsFixedWidth() ? reader_->GetFixedWidth() : reader_->GetWidth();
  const int view = GetWidth() - (GetVScrollBar()->IsVisible() ? GetScrollBarWidth() : 0);
  FitBar(GetHScrollBar(), pages, view);
  // Likewise the horizontal bar: the last line scrolls up above it.
  if (GetHScrollBar()->IsVisible()) FitBar(GetVScrollBar(), content_size_.height, GetHeight() - GetScrollBarWidth());
}

ZuWidget* ZuReaderScrollVerticalLayout::FindWidgetAtPoint(int x, int y, int) {
  if (vbar_ && vbar_->IsVisible() && vbar_->HitTest(x, y)) return vbar_;
  if (hbar_ && hbar_->IsVisible() && hbar_->HitTest(x, y)) return hbar_;
  return this;
}

void ZuReaderScrollVerticalLayout::Render(HDC hdc) {
  if (!background_) return;
  WidgetPainter painter(this);
  painter.DrawBitmapExtendEdges(hdc, background_, GetBounds(),
                                ZuRect().SetXYWH(0, 0, background_->width, background_->height), 255);
}

ZuRect ZuReaderScrollVerticalLayout::GetViewRect() {
  ZuRect view = GetFrameRect();
  if (vbar_ && vbar_->IsVisible()) view.right = std::max(view.left, view.right - GetScrollBarWidth());
  if (hbar_ && hbar_->IsVisible()) view.bottom = std::max(view.top, view.bottom - GetScrollBarWidth());
  return view;
}

void ZuReaderScrollVerticalLayout::PaintChildren(HDC hdc, const ZuRect& dirty) {
  // The pages stop where the bars' strips begin, the corner between them too: no bar or corner
  // ever shows the text.
  const int saved = SaveDC(hdc);
  const ZuRect view = GetViewRect();
  IntersectClipRect(hdc, view.left, view.top, view.right, view.bottom);
  std::vector<ZuWidget*> list = children;
  for (ZuWidget* c : list)
    if (c && c != find_tip_) c->DoPaint(hdc, dirty);
  RestoreDC(hdc, saved);
}

int ZuReaderScrollVerticalLayout::DoPaint(HDC hdc, const ZuRect& dirty) {
  if (!visible || !GetFrameRect().Intersects(dirty)) return 0;
  StyleStateSet* style = GetClassStyle();
  if (style && !shadow_) {
    // The top shadow strip, rendered once from the style's shadow.
    const StyleRecord& s = style->basic();
    const int sw = s.shadow_padding.Width(), sh = s.shadow_padding.Height();
    const int bw = 2 * sw + 20, bh = 2 * sh + 20;
    ZuMemoryDC mem;
    if (bw > 0 && bh > 0 && mem.Create(nullptr, bw, bh)) {
      auto buffer = std::make_unique<PixelBuffer>();
      WidgetPainter p(nullptr);
      p.DrawShadowRoundRect(mem.GetDC(), ZuRect().SetXYWH(0, 0, 30, 30), s.shadow_padding, s.shadow_color, s.radius,
                            0.5, s.border_width, buffer.get());
      if (buffer->Pixels()) shadow_ = std::move(buffer);
    }
  }
  // Both bars take part in painting from the first paint on.
  GetVScrollBar();
  GetHScrollBar();
  ZuScrollVerticalLayout::DoPaint(hdc, dirty);
  if (shadow_ && style) {
    const int d = style->basic().shadow_padding.Height();
    const ZuRect b = GetBounds();
    if (d > 0 && shadow_->Width() > 2 * d && shadow_->Height() > 2 * d) {
      WidgetPainter p(this);
      p.DrawPixelsStretched(hdc, shadow_->Pixels(), ZuRect().SetXYWH(b.left - 20, b.top, b.Width() + 60, d),
                            ZuRect().SetXYWH(0, 0, shadow_->Width(), shadow_->Height()),
                            ZuRect().SetXYWH(d, shadow_->Height() - d, shadow_->Width() - 2 * d, d), 255);
    }
  }
  return 0;
}

void ZuReaderScrollVerticalLayout::PaintOverChildren(HDC hdc, const ZuRect& clip) {
  if (find_tip_) find_tip_->DoPaint(hdc, clip);
}

int ZuReaderScrollVerticalLayout::ForwardMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  ZuHandledFlag local = FALSE;
  if (!handled) handled = &local;
  auto* listener = dynamic_cast<NativeMessageListenToMe*>(reader_);
  if (reader_ && listener && listener->WantsNativeMessages()) {
    reader_->RouteMessage(h, msg, wp, lp, handled);
    return 0;
  }
  if (InputLayer()) return ZuWidget::ForwardMessage(h, msg, wp, lp, handled);
  if (RouteToBars(h, msg, wp, lp, handled)) return 0;
  if (msg == WM_SETCURSOR || msg == WM_MOUSEMOVE) {
    const ZuPoint c = GetCursorClientPos();
    if (!HitTest(c.x, c.y)) return 0;
  } else if (msg == WM_LBUTTONDBLCLK && HasCapture()) {
    return ZuWidget::ForwardMessage(h, msg, wp, lp, handled);
  } else if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_LBUTTONDBLCLK) {
    const ZuPoint p = ZuPoint::FromLParam(lp);
    if (!HitTest(p.x, p.y)) {
      // A press that ends outside the view ends the reader's press too.
      if (listener) listener->OnPressOutside();
      return 0;
    }
    const bool on_bar = (vbar_ && vbar_->IsVisible() && vbar_->HitTest(p.x, p.y)) ||
                        (hbar_ && hbar_->IsVisible() && hbar_->HitTest(p.x, p.y));
    const bool animating = (vbar_ && vbar_->IsAnimating()) || (hbar_ && hbar_->IsAnimating());
    if (animating && msg == WM_LBUTTONDOWN) {
      Invalidate();
    } else if (on_bar) {
      if (msg != WM_LBUTTONDBLCLK) Invalidate();
      return 0;
    }
  }
  return ZuWidget::ForwardMessage(h, msg, wp, lp, handled);
}

int ZuReaderScrollVerticalLayout::OnSetCursor(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (!reader_) return 0;
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (reader_->HitTest(p.x, p.y)) return reader_->OnSetCursor(h, msg, wp, lp);
  return 0;
}

namespace {
ZuWidget* NewReaderScrollLayout(ZuWidget* parent) { return new ZuReaderScrollVerticalLayout(parent); }
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("ReaderScrollLayout", &NewReaderScrollLayout);
}  // namespace
