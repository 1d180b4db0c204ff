/*
 * Implements a vertical slider whose thumb travels from position 0 at the top to the range at the
 * bottom, with optional evenly spaced marks. Dragging changes the position at once; releasing the
 * thumb or clicking the track goes through Snap, which picks a mark, starts a glide towards it and
 * raises the scale event. The glide feeds its values back through the animation callbacks into
 * SetPosition, the one place that clamps and stores the position. Marks are numbered from 1 at the
 * top inside the class, but from the bottom in the "SetScale" command.
 */
#include "gui/controls/zu_slider.h"

#include <cmath>
#include <cstring>

#include "gui/controls/zu_control_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_anime.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"

namespace {
constexpr char16_t kTrackImage[] = u"kvtr/CommCtrl/slider_bk.png";
constexpr char16_t kThumbImage[] = u"kvtr/CommCtrl/slider_btn.png";
constexpr double kGlideMs = 300;
}  // namespace

ZuSlider::ZuSlider(ZuWidget* parent, const ZuRect& rect, int range) : ZuWidget(parent), range_(range) {
  if (!rect.IsEmpty()) SetBoundsRect(rect);
  track_image_ = GetSkinImage(kTrackImage);
  thumb_image_ = GetSkinImage(kThumbImage);
  // The thumb image holds three frames side by side, so one frame is a third of its width. Without
  // the image the thumb has no size.
  thumb_ = ZuRect().SetXYWH(rect.left, rect.top, thumb_image_ ? thumb_image_->width / 3 : 0,
                            thumb_image_ ? thumb_image_->height : 0);
}

ZuSlider::~ZuSlider() {
  ClearHovered();
  GetCaptureWidgetHolder()->ClearWidget(this);
  // The animation was created with this slider as its target, so it is dropped while the slider is
  // still whole.
  snap_.reset();
  scale_event_.Clear();
}

// The thumb's travel is the height less the thumb's own height: at a height of 220 with a thumb of
// 20, position 50 of 100 puts it 100 below the top. A height of 0 is replaced by the thumb's,
// which leaves no travel.
void ZuSlider::PlaceThumb() {
  const int kh = thumb_.Height();
  const int H = GetHeight();
  double top = GetY();
  // A range of nothing keeps the thumb at the start.
  if (range_ > 0) top += (static_cast<double>(position_) / range_) * ((H != 0 ? H : kh) - kh);
  thumb_.MoveTo(GetX(), static_cast<int>(top));
}

void ZuSlider::SetPosition(int position) {
  int p = position;
  if (p > range_) p = range_;
  if (p < 0) p = 0;
  // An unchanged position skips the repaint, so callers may pass the same value repeatedly, as a
  // slow glide does.
  if (p == position_) return;
  position_ = p;
  PlaceThumb();
  Invalidate();
}

void ZuSlider::SetScale(int a) {
  const int n = scale_count_;
  // At least two marks are needed, since the step below divides by n - 1. With 5 marks and a range
  // of 100, mark 2 lands on position 25. No glide runs and no event is raised on this path.
  if (n < 2 || a < 1 || a > n) return;
  SetPosition(static_cast<int>((a - 1) * (1.0 / (n - 1)) * range_));
  current_scale_ = a;
}

void ZuSlider::FireScaleChanged() {
  const int v = ExternalScale();
  if (v <= 0) return;
  const std::string id = WideToNarrow(element_id, 0);
  ZuGuiArgs bag(id);
  bag.SetChildString("ElementId", id);
  bag.SetChildString("EventName", "BtnClicked");
  bag.SetChildString("SliderScale", IntToString(v));
  scale_event_.Fire(this, &bag);
}

void ZuSlider::SetPos(const ZuRect& rect) {
  // The thumb's rectangle is kept in the same coordinates as the widget's bounds, so it has to be
  // placed again after every move or resize.
  ZuWidget::SetPos(rect);
  PlaceThumb();
  Invalidate();
}

void ZuSlider::InvalidateThumb() {
  if (parent) parent->InvalidateChildRect(this, ThumbFrame());
}

// ---- Snapping ----

void ZuSlider::StartGlide(double from, double to) {
  if (!snap_) snap_ = std::make_unique<Zu_AbstractAnime>(kGlideMs, this);
  // Restarting stops the old glide, whose end must not jump the thumb to its old target.
  restarting_ = true;
  snap_->AnimateValue(from, to);
  restarting_ = false;
}

