// GDI+ graphics: targets (a bitmap or a DC's surface), brushes, pens, paths, and shapes and images
// rasterised with AGG into premultiplied pixels.
#include <agg_arc.h>
#include <agg_basics.h>
#include <agg_conv_dash.h>
#include <agg_conv_stroke.h>
#include <agg_gamma_functions.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>

#include <algorithm>
#include <cmath>

#include "gdiplus/gp_internal.h"
#include "win/gdi_internal.h"

namespace Gdiplus {

using velm::fonts::ClipRect;
using velm::fonts::Surface;

namespace detail {
namespace {

// Draws into an image. Pixels that can be reached directly are changed in place; otherwise a
// premultiplied copy is drawn on and written back, so the drawing callback sees one layout
// whatever the image's format.
class BitmapTarget : public DrawTarget {
 public:
  explicit BitmapTarget(ImageData* d) : d_(d) {}
  bool Draw(const std::function<void(const Surface&, const std::vector<ClipRect>&)>& draw) override {
    std::vector<ClipRect> clip{{0, 0, d_->width, d_->height}};
    if (uint32_t* px = d_->DirectPixels()) {
      Surface s{reinterpret_cast<uint8_t*>(px), static_cast<ptrdiff_t>(d_->width) * 4, d_->width, d_->height};
      draw(s, clip);
      return true;
    }
    std::vector<uint32_t> pm = d_->ReadPremultiplied();
    Surface s{reinterpret_cast<uint8_t*>(pm.data()), static_cast<ptrdiff_t>(d_->width) * 4, d_->width, d_->height};
    draw(s, clip);
    d_->WritePremultiplied(pm);
    return true;
  }
  // Lets DrawImage notice that source and target are the same picture and read from a copy.
  const ImageData* TargetImage() const override { return d_; }

 private:
  ImageData* d_;
};

// Draws onto a device context's surface. The HDC is looked up on each Draw rather than once, so a
// DC that has gone since the Graphics was made gives false, which callers report as Win32Error.
class DcTarget : public DrawTarget {
 public:
  explicit DcTarget(HDC hdc) : hdc_(hdc) {}
  bool Draw(const std::function<void(const Surface&, const std::vector<ClipRect>&)>& draw) override {
    // Held until the callback has returned, as dc and s are raw pointers used throughout.
    gdi::Lock lock;
    gdi::DeviceContext* dc = gdi::FindDC(hdc_);
    if (!dc) return false;
    gdi::Surface* s = dc->surface();
    if (!s) return false;
    // The offset from drawing coordinates to surface pixels is refreshed on each call. Callbacks
    // read ox and oy while they run, so these must be set before draw is called.
    POINT org = dc->ToDevice(0, 0);
    ox = org.x + dc->dc_org.x;
    oy = org.y + dc->dc_org.y;
    std::vector<ClipRect> clips;
    RECT bounds{0, 0, 0, 0};
    // The first rectangle seeds the bounds. Starting the union from the empty rectangle at 0,0
    // would stretch it to the origin: a lone clip of 20,5 to 30,15 would mark 0,0 to 30,15.
    bool first = true;
    dc->EffectiveClip().ForEachRect([&](const RECT& r) {
      clips.push_back({r.left, r.top, r.right, r.bottom});
      if (first) bounds = r;
      else bounds = RECT{std::min(bounds.left, r.left), std::min(bounds.top, r.top), std::max(bounds.right, r.right),
                         std::max(bounds.bottom, r.bottom)};
      first = false;
    });
    gdi::SurfaceAccess access(s);
    Surface fs{s->Origin(), s->Stride(), s->Width(), s->Height()};
    draw(fs, clips);
    // Marks the bounding box of the clip, not just the pixels drawn; with no clip rectangle
    // nothing can have changed and nothing is marked.
    if (!first) access.Mark(bounds);
    return true;
  }

 private:
  HDC hdc_;
};

}  // namespace
}  // namespace detail

namespace {

// Blue, green, red, alpha in memory, which on a little-endian machine is the uint32_t 0xAARRGGBB
// that the image code here reads and writes, with colours premultiplied.
typedef agg::pixfmt_bgra32_pre PixFmt;
typedef agg::renderer_base<PixFmt> RenBase;

// The AGG chain from pixels to renderer. Each member is built on the one before and keeps a
// pointer to it, so the declaration order matters and a Raster must not be copied.
struct Raster {
  agg::rendering_buffer buf;
  PixFmt pixf;
  RenBase ren;
  // AGG wants the lowest address of the pixel block and finds row 0 itself when the pitch is
  // negative. With 4 rows and a pitch of -40 the buffer starts 120 bytes before row0, and AGG
  // steps those 120 back.
  explicit Raster(const Surface& s)
      : buf(s.pitch >= 0 ? s.row0 : s.row0 + s.pitch * (s.height - 1), static_cast<unsigned>(s.width),
            static_cast<unsigned>(s.height), static_cast<int>(s.pitch)),
        pixf(buf),
        ren(pixf) {}
};

// Splits a straight ARGB colour and scales its channels by the alpha, as the pixel format expects:
// 0x80FF0000 becomes red 128 with alpha 128.
agg::rgba8 Pre(ARGB c) {
  agg::rgba8 col(static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
                 static_cast<uint8_t>(c >> 24));
  col.premultiply();
  return col;
}

// Spans of a linear gradient, in device pixels; (ox, oy) maps them back to GDI+ coordinates. A
// gradient along one axis (the fades of a picture's edges) is worked out once per column or row and
// copied from that table, not worked out again at every pixel.
class GradientSpans {
 public:
  GradientSpans(const LinearGradientBrush* b, double ox, double oy)
      : b_(b), ox_(ox), oy_(oy), columns_(b->ChangesAcrossColumnsOnly()), rows_(b->ChangesAcrossRowsOnly()) {}
  void prepare() {}
  // AGG calls this for each covered run of a scanline; it must write len premultiplied colours,
  // starting at pixel x of row y.
  void generate(agg::rgba8* span, int x, int y, unsigned len) {
    if (columns_) {
      // The row of colours, grown to cover the span's columns.
      const int x1 = x + static_cast<int>(len);
      if (table_.empty()) {
        table_x0_ = x;
        for (int c = x; c < x1; ++c) table_.push_back(At(c, y));
      }
      // A span that starts left of the table adds the missing columns at the front, gap included,
      // so the table stays contiguous. After a span over columns 10 to 19, one over 5 to 24 works
      // out five colours here and five in the loop below.
      if (x < table_x0_) {
        std::vector<agg::rgba8> front;
        for (int c = x; c < table_x0_; ++c) front.push_back(At(c, y));
        table_.insert(table_.begin(), front.begin(), front.end());
        table_x0_ = x;
      }
      while (table_x0_ + static_cast<int>(table_.size()) < x1) table_.push_back(At(table_x0_ + static_cast<int>(table_.size()), y));
      std::copy_n(table_.begin() + (x - table_x0_), len, span);
    } else if (rows_) {
      if (!row_valid_ || row_y_ != y) {
        row_colour_ = At(x, y);
        row_y_ = y;
        row_valid_ = true;
      }
      std::fill_n(span, len, row_colour_);
    } else {
      for (unsigned i = 0; i < len; ++i) span[i] = At(x + static_cast<int>(i), y);
    }
  }

