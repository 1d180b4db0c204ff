// Painting: the order of face, children and attached layer; the plain face and the style-class face;
// composing an animating layer over its owner; snapshots; the show and hide animations; ZuMemoryDC.
#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "base/message_loop.h"
#include "gdiplus.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_control_interfaces.h"
#include "gui/core/zu_widget.h"
#include "gui/core/zu_widget_anime.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_style_sheet.h"

namespace {

// Scales the top byte of an ARGB colour and keeps the other three. With 0x80000000 and 0.5, alpha
// 128 becomes 64 and the result is 0x40000000; fractions are cut off and alpha above 255 is
// capped.
uint32_t ScaleAlpha(uint32_t color, double factor) {
  uint32_t a = static_cast<uint32_t>(static_cast<double>(color >> 24) * factor);
  if (a > 255) a = 255;
  return (color & 0x00FFFFFFu) | (a << 24);
}

// A new image record of the memory DC's bitmap, converted through GDI+ over the background.
SkinImage* ImageFromMemoryDC(const ZuMemoryDC& mem, const Gdiplus::Color& background) {
  Gdiplus::Bitmap bitmap(mem.GetBitmap(), nullptr);
  if (bitmap.GetLastStatus() != Gdiplus::Ok) return nullptr;
  HBITMAP out = nullptr;
  if (bitmap.GetHBITMAP(background, &out) != Gdiplus::Ok || !out) return nullptr;
  auto* image = new SkinImage();
  // GetHBITMAP made a bitmap of its own, so the record does not depend on the memory DC, which may
  // be released afterwards.
  image->bitmap = out;
  image->width = static_cast<int>(bitmap.GetWidth());
  image->height = static_cast<int>(bitmap.GetHeight());
  return image;
}

}  // namespace

// ---- ZuMemoryDC ----

bool ZuMemoryDC::Create(HDC reference, int width, int height, bool delete_old) {
  HDC display = nullptr;
  if (!reference) {
    // Without a reference a display DC is opened just for this call, and deleted as soon as the
    // compatible DC exists.
    display = CreateDCW(u"display", nullptr, nullptr, nullptr);
    reference = display;
  }
  if (dc_) {
    // A bitmap cannot be deleted while it is selected into a DC, so the original one goes back in
    // first.
    if (old_bitmap_) SelectObject(dc_, old_bitmap_);
    old_bitmap_ = nullptr;
    DeleteDC(dc_);
    dc_ = nullptr;
  }
  dc_ = CreateCompatibleDC(reference);
  if (display) DeleteDC(display);
  if (!dc_) return false;
  // With delete_old false the earlier bitmap stays alive for whoever still has its handle; this
  // object forgets it either way.
  if (bitmap_ && delete_old) {
    DeleteObject(bitmap_);
  }
  bitmap_ = nullptr;
  pixels_ = nullptr;
  std::memset(&info_, 0, sizeof info_);
  info_.bmiHeader.biSize = 40;
  info_.bmiHeader.biWidth = width;
  info_.bmiHeader.biHeight = height;
  info_.bmiHeader.biPlanes = 1;
  info_.bmiHeader.biBitCount = 32;
  info_.bmiHeader.biCompression = BI_RGB;
  // At 32 bits a row needs no padding, so the size is width times rows times 4: a width of 100 and
  // a height of -50 give 20000 bytes.
  info_.bmiHeader.biSizeImage = static_cast<DWORD>(width) * static_cast<DWORD>(height < 0 ? -height : height) * 4;
  void* bits = nullptr;
  bitmap_ = CreateDIBSection(dc_, &info_, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap_) return false;
  old_bitmap_ = SelectObject(dc_, bitmap_);
  width_ = width;
  height_ = height;
  pixels_ = static_cast<uint32_t*>(bits);  // a new DIB section starts zeroed
  return true;
}