// The ratio r is matched to the mark less than half a step away. With 5 marks the step is 0.25 and
// half of it 0.125, so r = 0.3 picks the second mark, which is position 25 in a range of 100.
void ZuSlider::Snap(double r) {
  const int n = scale_count_;
  if (n <= 1) return;
  const double step = 1.0 / (n - 1), half = 1.0 / (2.0 * (n - 1));
  for (int i = 0; i < n; ++i) {
    if (std::fabs(r - i * step) >= half) continue;
    const double target = i * step * range_;
    const bool moves = target != static_cast<double>(position_);
    base::WeakPtr<ZuWidget> self = GetWeakPtr();
    // The mark is unchanged, but the thumb may have been dragged off it: from 30 it glides back to
    // 25 and the event is raised again. If it already sits there, nothing happens.
    if (current_scale_ == i + 1) {
      if (moves) {
        StartGlide(position_, target);
        FireScaleChanged();
      }
      return;
    }
    // A snap onto the mark the thumb already sits on still moves the scale there.
    if (moves) StartGlide(position_, target);
    // Starting the glide may end with this slider destroyed, so no member is touched before the
    // weak pointer is checked.
    if (!self) return;
    // Stored before the event, so handlers run with the new mark in place.
    current_scale_ = i + 1;
    FireScaleChanged();
    return;
  }
}

void ZuSlider::AnimationProgressed(ZuGuiAnimation* animation) {
  if (snap_ && animation == snap_.get()) {
    SetPosition(static_cast<int>(snap_->GetValue()));
    return;
  }
  ZuWidget::AnimationProgressed(animation);
}

void ZuSlider::AnimationEnded(ZuGuiAnimation* animation) {
  if (snap_ && animation == snap_.get()) {
    // The end value is applied explicitly, so the thumb does not depend on the last progress step
    // having reached the target.
    if (!restarting_) SetPosition(static_cast<int>(snap_->GetEndValue()));
    return;
  }
  ZuWidget::AnimationEnded(animation);
}

// ---- Mouse ----

int ZuSlider::OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (!HitTest(p.x, p.y)) return 0;
  // A press on the track beside the thumb does nothing yet; OnLButtonUp turns it into a snap.
  if (!ThumbFrame().Contains(p) || thumb_state_ == 2) return 0;
  thumb_state_ = 2;
  InvalidateThumb();
  dragging_ = 1;
  press_ = p;
  thumb_at_press_ = thumb_;
  if (!HasCapture()) CaptureMouse();
  return 0;
}

int ZuSlider::OnMouseMove(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (!dragging_) {
    PointerHolder* holder = GetCaptureWidgetHolder();
    if (HitTest(p.x, p.y))
      holder->Set(this);
    else if (holder->Holds(this))
      holder->ReleaseWidget(nullptr);
    if (ThumbFrame().Contains(p)) {
      if (thumb_state_ != 1 && thumb_state_ != 2) {
        thumb_state_ = 1;
        InvalidateThumb();
      }
    } else if (thumb_state_ != 0) {
      thumb_state_ = 0;
      InvalidateThumb();
    }
    return 0;
  }
  // Left of or above the window the words wrap to large numbers.
  if (p.x > 9999 || p.y > 9999) return 0;
  const int dy = p.y - press_.y;
  if (dy == 0) return 0;
  // Starts from the thumb as it was at the press, so rounding does not build up over many moves.
  // With the thumb pressed at top 100 and moved down by 20, a travel of 200 and a range of 100
  // give position 60.
  ZuRect moved = thumb_at_press_;
  moved.Offset(0, dy);
  const double span = GetHeight() - moved.Height();
  if (span > 0 && range_ > 0) SetPosition(static_cast<int>(range_ * ((moved.top - GetY()) / span)));
  Invalidate();
  return 0;
}

int ZuSlider::OnMouseLeave(HWND, UINT, WPARAM, LPARAM) {
  if (thumb_state_ != 0) {
    thumb_state_ = 0;
    InvalidateThumb();
  }
  return 0;
}