 private:
  // Samples at the pixel's centre, hence the 0.5, and takes off the device offset because the
  // brush works in drawing coordinates.
  agg::rgba8 At(int x, int y) const { return Pre(b_->ColorAt(x + 0.5 - ox_, y + 0.5 - oy_)); }
  const LinearGradientBrush* b_;
  double ox_, oy_;
  bool columns_, rows_;
  std::vector<agg::rgba8> table_;
  int table_x0_ = 0;
  agg::rgba8 row_colour_;
  int row_y_ = 0;
  bool row_valid_ = false;
};

// Renders whatever the rasteriser holds with the brush into every clip rectangle.
template <typename Source>
void RenderWith(const Surface& s, const std::vector<ClipRect>& clips, const Brush* brush, Source& source, bool aa,
                double ox, double oy) {
  Raster r(s);
  agg::rasterizer_scanline_aa<> ras;
  // Coverage is kept as it is for smooth edges; otherwise the threshold turns it into all or
  // nothing, with half a pixel as the limit.
  if (aa) ras.gamma(agg::gamma_none());
  else ras.gamma(agg::gamma_threshold(0.5));
  // The shape is rasterised once and its scanlines are then replayed for each clip rectangle.
  ras.add_path(source);
  agg::scanline_u8 sl;
  for (const ClipRect& c : clips) {
    if (c.Empty()) continue;
    // AGG's clip box includes its right and bottom edges while ClipRect excludes them: 0 to 10
    // becomes 0 to 9.
    r.ren.clip_box(c.left, c.top, c.right - 1, c.bottom - 1);
    if (const auto* solid = dynamic_cast<const SolidBrush*>(brush)) {
      agg::render_scanlines_aa_solid(ras, sl, r.ren, Pre(solid->argb()));
    } else if (const auto* grad = dynamic_cast<const LinearGradientBrush*>(brush)) {
      agg::span_allocator<agg::rgba8> alloc;
      GradientSpans gen(grad, ox, oy);
      agg::render_scanlines_aa(ras, sl, r.ren, alloc, gen);
    }
  }
}

// Path in device coordinates.
class DevicePath {
 public:
  DevicePath(double ox, double oy) : ox_(ox), oy_(oy) {}
  void MoveTo(double x, double y) { p_.move_to(x + ox_, y + oy_); }
  void LineTo(double x, double y) { p_.line_to(x + ox_, y + oy_); }
  void Close() { p_.close_polygon(); }
  agg::path_storage& path() { return p_; }

 private:
  agg::path_storage p_;
  double ox_, oy_;
};

// Points of an arc; angles in degrees, clockwise on screen, measured on the ellipse as GDI+ does.
void ArcPoints(const RectF& r, double start, double sweep, std::vector<PointF>* out) {
  const double rx = r.Width / 2.0, ry = r.Height / 2.0, cx = r.X + rx, cy = r.Y + ry;
  if (sweep > 360) sweep = 360;
  if (sweep < -360) sweep = -360;
  auto param = [&](double deg) {
    // A true angle on an ellipse to its parameter; whole turns are kept apart so that 360 stays
    // one turn.
    const double turns = std::floor(deg / 360.0);
    // Leaves 0 to 360 degrees: 450 splits into one turn and 90 degrees.
    const double a = (deg - turns * 360.0) * agg::pi / 180.0;
    double t = a;
    if (rx > 0 && ry > 0) {
      // On x = rx cos t, y = ry sin t the parameter t isn't the visible angle unless the radii are
      // equal. For radii 20 and 10 a 45 degree ray gives atan2(20, 10), about 63.4 degrees, and
      // the point (8.9, 8.9), which does lie at 45. A flat rectangle skips this and keeps the
      // plain angle.
      t = std::atan2(rx * std::sin(a), ry * std::cos(a));
      if (t < 0) t += 2 * agg::pi;
    }
    return t + turns * 2 * agg::pi;
  };
  double a1 = param(start), a2 = param(start + sweep);
  if (sweep > 0 && a2 < a1) a2 += 2 * agg::pi;
  if (sweep < 0 && a2 > a1) a2 -= 2 * agg::pi;
  const double span = std::fabs(a2 - a1);
  // The step count grows with the arc's size: a quarter of a circle of radius 50 gets 100 * 1.5 /
  // 4 = 37.5, so 38 steps. Small ellipses count as 16 per turn, and 4 is the least for any arc.
  int steps = std::max(4, static_cast<int>(std::ceil(span / (2 * agg::pi) * std::max(16.0, (rx + ry) * 1.5))));
  steps = std::min(steps, 2000);
  // Both ends are included, giving steps + 1 points; for a full turn the last point falls on the
  // first.
  for (int i = 0; i <= steps; ++i) {
    double t = a1 + (a2 - a1) * i / steps;
    out->push_back(PointF(static_cast<REAL>(cx + rx * std::cos(t)), static_cast<REAL>(cy + ry * std::sin(t))));
  }
}

// Keeps NaN and infinities out of the rasteriser and the conversions to int, where they'd have no
// defined result.
bool Finite(std::initializer_list<double> v) {
  for (double d : v)
    if (!std::isfinite(d)) return false;
  return true;
}

}  // namespace

// ---- Brushes -------------------------------------------------------------------------------

Brush::~Brush() = default;
SolidBrush::~SolidBrush() = default;
LinearGradientBrush::~LinearGradientBrush() = default;

Status SolidBrush::GetColor(Color* color) const {
  if (!color) return status_ = InvalidParameter;
  *color = color_;
  return Ok;
}

Status SolidBrush::SetColor(const Color& color) {
  color_ = color;
  return Ok;
}

LinearGradientBrush::LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& c1, const Color& c2)
    : c1_(c1), c2_(c2) {
  ox_ = p1.X;
  oy_ = p1.Y;
  // Dividing the vector by its squared length makes t run from 0 to 1 between the points. From
  // (10, 0) to (30, 0) dx is 20 / 400 = 0.05, so x = 20 gives t = 0.5.
  const double vx = p2.X - p1.X, vy = p2.Y - p1.Y, l2 = vx * vx + vy * vy;
  if (l2 <= 0) {
    status_ = OutOfMemory;  // what GDI+ answers for two equal points
    dx_ = dy_ = 0;
    return;
  }
  dx_ = vx / l2;
  dy_ = vy / l2;
}