// Zeroes the alpha along with the colour in the part of the rectangle that lies within the bitmap;
// anything outside is clipped away.
void ZuMemoryDC::Clear(const ZuRect& rect) {
  if (!pixels_ || width_ <= 0) return;
  const int rows = height_ < 0 ? -height_ : height_;
  const int left = std::max(rect.left, 0), right = std::min(rect.right, width_);
  const int top = std::max(rect.top, 0), bottom = std::min(rect.bottom, rows);
  if (left >= right || top >= bottom) return;
  // GDI batches its drawing; pending calls must reach the bitmap before its memory is written
  // directly, or they could land on top of the cleared pixels.
  GdiFlush();
  for (int y = top; y < bottom; ++y) {
    // A positive height is a bottom-up bitmap: its first row in memory is the lowest.
    const int row = height_ > 0 ? rows - 1 - y : y;
    // In a bottom-up bitmap of 10 rows, y 0 is memory row 9 and y 9 is row 0.
    std::memset(pixels_ + static_cast<size_t>(row) * width_ + left, 0, static_cast<size_t>(right - left) * 4);
  }
}

void ZuMemoryDC::Release() {
  // Deselecting comes first, since DeleteObject fails on a bitmap that a DC still holds.
  if (dc_ && old_bitmap_) SelectObject(dc_, old_bitmap_);
  old_bitmap_ = nullptr;
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = nullptr;
  if (dc_) DeleteDC(dc_);
  dc_ = nullptr;
  pixels_ = nullptr;
  width_ = height_ = 0;
}

// ---- Painting ----

int ZuWidget::DoPaint(HDC hdc, const ZuRect& dirty) {
  if (!visible) return 0;
  // While a picture of this widget is taken, its attached layer is left out: only the face and the
  // children are drawn.
  if (snapshotting) {
    if (GetFrameRect().Intersects(dirty)) Render(hdc);
    PaintChildren(hdc, dirty);
    return 0;
  }
  // With cache_parent the owner is drawn from a stored picture under its layer, which spares
  // painting the whole subtree on each frame of the layer's animation.
  if (layer && layer->cache_parent) {
    SkinImage* shot = GetSnapshot();
    // Only a missing picture or a size other than the bounds leads to a new one here.
    if (!shot || shot->width != bounds.Width() || shot->height != bounds.Height()) {
      // This does not come back into this branch: a widget with a root above it is drawn with
      // snapshotting set, and a root is drawn through RenderToDC, not DoPaint.
      SetSnapshot(RenderToBitmap(false));
      shot = GetSnapshot();
    }
    if (shot) {
      WidgetPainter painter(this);
      painter.DrawBitmap(hdc, shot->bitmap, bounds, ZuRect(0, 0, shot->width, shot->height), 255);
    }
    Paint(hdc, dirty);
    return 0;
  }
  // A child that paints the whole dirty rectangle opaque hides this widget's face there.
  if (GetFrameRect().Intersects(dirty) && !OpaqueChildOver(dirty)) Render(hdc);
  PaintChildren(hdc, dirty);
  if (layer) Paint(hdc, dirty);
  return 0;
}

void ZuWidget::PaintChildren(HDC hdc, const ZuRect& dirty) {
  // Children before the last one that covers the dirty rectangle opaque are never seen there.
  ZuWidget* from = OpaqueChildOver(dirty);
  for (ZuWidget* c : children) {
    // Children are skipped until from is reached. Clearing it there lets that child and all later
    // ones paint; when there is no opaque child, from is null at the start and nothing is skipped.
    if (from && c != from) continue;
    from = nullptr;
    if (c) c->DoPaint(hdc, dirty);
  }
}

namespace {
bool Contains(const ZuRect& outer, const ZuRect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}
}  // namespace

// The exact type is compared because a derived class may paint differently, and then its colour
// fields would not prove that it fills its rectangle.
bool ZuWidget::PaintsPlainly() { return typeid(*this) == typeid(ZuWidget); }

bool ZuWidget::HasOpaqueFace() const {
  // Rounded corners or an alpha below 0xFF would let what lies behind show through. With a class
  // style, Render ignores bk_color, so the colour says nothing about the face.
  return !class_style && has_bk_color && (bk_color >> 24) == 0xFF && round_radius == 0;
}

bool ZuWidget::PaintsOpaque(const ZuRect& rect) {
  if (!visible || snapshotting || layer || rect.IsEmpty() || !PaintsPlainly()) return false;
  if (!Contains(GetFrameRect(), rect)) return false;
  // The widget's own face may cover the rectangle, or a child may do so for it. This and
  // OpaqueChildOver call each other down the tree, and both stop at a widget that is not a plain
  // ZuWidget.
  return HasOpaqueFace() || OpaqueChildOver(rect) != nullptr;
}

