// The reader's scroll layout.
#include "gui/reader/zu_reader_scroll_layout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gui/core/zu_string_util.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/widget_painter.h"
#include "gui/draw/zu_style_sheet.h"
#include "gui/reader/zu_reader_interfaces.h"

ZuReaderScrollVerticalLayout::ZuReaderScrollVerticalLayout(ZuWidget* parent) : ZuWidget(parent) {
  SetWheelTarget(false);
}

ZuReaderScrollVerticalLayout::~ZuReaderScrollVerticalLayout() {
  // The children (the reader among them) go while this is still a whole layout: the reader lets go
  // of it in its own destructor.
  DeleteChildren();
  reader_ = nullptr;
  scroll_listener_ = nullptr;
  delete vbar_;
  vbar_ = nullptr;
  delete hbar_;
  hbar_ = nullptr;
}

ZuScrollBar* ZuReaderScrollVerticalLayout::GetVScrollBar() {
  if (!vbar_) {
    const int w = GetWidth(), h = GetHeight();
    vbar_ = new ZuScrollBar(nullptr, ZuRect().SetXYWH(w - bar_width_, 0, bar_width_, h), this, false);
    vbar_->SetParent(this);
  }
  return vbar_;
}

ZuScrollBar* ZuReaderScrollVerticalLayout::GetHScrollBar() {
  if (!hbar_) {
    const int w = GetWidth(), h = GetHeight();
    hbar_ = new ZuScrollBar(nullptr, ZuRect().SetXYWH(0, h - bar_width_, w, bar_width_), this, true);
    hbar_->SetParent(this);
  }
  return hbar_;
}

void ZuReaderScrollVerticalLayout::SetScrollPos(int position) { GetVScrollBar()->SetScrollPos(position); }

int ZuReaderScrollVerticalLayout::GetScrollPos() { return vbar_ ? vbar_->GetScrollPos() : 0; }

void ZuReaderScrollVerticalLayout::PlaceFindTip(int position) {
  if (find_tip_) find_tip_->SetPos(ZuRect().SetXYWH(0, 2 * position + 10, GetWidth(), 50));
}

void ZuReaderScrollVerticalLayout::OnScrollPosChanged(int position, ZuWidget* bar) {
  if (!bar) return;
  if (bar == vbar_) {
    last_v_pos_ = v_offset_ = position;
    if (scroll_listener_) scroll_listener_->OnScrollPosChanged(position, bar);
    PlaceFindTip(position);
    Invalidate();
  } else if (bar == hbar_) {
    h_offset_ = position;
    if (parent)
      parent->Invalidate();
    else
      Invalidate();
  }
}

void ZuReaderScrollVerticalLayout::MapRectToFrame(ZuWidget* widget, ZuRect* rect) {
  ZuWidget::MapRectToFrame(widget, rect);
  if (!rect || widget == this || widget == vbar_ || widget == hbar_) return;
  rect->Offset(-h_offset_, -v_offset_);
}

void ZuReaderScrollVerticalLayout::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::strcmp(name, "scrooll") == 0) {
    if (std::strcmp(value, "white") == 0) {
      GetVScrollBar()->SetWhiteThumb();
      GetHScrollBar()->SetWhiteThumb();
    }
  } else if (std::strcmp(name, "scroll_width") == 0) {
    bar_width_ = StringToInt(value);
  } else if (std::strcmp(name, "tip_area") == 0) {
    find_tip_ = GetElement(NarrowToWide(value, 0));
  }
}

void ZuReaderScrollVerticalLayout::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (!args) return;
  if (name == u"ScrollTo") {
    if (!vbar_ || !vbar_->IsVisible()) return;
    const std::u16string id = NarrowToWide(args->GetChildString("Value"), 0);
    int y = 0;
    std::vector<ZuWidget*> list = children;
    for (ZuWidget* c : list) {
      if (!c) continue;
      if (c->FindElement(id))
        vbar_->SetScrollPos(y);
      else
        y += c->GetHeight();
    }
  } else if (name == u"SetImage") {
    background_ = GetSkinImage(args->GetChildWString("image_path"));
    Invalidate();
  }
}

