// The line chart: columns with two times each, the two lines across them, "Set" and "AnimeShow".
#include "gui/special/zu_line_chart.h"

#include <cstring>
#include <vector>

#include "common/zu_string_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_anime.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"

namespace {
constexpr uint32_t kUpColor = 0xFFFF9500;
constexpr uint32_t kDownColor = 0xFF0095FF;
constexpr uint32_t kTextColor = 0xFFA2998D;
const char16_t kFace[] = u"微软雅黑";

int ToInt(const std::u16string& text) { return WStringToInt(text); }
}  // namespace

// Leaves valid alone; SetTime decides that.
void ChartTime::Set(const std::u16string& h, const std::u16string& m) {
  hour_text = h;
  minute_text = m;
  hour = ToInt(h);
  minute = ToInt(m);
}

// ---- Column ----

ZuChartPoint::ZuChartPoint(ZuWidget* parent, ZuCharPointController* controller)
    : ZuWidget(parent), controller_(controller) {
  // Starting heights only: valid stays false, so the column shows hollow markers and "--:--" at
  // 1158 and 563 minutes until real times arrive.
  up_.Set(u"19", u"18");
  down_.Set(u"9", u"23");
}

void ZuChartPoint::SetTime(ChartTime* t, const std::u16string& text) {
  // Cleared first, so the early return leaves an invalid time whose old numbers still place the
  // marker. "8:05" is split into "8" and "05", which makes 485 minutes.
  t->valid = false;
  const size_t colon = text.find(u':');
  if (colon == std::u16string::npos) return;
  t->Set(text.substr(0, colon), text.substr(colon + 1));
  t->valid = true;
}

void ZuChartPoint::SetUpTime(const std::u16string& text) { SetTime(&up_, text); }
void ZuChartPoint::SetDownTime(const std::u16string& text) { SetTime(&down_, text); }

// Hours, minutes and the date text survive. The markers and the joining lines therefore keep their
// places, while Render switches to hollow squares, "NULL" and "--:--".
void ZuChartPoint::Clear() {
  has_data_ = false;
  up_.valid = false;
  down_.valid = false;
}

// Scales minutes to the column height less the top margin, which keeps late times clear of the
// date text. With a height of 235 and a margin of 35, 12:00 gives 720 * 200 / 1440 = 100 pixels;
// at an animation scale of 0.5 it gives 50. Markers, labels and line vertices all take their
// height from here, so they rise together.
int ZuChartPoint::TimeHeight(const ChartTime& t) {
  double m = t.ToMinutes();
  if (controller_ && follows_animation_ && controller_->IsAnimating()) m *= controller_->GetAnimationScale();
  const int margin = controller_ ? controller_->GetTopMargin() : 0;
  return static_cast<int>(m * (GetHeight() - margin) / minutes_per_day_);
}

ZuPoint ZuChartPoint::Vertex(const ChartTime& t) {
  SkinImage* image = controller_ ? controller_->GetPointImage() : nullptr;
  if (!image) return ZuPoint();
  const ZuRect b = GetBounds();
  // The image contributes only its size, as an offset from the column's middle and the time's
  // height; the marker itself is painted as squares.
  return ZuPoint(b.left + b.Width() / 2 + (image->width / 2) / 2, b.top + b.Height() - TimeHeight(t) + image->height / 2);
}

void ZuChartPoint::PaintMarker(HDC hdc, const ChartTime& t, uint32_t color) {
  WidgetPainter painter(this);
  const ZuRect b = GetBounds();
  const int cx = b.left + b.Width() / 2;
  const int cy = b.top + b.Height() - TimeHeight(t);
  // A real time gets one solid square. Otherwise a white square of 6 inside a coloured one of 10
  // leaves a ring 2 pixels wide.
  if (t.valid && has_data_) {
    painter.FillRectAntialiased(hdc, ZuRect().SetXYWH(cx + 2, cy + 2, 9, 9), color);
  } else {
    painter.FillRectAntialiased(hdc, ZuRect().SetXYWH(cx + 1, cy + 1, 10, 10), color);
    painter.FillRectAntialiased(hdc, ZuRect().SetXYWH(cx + 3, cy + 3, 6, 6), 0xFFFFFFFF);
  }
}