ZuWidget* ZuWidget::OpaqueChildOver(const ZuRect& rect) {
  if (!PaintsPlainly() || rect.IsEmpty()) return nullptr;
  // Later children paint over earlier ones, so the search runs from the end: the last opaque child
  // lets the most work be skipped.
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (*it && (*it)->PaintsOpaque(rect)) return *it;
  return nullptr;
}

void ZuWidget::PaintItemForeground(HDC, const ZuRect&) {}
void ZuWidget::PaintItemBackground(HDC, const ZuRect&) {}
void ZuWidget::NotifyItemController() {}
void ZuWidget::PaintClipped(HDC) {}

void ZuWidget::Render(HDC hdc) {
  // A class style replaces the whole face: the widget's own colour, border and image are not
  // drawn.
  if (class_style) {
    const StyleRecord& s = class_style->normal();
    WidgetPainter painter(this);
    if (s.radius != 0) {
      painter.DrawBorderedRoundRect(hdc, bounds, s.bk_color, s.border_color, s.radius, s.round_offset, 1);
    } else {
      painter.FillRect(hdc, bounds, s.bk_color);
      painter.DrawRoundRect(hdc, bounds, s.border_color, 0, 0.5, 1);
    }
    return;
  }
  PaintBkColor(hdc);
  PaintBorder(hdc);
  PaintBkImage(hdc);
}

void ZuWidget::PaintBkColor(HDC hdc) {
  if (!has_bk_color) return;
  WidgetPainter painter(this);
  if (round_radius != 0)
    painter.FillRoundRect(hdc, bounds, bk_color, round_radius, 0.5);
  else
    painter.FillRect(hdc, bounds, bk_color);
  if (dashline3) {
    // Three lines two pixels apart take up five rows, centred in the height: for a height of 25, c
    // is 10 and the lines lie at 10, 12 and 14. The middle one is one pixel shorter at each end.
    const int c = (bounds.Height() - 5) / 2;
    const uint32_t color = 0x32FFFFFF;
    const int l = bounds.left, r = bounds.right, t = bounds.top;
    painter.DrawDashedLine(hdc, ZuPoint(l, t + c), ZuPoint(r, t + c), 1, color);
    painter.DrawDashedLine(hdc, ZuPoint(l + 1, t + c + 2), ZuPoint(r - 1, t + c + 2), 1, color);
    painter.DrawDashedLine(hdc, ZuPoint(l, t + c + 4), ZuPoint(r, t + c + 4), 1, color);
  }
}

void ZuWidget::PaintBorder(HDC hdc) {
  if (!border) return;
  WidgetPainter painter(this);
  if (class_style) {
    if (!enabled) return;
    const StyleRecord& s = class_style->normal();
    painter.DrawRoundRect(hdc, bounds, s.border_color, s.radius, s.round_offset, 1);
    return;
  }
  painter.DrawRoundRect(hdc, bounds, border_color, round_radius, 0.5, border_width);
}

void ZuWidget::PaintBkImage(HDC hdc) {
  if (!bk_image || !bk_image->bitmap) return;
  WidgetPainter painter(this);
  ZuRect src(0, 0, bk_image->width, bk_image->height);
  if (nine_texture)
    painter.DrawNinePatchMargins(hdc, bk_image->bitmap, bounds, src, draw_bk_corner, 255);
  else
    painter.DrawBitmap(hdc, bk_image->bitmap, bounds, src, 255);
}

ZuRect ZuWidget::ComputeVeilRect(bool with_mask) const {
  ZuRect r = bounds;
  if (!layer) return r;
  const ZuRect& p = layer->padding;
  r = ZuRect(r.left + p.left, r.top + p.top, r.right + p.Width(), r.bottom + p.Height());
  if (with_mask) {
    const ZuRect m = layer->GetMaskPadding();
    r = ZuRect(r.left + m.left, r.top + m.top, r.right + m.Width(), r.bottom + m.Height());
  }
  return r;
}

void ZuWidget::PaintVeil(HDC hdc, uint32_t color, bool with_mask) {
  if (!layer || !layer->has_layer_bk_color) return;
  WidgetPainter painter(this);
  painter.FillRect(hdc, ComputeVeilRect(with_mask), color);
}