LinearGradientBrush::LinearGradientBrush(const Point& p1, const Point& p2, const Color& c1, const Color& c2)
    : LinearGradientBrush(PointF(REAL(p1.X), REAL(p1.Y)), PointF(REAL(p2.X), REAL(p2.Y)), c1, c2) {}

LinearGradientBrush::LinearGradientBrush(const RectF& rect, const Color& c1, const Color& c2, REAL angle,
                                         BOOL scalable)
    : c1_(c1), c2_(c2) {
  Setup(rect, angle, scalable);
}

LinearGradientBrush::LinearGradientBrush(const Rect& rect, const Color& c1, const Color& c2, REAL angle, BOOL scalable)
    : c1_(c1), c2_(c2) {
  Setup(RectF(REAL(rect.X), REAL(rect.Y), REAL(rect.Width), REAL(rect.Height)), angle, scalable);
}

void LinearGradientBrush::Setup(const RectF& rect, REAL angle, BOOL scalable) {
  // Written as a negated test so that a NaN size fails as well.
  if (!(rect.Width > 0) || !(rect.Height > 0) || !std::isfinite(angle)) {
    status_ = OutOfMemory;
    dx_ = dy_ = 0;
    return;
  }
  double a = std::fmod(static_cast<double>(angle), 360.0);
  if (a < 0) a += 360;
  double rad = a * agg::pi / 180.0;
  double ux = std::cos(rad), uy = std::sin(rad);
  if (scalable) {
    // An angle-scalable gradient keeps its angle relative to the rectangle's shape.
    double t = std::tan(rad);
    // Near vertical the tangent has no useful value, and scaling wouldn't change a vertical
    // direction anyway.
    if (std::fabs(std::cos(rad)) > 1e-9) {
      // In a 200 by 100 rectangle 45 degrees turns into atan(0.5), about 26.6 degrees, the slope
      // of the diagonal.
      double sy = std::atan(t * rect.Height / rect.Width);
      // atan answers for the right half-plane only; directions that point left need the half turn
      // added.
      if (std::cos(rad) < 0) sy += agg::pi;
      ux = std::cos(sy);
      uy = std::sin(sy);
    }
  }
  // A multiple of 90 degrees runs along an axis exactly (sin and cos of such angles leave a
  // rounding error of 1e-16 where 0 belongs).
  if (std::fabs(ux) < 1e-12) ux = 0, uy = uy < 0 ? -1 : 1;
  // Exact zeros also matter to GradientSpans: the columns-only and rows-only tests compare with
  // zero, and a leftover 1e-16 would force the colour to be worked out per pixel.
  if (std::fabs(uy) < 1e-12) uy = 0, ux = ux < 0 ? -1 : 1;
  // The gradient runs from the rectangle corner where the colour starts to the opposite one,
  // projected on the direction, so that the rectangle spans exactly one period.
  const double cxs[4] = {rect.X, rect.X + rect.Width, rect.X, rect.X + rect.Width};
  const double cys[4] = {rect.Y, rect.Y, rect.Y + rect.Height, rect.Y + rect.Height};
  double lo = 1e300, hi = -1e300;
  int lo_i = 0;
  // Projects the corners on the direction. For angle 0 and a rectangle from x = 10 to 110 the
  // least projection is 10 and the greatest 110, so the length is 100 and dx 0.01.
  for (int i = 0; i < 4; ++i) {
    double p = cxs[i] * ux + cys[i] * uy;
    if (p < lo) {
      lo = p;
      lo_i = i;
    }
    hi = std::max(hi, p);
  }
  const double len = hi - lo;
  ox_ = cxs[lo_i];
  oy_ = cys[lo_i];
  dx_ = len > 0 ? ux / len : 0;
  dy_ = len > 0 ? uy / len : 0;
}

Status LinearGradientBrush::SetWrapMode(WrapMode mode) {
  if (mode < WrapModeTile || mode > WrapModeClamp) return status_ = InvalidParameter;
  wrap_ = mode;
  return Ok;
}

Status LinearGradientBrush::GetLinearColors(Color* colors) const {
  if (!colors) return status_ = InvalidParameter;
  colors[0] = c1_;
  colors[1] = c2_;
  return Ok;
}

ARGB LinearGradientBrush::ColorAt(double x, double y) const {
  double t = (x - ox_) * dx_ + (y - oy_) * dy_;
  switch (wrap_) {
    case WrapModeClamp: t = std::clamp(t, 0.0, 1.0); break;
    // floor, not truncation, so that negative positions repeat in step: 1.25 gives 0.25 and -0.25
    // gives 0.75. At exactly 1 the period starts over with the first colour.
    case WrapModeTile: t -= std::floor(t); break;
    default: {
      // The flip modes mirror every other period.
      double f = std::floor(t);
      t -= f;
      // An odd period runs backwards: t = 1.25 is 0.25 into period 1 and becomes 0.75. For period
      // -1 the remainder is -1, so the test is against zero rather than one.
      if (static_cast<long long>(f) % 2 != 0) t = 1 - t;
      break;
    }
  }
  // Mixes straight channels, alpha among them, with rounding. b goes through double because the
  // unsigned difference would wrap when b is below a.
  auto mix = [t](uint32_t a, uint32_t b) { return static_cast<uint32_t>(std::lround(a + (double(b) - a) * t)); };
  const ARGB a = c1_.GetValue(), b = c2_.GetValue();
  return (mix(a >> 24, b >> 24) << 24) | (mix((a >> 16) & 0xFF, (b >> 16) & 0xFF) << 16) |
         (mix((a >> 8) & 0xFF, (b >> 8) & 0xFF) << 8) | mix(a & 0xFF, b & 0xFF);
}

// ---- Pens ----------------------------------------------------------------------------------

Pen::Pen(const Brush* brush, REAL width) : width_(width) {
  if (!brush) {
    status_ = InvalidParameter;
    return;
  }
  brush_ = brush->Clone();
  // Makes argb() and GetColor() answer the brush's colour; for a gradient the default black stays.
  if (const auto* s = dynamic_cast<const SolidBrush*>(brush)) color_ = Color(s->argb());
}

Pen::~Pen() { delete brush_; }

Status Pen::SetWidth(REAL width) {
  width_ = width;
  return Ok;
}

Status Pen::SetColor(const Color& color) {
  color_ = color;
  delete brush_;
  brush_ = nullptr;
  return Ok;
}