void ZuChartPoint::Render(HDC hdc) {
  // The point image acts as a switch: until the chart has one, the column paints nothing, not even
  // its texts.
  if (!controller_ || !controller_->GetPointImage()) return;
  WidgetPainter painter(this);
  const ZuRect b = GetBounds();
  const int L = b.left, T = b.top, W = b.Width(), H = b.Height();
  auto text = [&](const std::u16string& s, const ZuRect& r) {
    painter.DrawText(hdc, s, kFace, r, kTextColor, 1, 0, true, 9, false, false, true, 3);
  };
  if (has_data_) {
    if (!date_.empty()) text(date_, ZuRect().SetXYWH(L, T + 1, W, H));
  } else {
    text(u"NULL", ZuRect().SetXYWH(L, T + 1, W, H));
  }
  PaintMarker(hdc, down_, kDownColor);
  PaintMarker(hdc, up_, kUpColor);
  for (const ChartTime* t : {&down_, &up_}) {
    const bool shown = has_data_ && t->valid;
    // The label starts 15 pixels above the time's height and so moves with the marker during the
    // animation.
    const int cy = T + H - TimeHeight(*t);
    text(shown ? t->ToString() : std::u16string(u"--:--"), ZuRect().SetXYWH(L + 5, cy - 15, W, H));
  }
}

// ---- Chart ----

ZuLineChart::ZuLineChart(ZuWidget* parent) : ZuWidget(parent) {
  // The chart passes itself twice, as the parent widget and as the controller the columns ask for
  // margin, image and animation scale.
  for (int i = 0; i < point_count_; ++i) new ZuChartPoint(this, this);
}

ZuLineChart::~ZuLineChart() = default;

// Null when the child at i is some other kind of widget, so callers test the result.
ZuChartPoint* ZuLineChart::column(int i) const { return dynamic_cast<ZuChartPoint*>(GetChild(i)); }

void ZuLineChart::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  const int n = GetChildCount();
  if (n < 2) return;
  // Whole-pixel division: a width of 352 over 5 children gives 70 each and leaves 2 pixels unused
  // at the right.
  const int w = GetWidth() / n;
  for (int i = 0; i < n; ++i)
    if (ZuWidget* c = GetChild(i)) c->SetPos(ZuRect().SetXYWH(i * w, 0, w, GetHeight()));
}

void ZuLineChart::Render(HDC hdc) {
  // Without the point image every vertex is the chart's corner: there is nothing to join.
  if (GetChildCount() <= 1 || !point_image_) return;
  std::vector<ZuPoint> up, down;
  const ZuRect b = GetBounds();
  for (ZuWidget* c : children) {
    auto* col = dynamic_cast<ZuChartPoint*>(c);
    if (!col) continue;
    // Vertex answers in chart coordinates; adding the chart's own left and top brings the points
    // into the space its bounds are given in. Columns without data add a vertex too, so the lines
    // run on through them.
    ZuPoint u = col->Vertex(col->up_time()), d = col->Vertex(col->down_time());
    u.Offset(b.left, b.top);
    d.Offset(b.left, b.top);
    up.push_back(u);
    down.push_back(d);
  }
  WidgetPainter painter(this);
  // Written as j + 1 < size because size() - 1 would wrap around on an empty vector.
  for (size_t j = 0; j + 1 < up.size(); ++j) painter.DrawLine(hdc, up[j], up[j + 1], 2, kUpColor, true);
  for (size_t j = 0; j + 1 < down.size(); ++j) painter.DrawLine(hdc, down[j], down[j + 1], 2, kDownColor, true);
}

void ZuLineChart::PaintChildren(HDC hdc, const ZuRect& dirty) {
  // The base call comes first, so the highlight box lies over the columns.
  ZuWidget::PaintChildren(hdc, dirty);
  if (!current_) return;
  WidgetPainter painter(this);
  painter.FillRoundRect(hdc, highlight_, 0xB4000000, 3, 0.5);
  painter.DrawRoundRect(hdc, highlight_, 0x96000000, 3, 0.5, 1);
}