// Draws the attached layer over this widget, with the veil beneath it. Types 0, 1 and 3 fade in
// with the fade value v, type 4 fades out with 1 - v, and for other types nothing is drawn here.
void ZuWidget::Paint(HDC hdc, const ZuRect& dirty) {
  ZuWidget* L = layer;
  if (!L) return;
  ZuVisibleAnime* anime = L->FindVisibleAnime();
  const bool running = anime && anime->IsRunning();
  const double v = anime ? anime->GetFadeValue() : 0.0;
  const uint32_t veil = L->layer_bk_color;
  // The off-screen bitmap is as large as the window, not the layer, so the layer can paint at its
  // usual frame coordinates.
  auto client_size = [this](int* w, int* h) {
    RECT rc{0, 0, 0, 0};
    GetClientRect(GetHwnd(), &rc);
    *w = rc.right - rc.left;
    *h = rc.bottom - rc.top;
    if (*w <= 0 || *h <= 0) {
      // Painting into a bitmap without a window: the root's area.
      ZuWidget* root = GetRoot();
      *w = root->bounds.right;
      *h = root->bounds.bottom;
    }
  };
  switch (L->anime_type) {
    case 0:
    case 1:
    case 3: {
      // Render type 1 fades the layer as one picture: it is painted off-screen in full and then
      // blended, so overlapping children do not show through each other.
      if (running && L->render_type == 1) {
        int w = 0, h = 0;
        client_size(&w, &h);
        ZuMemoryDC mem;
        if (!mem.Create(hdc, w, h)) return;
        ZuRect area = L->GetFrameRect();
        L->DoPaint(mem.GetDC(), area);
        if (v > 0) {
          PaintVeil(hdc, ScaleAlpha(veil, v), true);
          WidgetPainter painter(this);
          // The area is already in frame coordinates, so the painter must not add an offset of its
          // own.
          painter.SetOrigin(0, 0);
          // At v 0.4 the layer is blended with alpha 102 of 255.
          painter.AlphaBlendDC(hdc, mem.GetDC(), area, area, static_cast<int>(255 * v));
        }
      } else if (running) {
        // Here only the veil fades; the layer paints itself directly at its current, animated
        // bounds. At v 0 neither is drawn.
        if (v > 0) {
          PaintVeil(hdc, ScaleAlpha(veil, v), true);
          L->DoPaint(hdc, dirty);
        }
      } else {
        PaintVeil(hdc, veil, true);
        L->DoPaint(hdc, dirty);
      }
      break;
    }
    case 4: {
      // Once the hide has run out nothing is drawn, so the layer does not flash up again before
      // AnimationEnded has it detached.
      if (!running) break;
      int w = 0, h = 0;
      client_size(&w, &h);
      ZuMemoryDC mem;
      if (!mem.Create(hdc, w, h)) return;
      ZuRect area = L->GetFrameRect();
      L->DoPaint(mem.GetDC(), area);
      // The veil goes before the layer: at v 0.6 it is drawn with 0.4 of its alpha, at v 0.75 no
      // longer.
      if (1 - v > 0.3) PaintVeil(hdc, ScaleAlpha(veil, 1 - v), true);
      const double u = 255 - 255 * v;
      // At v 0.6 u is 102 and the layer is blended; at v 0.85 u is 38.25 and the faint rest is
      // left out.
      if (u > 50) {
        WidgetPainter painter(this);
        painter.SetOrigin(0, 0);
        painter.AlphaBlendDC(hdc, mem.GetDC(), area, area, static_cast<int>(u));
      }
      break;
    }
    default:
      break;
  }
}

// Unlike DoPaint this ignores visible and always draws the face. The layer gets its full veil and
// no fading, and the context layer is drawn last, even without with_layers.
void ZuWidget::RenderToDC(HDC hdc, const ZuRect& dirty, bool with_layers) {
  Render(hdc);
  PaintChildren(hdc, dirty);
  if (with_layers && layer) {
    if (layer->has_layer_bk_color) PaintVeil(hdc, layer->layer_bk_color, false);
    layer->DoPaint(hdc, dirty);
  }
  if (ZuWidget* ctx = GetContextLayer()) ctx->DoPaint(hdc, dirty);
}