Status Pen::GetColor(Color* color) const {
  if (!color) return status_ = InvalidParameter;
  *color = color_;
  return Ok;
}

// The patterns count in pen widths, dash then gap: a Dash pen of width 2 draws 6 pixels and skips
// 2.
Status Pen::SetDashStyle(DashStyle style) {
  switch (style) {
    case DashStyleSolid: dashes_.clear(); break;
    case DashStyleDash: dashes_ = {3, 1}; break;
    case DashStyleDot: dashes_ = {1, 1}; break;
    case DashStyleDashDot: dashes_ = {3, 1, 1, 1}; break;
    case DashStyleDashDotDot: dashes_ = {3, 1, 1, 1, 1, 1}; break;
    // Keeps the pattern already there, which may be empty and then strokes solid.
    case DashStyleCustom: break;
    default: return status_ = InvalidParameter;
  }
  dash_style_ = style;
  return Ok;
}

Status Pen::SetDashPattern(const REAL* pattern, INT count) {
  if (!pattern || count <= 0) return status_ = InvalidParameter;
  std::vector<REAL> d(pattern, pattern + count);
  for (REAL v : d)
    if (!(v > 0) || !std::isfinite(v)) return status_ = InvalidParameter;
  // Strokes read the pattern in pairs, so an odd one repeats its last entry: 4, 2, 1 becomes 4, 2,
  // 1, 1.
  if (d.size() % 2) d.push_back(d.back());
  dashes_ = d;
  dash_style_ = DashStyleCustom;
  return Ok;
}

Pen* Pen::Clone() const {
  Pen* p = brush_ ? new Pen(brush_, width_) : new Pen(color_, width_);
  p->dash_style_ = dash_style_;
  p->dashes_ = dashes_;
  return p;
}

// ---- Paths ---------------------------------------------------------------------------------

GraphicsPath::Figure& GraphicsPath::Current() {
  if (start_new_ || figures_.empty()) {
    figures_.emplace_back();
    start_new_ = false;
  }
  return figures_.back();
}

void GraphicsPath::Append(REAL x, REAL y) { Current().points.push_back(PointF(x, y)); }

Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2) {
  // Checked before the first point goes in, so a refused line leaves the path as it was.
  if (!Finite({x1, y1, x2, y2})) return InvalidParameter;
  Append(x1, y1);
  Append(x2, y2);
  return Ok;
}

Status GraphicsPath::AddLines(const PointF* p, INT count) {
  if (!p || count <= 0) return InvalidParameter;
  for (INT i = 0; i < count; ++i) Append(p[i].X, p[i].Y);
  return Ok;
}

Status GraphicsPath::AddLines(const Point* p, INT count) {
  if (!p || count <= 0) return InvalidParameter;
  for (INT i = 0; i < count; ++i) Append(REAL(p[i].X), REAL(p[i].Y));
  return Ok;
}

Status GraphicsPath::AddPolygon(const PointF* p, INT count) {
  if (!p || count < 3) return InvalidParameter;
  // Separates the polygon from an open figure; CloseFigure then makes sure that the next shape
  // begins its own.
  StartFigure();
  AddLines(p, count);
  return CloseFigure();
}

Status GraphicsPath::AddPolygon(const Point* p, INT count) {
  if (!p || count < 3) return InvalidParameter;
  StartFigure();
  AddLines(p, count);
  return CloseFigure();
}

Status GraphicsPath::AddRectangle(const RectF& r) {
  if (!Finite({r.X, r.Y, r.Width, r.Height})) return InvalidParameter;
  PointF pts[4] = {{r.X, r.Y}, {r.X + r.Width, r.Y}, {r.X + r.Width, r.Y + r.Height}, {r.X, r.Y + r.Height}};
  return AddPolygon(pts, 4);
}

Status GraphicsPath::AddEllipse(const RectF& r) {
  if (!Finite({r.X, r.Y, r.Width, r.Height})) return InvalidParameter;
  std::vector<PointF> pts;
  ArcPoints(r, 0, 360, &pts);
  StartFigure();
  // The last point repeats the first, and closing the figure makes strokes join there instead of
  // ending in two caps.
  AddLines(pts.data(), static_cast<INT>(pts.size()));
  return CloseFigure();
}

Status GraphicsPath::AddArc(const RectF& r, REAL start, REAL sweep) {
  if (!Finite({r.X, r.Y, r.Width, r.Height, start, sweep})) return InvalidParameter;
  std::vector<PointF> pts;
  ArcPoints(r, start, sweep, &pts);
  return AddLines(pts.data(), static_cast<INT>(pts.size()));
}

Status GraphicsPath::AddBezier(const PointF& p1, const PointF& p2, const PointF& p3, const PointF& p4) {
  // A fixed 32 chords, whatever the curve's size; t is exactly 0 and 1 at the ends, so the curve
  // starts at p1 and stops at p4.
  const int steps = 32;
  for (int i = 0; i <= steps; ++i) {
    double t = double(i) / steps, u = 1 - t;
    double x = u * u * u * p1.X + 3 * u * u * t * p2.X + 3 * u * t * t * p3.X + t * t * t * p4.X;
    double y = u * u * u * p1.Y + 3 * u * u * t * p2.Y + 3 * u * t * t * p3.Y + t * t * t * p4.Y;
    Append(static_cast<REAL>(x), static_cast<REAL>(y));
  }
  return Ok;
}

Status GraphicsPath::StartFigure() {
  start_new_ = true;
  return Ok;
}

Status GraphicsPath::CloseFigure() {
  // start_new_ means that no figure is open, so a second CloseFigure, or one after StartFigure,
  // changes nothing that is already there.
  if (!figures_.empty() && !start_new_) figures_.back().closed = true;
  start_new_ = true;
  return Ok;
}

Status GraphicsPath::Reset() {
  figures_.clear();
  start_new_ = true;
  return Ok;
}

INT GraphicsPath::GetPointCount() const {
  INT n = 0;
  for (const auto& f : figures_) n += static_cast<INT>(f.points.size());
  return n;
}

// ---- Graphics ------------------------------------------------------------------------------

Graphics::Graphics(HDC hdc) : target_(std::make_unique<Target>()) {
  {
    gdi::Lock lock;
    // impl stays null on failure, and VELM_NEED_TARGET then turns away the drawing calls that use
    // it.
    if (!gdi::FindDC(hdc)) {
      status_ = InvalidParameter;
      return;
    }
  }
  target_->impl = std::make_unique<detail::DcTarget>(hdc);
}

Graphics::Graphics(Image* image) : target_(std::make_unique<Target>()) {
  if (!image || !image->data()) {
    status_ = InvalidParameter;
    return;
  }
  target_->impl = std::make_unique<detail::BitmapTarget>(image->data());
}