// The box is placed only when the current column changes: 20 pixels right of that column's
// "UpTime" vertex, at the height the cursor has at that moment. Moving within the same column
// leaves it where it is, and null removes it.
void ZuLineChart::SetCurrent(ZuChartPoint* column) {
  if (column == current_) return;
  current_ = column;
  if (column) {
    const ZuRect b = GetBounds();
    const ZuPoint cursor = GetCursorClientPos();
    const ZuRect frame = GetFrameRect();
    highlight_ = ZuRect().SetXYWH(b.left + column->Vertex(column->up_time()).x + 20, b.top + cursor.y - frame.top,
                                  150, 65);
  }
  Invalidate();
}

int ZuLineChart::OnMouseLeave(HWND, UINT, WPARAM, LPARAM) {
  if (current_) {
    current_ = nullptr;
    Invalidate();
  }
  return 0;
}

void ZuLineChart::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  // The record belongs to the skin cache: it is only referred to, never released.
  if (std::strcmp(name, "image") == 0 && *value) point_image_ = GetSkinImage(NarrowToWide(value, 0));
}

void ZuLineChart::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (disable_exec) return;
  if (name == u"Set" && args) {
    if (args->HasItems()) {
      // All columns are emptied before any is filled, so those beyond the end of the list, or
      // whose item has no date, end up without data.
      for (ZuWidget* c : children)
        if (auto* col = dynamic_cast<ZuChartPoint*>(c)) col->Clear();
      for (int i = 0; ZuGuiArgs* item = args->GetItem(i); ++i) {
        ZuChartPoint* col = column(i);
        const std::string date = item->GetChildString("Date");
        // A skipped item still uses up its place: the item after it goes to the next column.
        if (!col || date.empty()) continue;
        col->SetData(NarrowToWide(date, 0));
        col->SetUpTime(NarrowToWide(item->GetChildString("UpTime"), 0));
        col->SetDownTime(NarrowToWide(item->GetChildString("DownTime"), 0));
      }
    } else {
      const int index = StringToInt(args->GetChildString("Index"));
      // "Index" counts from 1, so 1 means column(0). This branch changes the two times only; the
      // date and has_data_ stay as they were.
      if (index > 0 && index <= GetChildCount()) {
        if (ZuChartPoint* col = column(index - 1)) {
          col->SetUpTime(NarrowToWide(args->GetChildString("UpTime"), 0));
          col->SetDownTime(NarrowToWide(args->GetChildString("DownTime"), 0));
        }
      }
    }
  } else if (name == u"AnimeShow") {
    ZuThrobAnimeTypeFunc* anime = GetShowAnimation();
    // Set back to 0 before Show, so a repeated command plays the rise again from the bottom.
    anime->Reset(0);
    anime->Show();
  }
}

// Created on first use. Until then IsAnimating is false and the scale is 1.0, so the points stand
// at full height.
ZuThrobAnimeTypeFunc* ZuLineChart::GetShowAnimation() {
  if (!show_anime_) {
    show_anime_ = std::make_unique<ZuThrobAnimeTypeFunc>(1000.0, 14);
    show_anime_->SetDelegate(this);
  }
  return show_anime_.get();
}

bool ZuLineChart::IsAnimating() { return show_anime_ && show_anime_->IsRunning(); }

double ZuLineChart::GetAnimationScale() { return IsAnimating() ? show_anime_->GetValue() : 1.0; }

void ZuLineChart::AnimationProgressed(ZuGuiAnimation* animation) {
  // Told apart by address, since other animations may report to this widget as well; those go on
  // to the base class.
  if (show_anime_ && animation == show_anime_.get()) {
    if (parent) parent->Invalidate();
    return;
  }
  ZuWidget::AnimationProgressed(animation);
}

void ZuLineChart::AnimationEnded(ZuGuiAnimation* animation) {
  if (show_anime_ && animation == show_anime_.get()) {
    // Once the animation no longer runs, TimeHeight drops the scale, and this repaint shows the
    // final heights.
    if (parent) parent->Invalidate();
    return;
  }
  ZuWidget::AnimationEnded(animation);
}

namespace {
ZuWidget* NewLineChart(ZuWidget* parent) { return new ZuLineChart(parent); }
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("LineChart", &NewLineChart);
}  // namespace