void ZuReaderScrollVerticalLayout::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  if (!find_tip_) find_tip_ = GetElement(u"text_find_tip");
  const int W = GetWidth(), H = GetHeight();
  int fixed = 0, flexible = 0;
  for (ZuWidget* c : children) {
    if (!c || !c->IsVisible()) continue;
    if (c->GetFixedHeight() != 0)
      fixed += c->GetFixedHeight();
    else
      ++flexible;
  }
  const int rest = H - fixed;
  const int share = (flexible > 0 && rest > 0) ? rest / flexible : 0;
  int y = 0, widest = 0;
  for (ZuWidget* c : children) {
    if (!c || !c->IsVisible()) continue;
    const ZuRect p = c->GetPadding();
    const int h = c->GetFixedHeight();
    if (h != 0) {
      const int w = c->GetFixedWidth();
      const int width = p.Width() + (w != 0 ? w : W);
      if (c != find_tip_) c->SetPos(ZuRect().SetXYWH(p.left, y + p.top, width, p.Height() + h));
      y += c->GetHeight();
    } else {
      if (c != find_tip_) c->SetPos(ZuRect().SetXYWH(p.left, y + p.top, p.Width() + W, p.Height() + share));
      y += share;
    }
    widest = std::max(widest, c->GetLayoutWidth());
  }
  content_size_ = ZuSize(widest, y);
  UpdateScrollBars();
  GetVScrollBar()->SetPos(ZuRect().SetXYWH(W - bar_width_, 0, bar_width_, H - bar_width_));
  GetHScrollBar()->SetPos(ZuRect().SetXYWH(0, H - bar_width_, W - bar_width_, bar_width_));
  PlaceFindTip(GetScrollPos());
}

void ZuReaderScrollVerticalLayout::UpdateScrollBars() {
  const int W = GetWidth(), H = GetHeight();
  if (reader_) {
    ZuScrollBar* h = GetHScrollBar();
    if (W < reader_->GetWidth()) {
      h->SetRange(reader_->GetWidth() - W);
      h->Show();
    } else {
      h->Hide();
      h->SetScrollPos(0);
    }
  }
  ZuScrollBar* v = GetVScrollBar();
  if (H < content_size_.height) {
    v->SetRange(content_size_.height - H);
    v->Show();
  } else {
    v->Hide();
    v->SetScrollPos(0);
  }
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

void ZuReaderScrollVerticalLayout::PaintChildren(HDC hdc, const ZuRect& dirty) {
  std::vector<ZuWidget*> list = children;
  for (ZuWidget* c : list)
    if (c && c != find_tip_) c->DoPaint(hdc, dirty);
}

int ZuReaderScrollVerticalLayout::DoPaint(HDC hdc, const ZuRect& dirty) {
  if (!visible) return 0;
  const ZuRect frame = GetFrameRect();
  if (!frame.Intersects(dirty)) return 0;
  const ZuRect clip = frame.Intersect(dirty);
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
  const int saved = SaveDC(hdc);
  IntersectClipRect(hdc, clip.left, clip.top, clip.right, clip.bottom);
  Render(hdc);
  PaintChildren(hdc, clip);
  GetVScrollBar()->DoPaint(hdc, clip);
  GetHScrollBar()->DoPaint(hdc, clip);
  if (layer) Paint(hdc, clip);
  if (find_tip_) find_tip_->DoPaint(hdc, clip);
  RestoreDC(hdc, saved);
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

int ZuReaderScrollVerticalLayout::ForwardMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  ZuHandledFlag local = FALSE;
  if (!handled) handled = &local;
  auto* listener = dynamic_cast<NativeMessageListenToMe*>(reader_);
  if (reader_ && listener && listener->WantsNativeMessages()) {
    reader_->RouteMessage(h, msg, wp, lp, handled);
    return 0;
  }
  if (layer) return ZuWidget::ForwardMessage(h, msg, wp, lp, handled);
  if (vbar_ && vbar_->IsDragging()) {
    vbar_->RouteMessage(h, msg, wp, lp, handled);
    return 0;
  }
  if (hbar_ && hbar_->IsDragging()) {
    hbar_->RouteMessage(h, msg, wp, lp, handled);
    return 0;
  }
  if (vbar_) vbar_->RouteMessage(h, msg, wp, lp, handled);
  if (hbar_) hbar_->RouteMessage(h, msg, wp, lp, handled);
  if (msg == WM_SETCURSOR || msg == WM_MOUSEMOVE) {
    const ZuPoint c = GetCursorClientPos();
    if (!HitTest(c.x, c.y)) return 0;
  } else if (msg == WM_LBUTTONDBLCLK && HasCapture()) {
    return ZuWidget::ForwardMessage(h, msg, wp, lp, handled);
  } else if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_LBUTTONDBLCLK) {
    const ZuPoint p = ZuPoint::FromLParam(lp);
    if (!HitTest(p.x, p.y)) {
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

int ZuReaderScrollVerticalLayout::OnMouseWheel(HWND, UINT, WPARAM wp, LPARAM) {
  const int delta = static_cast<short>(HIWORD(wp));
  ZuScrollBar* v = GetVScrollBar();
  if (!v->IsVisible()) {
    if (last_v_pos_ != 0) OnScrollPosChanged(0, v);
    return 0;
  }
  const ZuPoint c = GetCursorClientPos();
  if (!HitTest(c.x, c.y)) return 0;
  if (ZuWidget::FindWheelTargetAt(c)) return 0;
  const int notches = std::abs(delta / 120);
  if (delta < 0)
    v->ScrollDownBy(notches * wheel_step_);
  else if (delta > 0)
    v->ScrollUpBy(notches * wheel_step_);
  return 0;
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