Graphics::~Graphics() = default;

Status Graphics::SetSmoothingMode(SmoothingMode mode) {
  if (mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias8x8) return Fail(InvalidParameter);
  smoothing_ = mode;
  return Ok;
}

Status Graphics::SetTextRenderingHint(TextRenderingHint hint) {
  if (hint < TextRenderingHintSystemDefault || hint > TextRenderingHintClearTypeGridFit) return Fail(InvalidParameter);
  text_hint_ = hint;
  return Ok;
}

Status Graphics::SetInterpolationMode(InterpolationMode mode) {
  if (mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic) return Fail(InvalidParameter);
  interpolation_ = mode;
  return Ok;
}

Status Graphics::SetClip(const RectF& rect) {
  has_clip_ = true;
  clip_ = rect;
  return Ok;
}

Status Graphics::ResetClip() {
  has_clip_ = false;
  return Ok;
}

namespace {

// Cuts the target's clip down to the Graphics clip. A pixel is inside when its centre is, hence
// ceil(edge - 0.5): edges at 2.6 and 5.4 give 3 and 5, which keeps pixels 3 and 4.
std::vector<ClipRect> Restrict(const std::vector<ClipRect>& clips, bool has, const RectF& r, double ox, double oy) {
  if (!has) return clips;
  const ClipRect c{static_cast<int>(std::ceil(r.X + ox - 0.5)), static_cast<int>(std::ceil(r.Y + oy - 0.5)),
                   static_cast<int>(std::ceil(r.X + r.Width + ox - 0.5)),
                   static_cast<int>(std::ceil(r.Y + r.Height + oy - 0.5))};
  std::vector<ClipRect> out;
  for (const ClipRect& k : clips) {
    ClipRect i{std::max(k.left, c.left), std::max(k.top, c.top), std::min(k.right, c.right), std::min(k.bottom, c.bottom)};
    if (!i.Empty()) out.push_back(i);
  }
  return out;
}

bool IsAntiAlias(SmoothingMode m) {
  return m == SmoothingModeAntiAlias || m == SmoothingModeAntiAlias8x8 || m == SmoothingModeHighQuality;
}

}  // namespace

// Fills the figures of a path (device offsets applied inside).
static Status FillFigures(Graphics* g, const std::vector<GraphicsPath::Figure>& figs, FillMode mode, const Brush* brush,
                          detail::DrawTarget* t, SmoothingMode sm, PixelOffsetMode pom, bool has_clip, const RectF& clip) {
  if (!brush) return InvalidParameter;
  if (brush->GetLastStatus() != Ok) return brush->GetLastStatus();
  (void)g;
  const bool aa = IsAntiAlias(sm);
  const bool half = pom == PixelOffsetModeHalf || pom == PixelOffsetModeHighQuality;
  bool ok = t->Draw([&](const Surface& s, const std::vector<ClipRect>& clips) {
    // With antialiasing and no half offset, pixel centres sit on whole coordinates as in GDI+: a
    // fill from 0 to 10 is moved to 0.5 to 10.5, so pixels 0 and 10 are half covered. Aliased
    // fills aren't moved and cover exactly 0 to 9.
    const double shift = (aa && !half) ? 0.5 : 0.0;
    DevicePath p(t->ox + shift, t->oy + shift);
    for (const auto& f : figs) {
      if (f.points.empty()) continue;
      p.MoveTo(f.points[0].X, f.points[0].Y);
      for (size_t i = 1; i < f.points.size(); ++i) p.LineTo(f.points[i].X, f.points[i].Y);
      // A fill needs a closed outline, so the figure's own closed flag isn't asked.
      p.Close();
    }
    agg::rasterizer_scanline_aa<> probe;
    (void)probe;
    std::vector<ClipRect> c = Restrict(clips, has_clip, clip, t->ox, t->oy);
    Raster r(s);
    agg::rasterizer_scanline_aa<> ras;
    ras.filling_rule(mode == FillModeWinding ? agg::fill_non_zero : agg::fill_even_odd);
    if (aa) ras.gamma(agg::gamma_none());
    else ras.gamma(agg::gamma_threshold(0.5));
    ras.add_path(p.path());
    agg::scanline_u8 sl;
    for (const ClipRect& k : c) {
      if (k.Empty()) continue;
      r.ren.clip_box(k.left, k.top, k.right - 1, k.bottom - 1);
      if (const auto* solid = dynamic_cast<const SolidBrush*>(brush)) {
        agg::render_scanlines_aa_solid(ras, sl, r.ren, Pre(solid->argb()));
      } else if (const auto* grad = dynamic_cast<const LinearGradientBrush*>(brush)) {
        agg::span_allocator<agg::rgba8> alloc;
        GradientSpans gen(grad, t->ox, t->oy);
        agg::render_scanlines_aa(ras, sl, r.ren, alloc, gen);
      }
    }
  });
  return ok ? Ok : Win32Error;
}

static Status StrokeFigures(const std::vector<GraphicsPath::Figure>& figs, const Pen* pen, detail::DrawTarget* t,
                            SmoothingMode sm, PixelOffsetMode pom, bool has_clip, const RectF& clip) {
  if (!pen) return InvalidParameter;
  if (pen->GetLastStatus() != Ok) return pen->GetLastStatus();
  const bool aa = IsAntiAlias(sm);
  const bool half = pom == PixelOffsetModeHalf || pom == PixelOffsetModeHighQuality;
  const double width = std::max<double>(1.0, pen->GetWidth());
  // Declared outside the callback, as brush may point to it while Draw runs.
  SolidBrush own(Color(pen->argb()));
  const Brush* brush = pen->brush() ? pen->brush() : &own;
  bool ok = t->Draw([&](const Surface& s, const std::vector<ClipRect>& clips) {
    // Strokes are moved even without antialiasing. A one-pixel line at y = 3 then covers 3.0 to
    // 4.0, exactly one row; with a half offset it covers 2.5 to 3.5 and touches two.
    const double shift = half ? 0.0 : 0.5;
    DevicePath p(t->ox + shift, t->oy + shift);
    for (const auto& f : figs) {
      if (f.points.empty()) continue;
      p.MoveTo(f.points[0].X, f.points[0].Y);
      for (size_t i = 1; i < f.points.size(); ++i) p.LineTo(f.points[i].X, f.points[i].Y);
      if (f.closed) p.Close();
    }
    std::vector<ClipRect> c = Restrict(clips, has_clip, clip, t->ox, t->oy);
    if (pen->dashes().empty()) {
      agg::conv_stroke<agg::path_storage> stroke(p.path());
      stroke.width(width);
      // Butt caps end exactly at the end points, so a horizontal line from 0 to 10 is 10 pixels
      // long, not 11.
      stroke.line_cap(agg::butt_cap);
      stroke.line_join(agg::miter_join);
      RenderWith(s, c, brush, stroke, aa, t->ox, t->oy);
    } else {
      agg::conv_dash<agg::path_storage> dash(p.path());
      const auto& d = pen->dashes();
      for (size_t i = 0; i + 1 < d.size(); i += 2) dash.add_dash(d[i] * width, d[i + 1] * width);
      // The path runs through pixel centres; starting the pattern half a pixel in keeps dashes on
      // whole pixels.
      dash.dash_start(shift);
      // The order matters: the path is cut into dashes first, and each dash is then given its
      // width and caps.
      agg::conv_stroke<agg::conv_dash<agg::path_storage>> stroke(dash);
      stroke.width(width);
      stroke.line_cap(agg::butt_cap);
      stroke.line_join(agg::miter_join);
      RenderWith(s, c, brush, stroke, aa, t->ox, t->oy);
    }
  });
  return ok ? Ok : Win32Error;
}