void ZuWidget::CacheSnapshot() {
  // Laid out first, so the picture is taken at the current bounds.
  Relayout();
  SetSnapshot(RenderSnapshotBitmap(false));
  snapshot_valid = true;
}

namespace {

SkinImage* RenderWidgetImage(ZuWidget* w, bool with_layers, bool root_always_with_layers) {
  ZuWidget* root = w->GetRoot();
  if (!root || root == w) {
    ZuMemoryDC mem;
    // Painting uses the widget's own coordinates, so the bitmap reaches to the right and bottom
    // edges, not just over the width and height.
    if (!mem.Create(nullptr, w->bounds.right, w->bounds.bottom)) return nullptr;
    w->RenderToDC(mem.GetDC(), w->bounds, with_layers);
    return ImageFromMemoryDC(mem, Gdiplus::Color(0, 0, 0, 0));
  }
  ZuMemoryDC mem;
  if (!mem.Create(nullptr, root->bounds.right, root->bounds.bottom)) return nullptr;
  ZuRect frame = w->GetFrameRect();
  // The flag makes DoPaint leave out this widget's layer and keeps the widget from counting as
  // opaque. It has to be lowered before any return below, or normal painting would go on without
  // the layer.
  w->snapshotting = true;
  // The whole root is drawn, limited to the widget's frame, so whatever lies behind a translucent
  // widget is in the picture too.
  root->RenderToDC(mem.GetDC(), frame, root_always_with_layers ? true : with_layers);
  w->snapshotting = false;
  ZuMemoryDC part;
  if (!part.Create(nullptr, frame.Width(), frame.Height())) return nullptr;
  // A frame from (40,30) to (140,80) is copied as 100 by 50 pixels to the origin of the smaller
  // bitmap.
  BitBlt(part.GetDC(), 0, 0, frame.Width(), frame.Height(), mem.GetDC(), frame.left, frame.top, SRCCOPY);
  return ImageFromMemoryDC(part, Gdiplus::Color(255, 0, 0, 0));
}

}  // namespace

SkinImage* ZuWidget::RenderToBitmap(bool with_layers) { return RenderWidgetImage(this, with_layers, false); }

SkinImage* ZuWidget::RenderSnapshotBitmap(bool with_layers) { return RenderWidgetImage(this, with_layers, true); }

// ---- Show and hide ----

ZuVisibleAnime* ZuWidget::GetVisibleAnime() {
  LayerBlock& lb = layers();
  // The interval is handed over only when the animation is made; a later call returns the same
  // object.
  if (!lb.visible_anime) lb.visible_anime = std::make_unique<ZuVisibleAnime>(anime_interval, this);
  return lb.visible_anime.get();
}

void ZuWidget::AnimateShow() {
  if (anime_interval == 0 || !IsFontYahei()) {
    // Without an animation the widget is simply shown.
    visible = true;
    Invalidate();
    return;
  }
  ZuRect target;
  switch (anime_type) {
    case 0: {
      if (bounds.Width() == 0 && parent) SetBoundsWidth(parent->GetWidth());
      target = bounds;
      // Type 0 grows from its centre: bounds from (100,100) to (300,200) become the empty
      // rectangle at (200,150). The target is saved first because the bounds are overwritten.
      const int cx = bounds.left + bounds.Width() / 2, cy = bounds.top + bounds.Height() / 2;
      bounds = ZuRect(cx, cy, cx, cy);
      if (ZuWidget* first = GetChild(0)) first->SetPos(ZuRect());
      fixed_size.SetSize(1, 1);
      break;
    }
    case 3: {
      target = GetFinalBounds();
      bounds = GetInitBounds();
      if (ZuWidget* first = GetChild(0)) first->SetPos(GetInitBounds());
      fixed_size.SetSize(1, 1);
      break;
    }
    case 1:
      // The target equals the current bounds, so nothing moves and only the fade value changes.
      target = bounds;
      break;
    case 2: {
      // Type 2 unfolds downwards from its top edge; a widget that is already visible must not fold
      // up again.
      if (visible) return;
      if (bounds.Width() == 0 && parent) SetBoundsWidth(parent->GetWidth());
      target = bounds;
      bounds.bottom = bounds.top;
      if (ZuWidget* first = GetChild(0)) first->SetPos(ZuRect());
      fixed_size.SetSize(1, 1);
      break;
    }
    default:
      return;
  }
  // The target is kept because AnimateHide reads it back when no initial bounds are set.
  SetAnimeTarget(target);
  visible = true;
  GetVisibleAnime()->AnimateBounds(this, target);
}

