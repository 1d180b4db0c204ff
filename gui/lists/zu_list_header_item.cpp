// Header items: column resizing by the right edge, sort clicks, the two-frame face.
#include "gui/lists/zu_list_header_item.h"

#include "common/zu_string_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_ui_context.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/lists/zu_list_header.h"

namespace {

constexpr char16_t kFace[] = u"微软雅黑";
constexpr char16_t kBackground[] = u"pop_win/header_image.png";
SkinImage* g_header_image = nullptr;
bool g_header_image_loaded = false;

bool ButtonHeld(WPARAM wp) { return (wp & MK_LBUTTON) != 0; }

}  // namespace

ZuListHeaderItem::ZuListHeaderItem(ZuWidget* parent) : ZuLableWidget(parent) {
  SetWidth(120);
  SetHeight(22);
  // All header items share one background image. The flag is set before the load and whatever its
  // result, so a missing image is not looked up again for each new item.
  if (!g_header_image_loaded) {
    g_header_image_loaded = true;
    g_header_image = GetSkinImage(kBackground);
  }
  title_line_image_ = GetSkinImage(u"pop_win/all_listctrl_titleline.png");
}

ZuListHeaderItem::~ZuListHeaderItem() {
  // The holder may still point at this item from a hover over the strip or a drag, and must not
  // keep the pointer after the item is gone.
  GetCaptureWidgetHolder()->ClearWidget(this);
}

ZuRect ZuListHeaderItem::ResizeEdgeRect() {
  const ZuRect frame = GetFrameRect();
  return ZuRect(frame.right - kResizeEdge, frame.top, frame.right, frame.bottom);
}

// A visible first child, such as a control placed in the caption, keeps the mouse for itself: over
// it the item neither lights up nor sorts.
bool ZuListHeaderItem::OnFirstChild(int x, int y) {
  ZuWidget* first = GetChildCount() > 0 ? GetChild(0) : nullptr;
  return first && first->IsVisible() && first->HitTest(x, y);
}

void ZuListHeaderItem::SetItemState(int state) {
  if (item_state_ == state) return;
  item_state_ = state;
  Invalidate();
}

int ZuListHeaderItem::OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (ResizeEdgeRect().Contains(p)) {
    resizing_ = true;
    drag_start_ = p;
    // The drag is measured from the bounds and point of the press, not from the previous move, so
    // clamping at a limit adds no drift and the edge meets the pointer again on the way back.
    drag_start_bounds_ = GetBounds();
    drag_delta_ = 0;
    // Capture keeps the moves coming once the pointer has left the narrow strip.
    if (!HasCapture()) CaptureMouse();
    GetCaptureWidgetHolder()->SetWidget(this);
  }
  if (HitTest(p.x, p.y) && !OnFirstChild(p.x, p.y)) SetItemState(2);
  return 0;
}

int ZuListHeaderItem::OnMouseMove(HWND, UINT, WPARAM wp, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  const bool held = ButtonHeld(wp);
  if (held && resizing_) {
    drag_delta_ = p.x - drag_start_.x;
    if (drag_delta_ != 0) {
      // A 120 px column pressed at x 300 becomes 150 wide at x 330. At x 200 the sum is 20, which
      // is raised to the minimum width if that is larger.
      int width = drag_start_bounds_.Width() + drag_delta_;
      if (width < GetMinWidth()) width = GetMinWidth();
      if (width > GetMaxWidth()) width = GetMaxWidth();
      SetWidth(width);
      if (item_observer_) item_observer_->OnItemResized();
    }
  }
  if (HitTest(p.x, p.y)) {
    if (OnFirstChild(p.x, p.y)) {
      SetItemState(0);
      return 0;
    }
    if (held) {
      // With the button held, an item in state 0 stays at 0, so entering it in the middle of a
      // press does not make it look pressed.
      if (item_state_ == 1) SetItemState(2);
    } else {
      SetItemState(1);
    }
  } else {
    SetItemState(0);
  }
  if (ResizeEdgeRect().Contains(p)) {
    GetCaptureWidgetHolder()->SetWidget(this);
    // The strip overrides the state chosen above and shows hover, even with the button down. A
    // release there then finds state 1 and asks for no sort.
    SetItemState(1);
  }
  return 0;
}

int ZuListHeaderItem::OnLButtonUp(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  bool drag_ended = false;
  if (resizing_) {
    resizing_ = false;
    drag_delta_ = 0;
    drag_ended = true;
    ReleaseMouse();
    GetCaptureWidgetHolder()->ReleaseWidget(nullptr);
    // The reset to 0 lets the check below turn the item back to hover if the pointer is still on
    // it, while drag_ended keeps the end of a drag from counting as a sort click.
    item_state_ = 0;
    Invalidate();
  }
  if (HitTest(p.x, p.y) && !OnFirstChild(p.x, p.y) && item_state_ != 1) {
    SetItemState(1);
    if (item_observer_ && !drag_ended) {
      // The observer may sort and repaint; flip first so a nested click reads the next direction.
      const bool ascending = sort_ascending_;
      sort_ascending_ = !sort_ascending_;
      item_observer_->OnSortRequested(ascending, column_number_, std::string());
    }
  }
  return 0;
}

int ZuListHeaderItem::OnSetCursor(HWND, UINT, WPARAM, LPARAM) {
  const ZuPoint p = GetCursorClientPos();
  // During a drag the sizing cursor stays even when the pointer is off the strip. Returning 0
  // means no cursor was set here, 1 that it was.
  if (!resizing_ && !ResizeEdgeRect().Contains(p)) return 0;
  HCURSOR cursor = LoadSizeWECursor();
  if (!cursor) cursor = LoadCursorW(nullptr, IDC_SIZEWE);
  SetCursor(cursor);
  return 1;
}

void ZuListHeaderItem::Render(HDC hdc) {
  WidgetPainter painter(this);
  const ZuRect b = bounds;
  if (g_header_image && g_header_image->bitmap && (resizing_ || item_state_ != 0)) {
    // The two frames lie side by side, so in an image 200 px wide hover starts at x 0 and pressed
    // at x 100. A column being resized keeps the hover frame.
    const int frame = g_header_image->width / 2;
    const int x = item_state_ == 2 && !resizing_ ? frame : 0;
    const ZuRect dest = ZuRect().SetXYWH(b.left, b.top, b.Width() - 1, b.Height());
    painter.DrawBitmap(hdc, g_header_image, dest, ZuRect().SetXYWH(x, 0, frame, g_header_image->height), 255);
  }
  if (!text_.empty()) {
    const ZuRect tp = GetTextPadding();
    ZuRect text_rect =
        ZuRect().SetXYWH(b.left + tp.left, b.top + tp.top, b.Width() + tp.Width(), b.Height() + tp.Height());
    // The caption moves down one pixel while pressed, in step with the pressed frame.
    if (item_state_ == 2 && !resizing_) text_rect.top += 1;
    // Never underlined; always an ellipsis at a character boundary (trimming 3).
    painter.DrawText(hdc, text_, kFace, text_rect, text_color_, alignment_, line_align_, PaintsSingleLine(), font_size_,
                     bold_, false, anti_alias_, 3);
  }
  // The separator comes last, at its natural size, so it lies over the background and the caption.
  if (title_line_image_ && title_line_image_->bitmap) {
    const int w = title_line_image_->width, h = title_line_image_->height;
    painter.DrawBitmap(hdc, title_line_image_, ZuRect().SetXYWH(b.right - w, b.top, w, h), ZuRect(0, 0, w, h), 255);
  }
}