#define VELM_NEED_TARGET()                          \
  do {                                              \
    if (!target_ || !target_->impl) return Fail(InvalidParameter); \
  } while (0)

// Overwrites the pixels inside the clip, alpha included, instead of blending, so a transparent
// colour erases.
Status Graphics::Clear(const Color& color) {
  VELM_NEED_TARGET();
  const uint32_t pm = detail::Premultiply(color.GetValue());
  bool ok = target_->impl->Draw([&](const Surface& s, const std::vector<ClipRect>& clips) {
    for (const ClipRect& c0 : Restrict(clips, has_clip_, clip_, target_->impl->ox, target_->impl->oy)) {
      // Row pointers aren't checked, so the rectangle is held inside the surface first.
      ClipRect c{std::max(c0.left, 0), std::max(c0.top, 0), std::min(c0.right, s.width), std::min(c0.bottom, s.height)};
      // When the clip lies beside the surface, right may be less than left; the max makes that an
      // empty range instead of a reversed one.
      for (int y = c.top; y < c.bottom; ++y) std::fill(s.Row(y) + c.left, s.Row(y) + std::max(c.left, c.right), pm);
    }
  });
  return ok ? Ok : Fail(Win32Error);
}

Status Graphics::FillRectangle(const Brush* brush, const RectF& r) {
  VELM_NEED_TARGET();
  if (!Finite({r.X, r.Y, r.Width, r.Height})) return Fail(InvalidParameter);
  // Nothing to fill is a success, and the brush isn't looked at, not even for null.
  if (r.Width <= 0 || r.Height <= 0) return Ok;
  GraphicsPath path;
  path.AddRectangle(r);
  Status st = FillFigures(this, path.figures(), FillModeAlternate, brush, target_->impl.get(), smoothing_,
                          pixel_offset_, has_clip_, clip_);
  return st == Ok ? Ok : Fail(st);
}

Status Graphics::FillRectangle(const Brush* brush, const Rect& r) {
  return FillRectangle(brush, RectF(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height)));
}

// Unlike a fill it has no test for empty sizes, so a rectangle of zero width is stroked as a line.
// A one-pixel pen on a width of 10 paints 11 columns, as the outline runs through pixel centres by
// default.
Status Graphics::DrawRectangle(const Pen* pen, const RectF& r) {
  VELM_NEED_TARGET();
  if (!Finite({r.X, r.Y, r.Width, r.Height})) return Fail(InvalidParameter);
  GraphicsPath path;
  path.AddRectangle(r);
  Status st = StrokeFigures(path.figures(), pen, target_->impl.get(), smoothing_, pixel_offset_, has_clip_, clip_);
  return st == Ok ? Ok : Fail(st);
}

Status Graphics::DrawRectangle(const Pen* pen, const Rect& r) {
  return DrawRectangle(pen, RectF(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height)));
}

Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
  VELM_NEED_TARGET();
  GraphicsPath path;
  if (path.AddLine(x1, y1, x2, y2) != Ok) return Fail(InvalidParameter);
  Status st = StrokeFigures(path.figures(), pen, target_->impl.get(), smoothing_, pixel_offset_, has_clip_, clip_);
  return st == Ok ? Ok : Fail(st);
}

Status Graphics::DrawLines(const Pen* pen, const PointF* points, INT count) {
  VELM_NEED_TARGET();
  GraphicsPath path;
  if (count < 2 || path.AddLines(points, count) != Ok) return Fail(InvalidParameter);
  Status st = StrokeFigures(path.figures(), pen, target_->impl.get(), smoothing_, pixel_offset_, has_clip_, clip_);
  return st == Ok ? Ok : Fail(st);
}

Status Graphics::DrawArc(const Pen* pen, const RectF& r, REAL start, REAL sweep) {
  VELM_NEED_TARGET();
  GraphicsPath path;
  // The path holds the arc alone and stays open, so neither a chord nor radii are drawn.
  if (path.AddArc(r, start, sweep) != Ok) return Fail(InvalidParameter);
  Status st = StrokeFigures(path.figures(), pen, target_->impl.get(), smoothing_, pixel_offset_, has_clip_, clip_);
  return st == Ok ? Ok : Fail(st);
}

Status Graphics::DrawEllipse(const Pen* pen, const RectF& r) {
  VELM_NEED_TARGET();
  GraphicsPath path;
  if (path.AddEllipse(r) != Ok) return Fail(InvalidParameter);
  Status st = StrokeFigures(path.figures(), pen, target_->impl.get(), smoothing_, pixel_offset_, has_clip_, clip_);
  return st == Ok ? Ok : Fail(st);
}

Status Graphics::FillEllipse(const Brush* brush, const RectF& r) {
  VELM_NEED_TARGET();
  GraphicsPath path;
  if (path.AddEllipse(r) != Ok) return Fail(InvalidParameter);
  Status st = FillFigures(this, path.figures(), FillModeAlternate, brush, target_->impl.get(), smoothing_,
                          pixel_offset_, has_clip_, clip_);
  return st == Ok ? Ok : Fail(st);
}

Status Graphics::DrawPolygon(const Pen* pen, const PointF* points, INT count) {
  VELM_NEED_TARGET();
  GraphicsPath path;
  if (path.AddPolygon(points, count) != Ok) return Fail(InvalidParameter);
  Status st = StrokeFigures(path.figures(), pen, target_->impl.get(), smoothing_, pixel_offset_, has_clip_, clip_);
  return st == Ok ? Ok : Fail(st);
}