namespace {

// A page on its way out gives up the keyboard at once: what is typed next is the window's, not the
// closing page's (it takes no more input, ZuWidget::InputLayer).
void DropFocusWithin(ZuWidget* page) {
  ZuWidget* focused = GetFocusManager()->GetWidget();
  // The walk goes up from the focused widget, so it finds the page whether the focus is on the
  // page itself or on something deep within it.
  for (ZuWidget* w = focused; w; w = w->GetParent()) {
    if (w != page) continue;
    // A widget that implements ZuFocusKiller ends its focus itself; for others the holder is
    // cleared directly.
    if (auto* editor = dynamic_cast<ZuFocusKiller*>(focused))
      editor->KillFocus();
    else
      GetFocusManager()->ClearWidget(focused);
    return;
  }
}

}  // namespace

void ZuWidget::AnimateHide() {
  // Only the owner's layer is retired: a hiding widget that is not the layer leaves it alone.
  auto retire = [this] {
    if (parent && parent->layer == this) parent->DetachLayerDeferred();
  };
  if (!IsFontYahei()) {
    retire();
    return;
  }
  if (anime_interval == 0) {
    if (parent) parent->Invalidate();
    retire();
    return;
  }
  ZuVisibleAnime* anime = GetVisibleAnime();
  // A hide asked for while the show animation runs is only noted; AnimationEnded starts it when
  // the show is done. The keyboard is given up at once all the same.
  if (anime->IsRunning() && anime_type != 4) {
    hide_pending = true;
    DropFocusWithin(this);
    return;
  }
  ZuRect init = GetInitBounds(), fin = GetFinalBounds();
  ZuRect target = GetAnimeTarget();
  // With both rectangles set, the hide runs from the final bounds back to the initial ones.
  // Without initial bounds it heads for the target stored by AnimateShow.
  if (init.Width() != 0 && init.Height() != 0) target = init;
  if (fin.Width() != 0 && fin.Height() != 0) bounds = fin;
  SetAnimeTarget(target);
  // Type 4 makes Paint fade the layer out and tells AnimationEnded to detach it.
  anime_type = 4;
  DropFocusWithin(this);
  fixed_size.SetSize(1, 1);
  // It must stay visible while it fades, as DoPaint draws nothing for an invisible widget.
  visible = true;
  anime->AnimateBounds(this, target);
}

namespace {

void RepaintAnimatedArea(ZuWidget* w) {
  if (w->all_update) {
    if (ZuWidget* root = w->GetRoot()) root->Invalidate();
    return;
  }
  // Both the starting place and the current one are repainted, so a moving widget leaves no trace
  // behind.
  ZuRect r = w->GetInitBounds().Union(w->bounds);
  w->MapRectToFrame(w, &r);
  // The parent is used without a test here; both callers have returned already if there is none.
  w->parent->InvalidateChildRect(w, r);
}

}  // namespace

void ZuWidget::AnimationProgressed(ZuGuiAnimation* animation) {
  if (!animation || animation != FindVisibleAnime() || !parent) return;
  RepaintAnimatedArea(this);
}

void ZuWidget::AnimationEnded(ZuGuiAnimation* animation) {
  if (!animation || animation != FindVisibleAnime() || !parent) return;
  RepaintAnimatedArea(this);
  // The animation reports its end twice; the second report finds nothing left to do.
  if (anime_type == 4 && parent->layer == this) parent->DetachLayerDeferred();
  if (hide_pending) {
    // Lowered before the task is posted, so the second end report does not post another.
    hide_pending = false;
    base::MessageLoop* loop = GetUiLoopHolder()->GetUiLoop();
    if (!loop) return;
    base::WeakPtr<ZuWidget> self = GetWeakPtr();
    // Posted, not called, so the hide starts after this report has returned. The widget may be
    // gone by then, hence the weak pointer.
    loop->PostTask(FROM_HERE, [self] {
      if (ZuWidget* w = self.get()) w->RunPendingHide();
    });
  }
}