int ZuSlider::OnLButtonUp(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (dragging_) {
    // Cleared before Snap, whose event handlers then see a finished drag.
    dragging_ = 0;
    ReleaseMouse();
    Invalidate();
    InvalidateThumb();
    Snap(range_ > 0 ? static_cast<double>(position_) / range_ : 0.0);
    return 0;
  }
  if (!HitTest(p.x, p.y) || ThumbFrame().Contains(p)) return 0;
  const double span = GetHeight() - thumb_.Height();
  if (span <= 0) return 0;
  // The click's distance from the top is divided by the thumb's travel: 60 of 200 gives 0.3.
  Snap((p.y - GetFrameRect().top) / span);
  return 0;
}

int ZuSlider::OnSetCursor(HWND, UINT, WPARAM, LPARAM) {
  POINT pt{0, 0};
  GetCursorPos(&pt);
  ScreenToClient(GetHwnd(), &pt);
  if (!HitTest(pt.x, pt.y)) return 0;
  SetCursor(LoadCursorW(nullptr, IDC_HAND));
  return 1;
}

// ---- Attributes, events, commands ----

void ZuSlider::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (name && value && std::strcmp(name, "scale_count") == 0) scale_count_ = StrToInt32(value);
}

void ZuSlider::BindEvent(std::u16string name, ZuGuiEventHandler* handler) {
  if (!handler) return;
  if (name == u"ScaleChanged" || name == u"AllEvent") scale_event_.AddHandler(handler);
}

void ZuSlider::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (!args) return;
  if (name == u"SetScale" || name == u"Set") {
    const int v = StringToInt(args->GetChildString("Value"));
    // Callers count marks from the bottom: with 5 marks, value 1 becomes inner mark 5 and value 5
    // becomes mark 1. Values outside 1 to the count are ignored.
    if (v > 0 && v <= scale_count_) SetScale(scale_count_ - v + 1);
  } else if (name == u"GetScale" || name == u"Get") {
    args->SetChildString("Value", IntToString(ExternalScale()));
  }
}

// ---- Face ----

void ZuSlider::Render(HDC hdc) {
  WidgetPainter painter(this);
  const ZuRect b = GetBounds();
  const int L = b.left, T = b.top, W = b.Width(), H = b.Height(), Bt = b.bottom;
  const int alpha = IsEnabled() ? 255 : 50;
  if (track_image_) {
    // The left half of the track image is the empty track and the right half the filled one. Each
    // is cut into a top cap, a middle and a bottom cap, so that only the middle stretches with the
    // height.
    const int iw = track_image_->width, ih = track_image_->height, cw = iw / 2, c = cap_;
    const int x = L + (W - cw) / 2;
    auto piece = [&](int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
      painter.DrawBitmap(hdc, track_image_, ZuRect().SetXYWH(dx, dy, dw, dh), ZuRect().SetXYWH(sx, sy, sw, sh), alpha);
    };
    piece(0, 0, cw, c, x, T, cw, c);
    piece(0, c, cw, ih - 2 * c, x, T + c, cw, H - 2 * c);
    piece(0, ih - c, cw, c, x, Bt - c, cw, c);
    // The filled part runs from the thumb to the bottom; a range of nothing fills nothing.
    if (range_ > 0) {
      // The filled height shrinks as the thumb moves down: at a height of 220, position 25 of 100
      // leaves 165 filled above the bottom edge.
      const double t = (1.0 - static_cast<double>(position_) / range_) * H;
      piece(iw / 2, 0, iw / 2, c, x, static_cast<int>(Bt - t), cw, c);
      piece(iw / 2, c, iw / 2, ih - 2 * c, x, static_cast<int>(Bt - t + c), cw, static_cast<int>(t - 2 * c + 2));
      piece(iw / 2, ih - c, iw / 2, c, x, Bt - c, cw, c);
    }
  }
  if (thumb_image_) {
    const int fw = thumb_image_->width / 3;
    // The thumb state is also the frame index: 0 normal, 1 hovered, 2 pressed.
    painter.DrawBitmap(hdc, thumb_image_, thumb_, ZuRect().SetXYWH(thumb_state_ * fw, 0, fw, thumb_image_->height),
                       alpha);
  }
}

namespace {
// A slider made from a tag starts with an empty rectangle and a range of 100; its thumb is placed
// once SetPos gives it bounds.
ZuWidget* NewSlider(ZuWidget* parent) { return new ZuSlider(parent, ZuRect(), 100); }
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("Slider", &NewSlider);
}  // namespace