Status Graphics::DrawPolygon(const Pen* pen, const Point* points, INT count) {
  // Checked here because the loop reads the points before the other overload can test them.
  if (!points || count < 3) return Fail(InvalidParameter);
  std::vector<PointF> f;
  for (INT i = 0; i < count; ++i) f.emplace_back(REAL(points[i].X), REAL(points[i].Y));
  return DrawPolygon(pen, f.data(), count);
}

Status Graphics::FillPolygon(const Brush* brush, const PointF* points, INT count) {
  VELM_NEED_TARGET();
  GraphicsPath path;
  if (path.AddPolygon(points, count) != Ok) return Fail(InvalidParameter);
  Status st = FillFigures(this, path.figures(), FillModeAlternate, brush, target_->impl.get(), smoothing_,
                          pixel_offset_, has_clip_, clip_);
  return st == Ok ? Ok : Fail(st);
}

Status Graphics::FillPolygon(const Brush* brush, const Point* points, INT count) {
  if (!points || count < 3) return Fail(InvalidParameter);
  std::vector<PointF> f;
  for (INT i = 0; i < count; ++i) f.emplace_back(REAL(points[i].X), REAL(points[i].Y));
  return FillPolygon(brush, f.data(), count);
}

Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path) {
  VELM_NEED_TARGET();
  if (!path) return Fail(InvalidParameter);
  Status st = StrokeFigures(path->figures(), pen, target_->impl.get(), smoothing_, pixel_offset_, has_clip_, clip_);
  return st == Ok ? Ok : Fail(st);
}

Status Graphics::FillPath(const Brush* brush, const GraphicsPath* path) {
  VELM_NEED_TARGET();
  if (!path) return Fail(InvalidParameter);
  // The path's own fill mode decides how overlaps are filled; the other fill methods use
  // Alternate.
  Status st = FillFigures(this, path->figures(), path->GetFillMode(), brush, target_->impl.get(), smoothing_,
                          pixel_offset_, has_clip_, clip_);
  return st == Ok ? Ok : Fail(st);
}

// ---- Images --------------------------------------------------------------------------------

namespace {

// Blends the four channels of two premultiplied pixels. Working on premultiplied values keeps the
// hidden colour of transparent pixels out of the result.
inline uint32_t Lerp(uint32_t a, uint32_t b, double t) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    double v = ((a >> s) & 0xFF) * (1 - t) + ((b >> s) & 0xFF) * t;
    out |= static_cast<uint32_t>(std::lround(v)) << s;
  }
  return out;
}

inline void Over(uint32_t* d, uint32_t s) {
  const uint32_t a = s >> 24;
  if (a == 255) {
    *d = s;
    return;
  }
  if (a == 0) return;
  const uint32_t inv = 255 - a, v = *d;
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    // Adding 127 rounds the division. Half-transparent red 0x80800000 over white: 127 is left of
    // each white channel, so the result is 0xFFFF7F7F. The cap matters when a colour channel
    // exceeds the alpha.
    uint32_t c = ((s >> sh) & 0xFF) + (((v >> sh) & 0xFF) * inv + 127) / 255;
    out |= std::min<uint32_t>(c, 255) << sh;
  }
  *d = out;
}

}  // namespace

Status Graphics::DrawImage(Image* image, const RectF& dest, REAL sx, REAL sy, REAL sw, REAL sh, Unit unit,
                           const void* attributes, void* callback, void* data) {
  VELM_NEED_TARGET();
  if (!image || !image->data() || unit != UnitPixel || attributes || callback || data) return Fail(InvalidParameter);
  if (!Finite({dest.X, dest.Y, dest.Width, dest.Height, sx, sy, sw, sh})) return Fail(InvalidParameter);
  if (dest.Width == 0 || dest.Height == 0 || sw == 0 || sh == 0) return Ok;
  detail::ImageData* d = image->data();
  const int W = d->width, H = d->height;
  if (W <= 0 || H <= 0 || (!d->external() && d->frames.empty())) return Fail(InvalidParameter);
  // Such images have no alpha; their fourth byte may hold anything, so px sets it.
  const bool opaque = d->format == PixelFormat24bppRGB || d->format == PixelFormat32bppRGB;
  // The source area that may be sampled: the source rectangle inside the image.
  const double sx0 = std::max<double>(0, std::min(sx, sx + sw)), sx1 = std::min<double>(W, std::max(sx, sx + sw));
  const double sy0 = std::max<double>(0, std::min(sy, sy + sh)), sy1 = std::min<double>(H, std::max(sy, sy + sh));
  // A source rectangle wholly outside the image draws nothing and isn't an error.
  if (sx1 <= sx0 || sy1 <= sy0) return Ok;
  // Rounded outwards so that partly covered pixels count: 2.3 to 5.2 takes in pixels 2 to 5.
  const int ax0 = static_cast<int>(sx0), ax1 = static_cast<int>(std::ceil(sx1));
  const int ay0 = static_cast<int>(sy0), ay1 = static_cast<int>(std::ceil(sy1));
  // Pixels are read in place from the image's own storage; caller memory in another format is
  // converted for the sampled area only (a small part of a large picture costs a small copy).
  std::vector<uint32_t> area;
  const uint32_t* base = nullptr;
  ptrdiff_t stride = 0;
  int origin_x = 0, origin_y = 0;
  // An image drawn into itself is read from a copy of the area, as the drawing changes it.
  const bool into_itself = target_->impl && target_->impl->TargetImage() == d;
  // 32-bit caller memory without straight alpha already holds what is sampled (the fourth byte of
  // an RGB bitmap is set below), so it is read in place too, whatever its stride's sign.
  const bool ext_in_place = d->external() && (d->format == PixelFormat32bppRGB || d->format == PixelFormat32bppPARGB) &&
                            d->ext_stride % 4 == 0;
  if (!d->external() && !into_itself) {
    base = d->frames[d->active].data();
    stride = W;
  } else if (ext_in_place && !into_itself) {
    base = reinterpret_cast<const uint32_t*>(d->ext);
    // base steps in 32-bit units, so the byte stride is divided by four; the test above made sure
    // that it divides evenly.
    stride = d->ext_stride / 4;
  } else {
    area = d->ReadPremultipliedArea(ax0, ay0, ax1 - ax0, ay1 - ay0);
    if (area.empty()) return Fail(InvalidParameter);
    base = area.data();
    stride = ax1 - ax0;
    origin_x = ax0;
    origin_y = ay0;
  }
  auto px = [&](int x, int y) {
    // Positions outside the sampled area repeat its edge, so neighbouring parts of a larger
    // picture don't bleed into the border.
    x = std::clamp(x, ax0, ax1 - 1);
    y = std::clamp(y, ay0, ay1 - 1);
    uint32_t p = base[static_cast<ptrdiff_t>(y - origin_y) * stride + (x - origin_x)];
    return opaque ? (p | 0xFF000000u) : p;
  };
  // Source pixels per drawn pixel: 200 drawn into 100 gives 2. A negative width makes it negative,
  // which mirrors: for dest.X = 10, width -10 and a source of 10, pixel 0 reads 0 + (0.5 - 10) *
  // -1 = 9.5, the last column.
  const double scale_x = sw / dest.Width, scale_y = sh / dest.Height;
  // Pixel for pixel at whole-pixel places (a copy made at the size drawn): every sample falls on a
  // pixel's centre, so the pixels are taken as they are rather than interpolated from themselves.
  const bool one_to_one = scale_x == 1 && scale_y == 1 && sx == std::floor(sx) && sy == std::floor(sy) &&
                          dest.X == std::floor(dest.X) && dest.Y == std::floor(dest.Y);
  const bool nearest = one_to_one || interpolation_ == InterpolationModeNearestNeighbor;
  // When a picture shrinks strongly, a blend of four neighbours would pass over source pixels, so
  // the covered pixels are averaged instead.
  const bool box = !nearest && (std::fabs(scale_x) > 1.5 || std::fabs(scale_y) > 1.5);
  detail::DrawTarget* t = target_->impl.get();
  bool ok = t->Draw([&](const Surface& s, const std::vector<ClipRect>& clips) {
    const double dx0 = std::min(dest.X, dest.X + dest.Width) + t->ox, dx1 = std::max(dest.X, dest.X + dest.Width) + t->ox;
    const double dy0 = std::min(dest.Y, dest.Y + dest.Height) + t->oy, dy1 = std::max(dest.Y, dest.Y + dest.Height) + t->oy;
    // The same centre rule as in Restrict, so pictures placed edge to edge neither overlap nor
    // leave a gap.
    const int ix0 = static_cast<int>(std::ceil(dx0 - 0.5)), ix1 = static_cast<int>(std::ceil(dx1 - 0.5));
    const int iy0 = static_cast<int>(std::ceil(dy0 - 0.5)), iy1 = static_cast<int>(std::ceil(dy1 - 0.5));
    for (const ClipRect& c0 : Restrict(clips, has_clip_, clip_, t->ox, t->oy)) {
      // Rows are written through bare pointers, so the surface's bounds are applied as well as the
      // clip.
      const int xa = std::max({ix0, c0.left, 0}), xb = std::min({ix1, c0.right, s.width});
      const int ya = std::max({iy0, c0.top, 0}), yb = std::min({iy1, c0.bottom, s.height});
      for (int y = ya; y < yb; ++y) {
        uint32_t* row = s.Row(y);
        // Source position of this pixel's centre.
        const double v = sy + (y + 0.5 - (dest.Y + t->oy)) * scale_y;
        for (int x = xa; x < xb; ++x) {
          const double u = sx + (x + 0.5 - (dest.X + t->ox)) * scale_x;
          uint32_t p;
          if (nearest) {
            p = px(static_cast<int>(std::floor(u)), static_cast<int>(std::floor(v)));
          } else if (box) {
            // Shrinking: average the pixels the destination pixel covers.
            const double hx = std::fabs(scale_x) / 2, hy = std::fabs(scale_y) / 2;
            // At scale 2 pixel 0 has its centre at u = 1 and reaches 1 to either side, so it
            // averages source pixels 0 and 1.
            int x0 = static_cast<int>(std::floor(std::max(sx0, u - hx))), x1 = static_cast<int>(std::ceil(std::min(sx1, u + hx)));
            int y0 = static_cast<int>(std::floor(std::max(sy0, v - hy))), y1 = static_cast<int>(std::ceil(std::min(sy1, v + hy)));
            // Keeps at least one pixel in the box, as n is the divisor below.
            if (x1 <= x0) x1 = x0 + 1;
            if (y1 <= y0) y1 = y0 + 1;
            uint64_t acc[4] = {0, 0, 0, 0};
            uint64_t n = 0;
            for (int yy = y0; yy < y1; ++yy)
              for (int xx = x0; xx < x1; ++xx) {
                uint32_t q = px(xx, yy);
                for (int k = 0; k < 4; ++k) acc[k] += (q >> (8 * k)) & 0xFF;
                ++n;
              }
            p = 0;
            // n / 2 rounds to nearest: a channel sum of 510 over 4 pixels gives 512 / 4 = 128.
            for (int k = 0; k < 4; ++k) p |= static_cast<uint32_t>((acc[k] + n / 2) / n) << (8 * k);
          } else {
            // Pixel centres lie at .5, so u = 3.5 is pixel 3 exactly and gets no share of pixel 4.
            const double fu = u - 0.5, fv = v - 0.5;
            const int x0 = static_cast<int>(std::floor(fu)), y0 = static_cast<int>(std::floor(fv));
            const double tx = fu - x0, ty = fv - y0;
            p = Lerp(Lerp(px(x0, y0), px(x0 + 1, y0), tx), Lerp(px(x0, y0 + 1), px(x0 + 1, y0 + 1), tx), ty);
          }
          Over(row + x, p);
        }
      }
    }
  });
  return ok ? Ok : Fail(Win32Error);
}

Status Graphics::DrawImage(Image* image, const Rect& dest, INT sx, INT sy, INT sw, INT sh, Unit unit,
                           const void* attributes, void* callback, void* data) {
  return DrawImage(image, RectF(REAL(dest.X), REAL(dest.Y), REAL(dest.Width), REAL(dest.Height)), REAL(sx), REAL(sy),
                   REAL(sw), REAL(sh), unit, attributes, callback, data);
}

Status Graphics::DrawImage(Image* image, const RectF& dest) {
  if (!image || !image->data()) return Fail(InvalidParameter);
  return DrawImage(image, dest, 0, 0, REAL(image->GetWidth()), REAL(image->GetHeight()), UnitPixel);
}

Status Graphics::DrawImage(Image* image, const Rect& dest) {
  return DrawImage(image, RectF(REAL(dest.X), REAL(dest.Y), REAL(dest.Width), REAL(dest.Height)));
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y) {
  if (!image || !image->data()) return Fail(InvalidParameter);
  // Drawn at the image's own size, so at whole coordinates the pixels are taken without
  // interpolation.
  return DrawImage(image, RectF(x, y, REAL(image->GetWidth()), REAL(image->GetHeight())));
}

Status Graphics::DrawImage(Image* image, INT x, INT y) { return DrawImage(image, REAL(x), REAL(y)); }

Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL sx, REAL sy, REAL sw, REAL sh, Unit unit) {
  return DrawImage(image, RectF(x, y, sw, sh), sx, sy, sw, sh, unit);
}

}  // namespace Gdiplus
