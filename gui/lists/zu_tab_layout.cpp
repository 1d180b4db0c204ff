// The tab layout: page switching, its animation and painting, input and commands.
#include "gui/lists/zu_tab_layout.h"

#include <typeinfo>

#include "common/zu_string_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_anime.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/zu_style_sheet.h"

namespace {

// Accepts exactly "true" or "false", case-sensitive. Other text, such as "1" or "True", returns
// false and leaves the flag as it was, so a mistyped attribute keeps the setting already in force.
// The callers here ignore the result and rely on that.
bool ReadFlag(const std::string& value, bool* flag) {
  if (value == "true") {
    *flag = true;
    return true;
  }
  if (value == "false") {
    *flag = false;
    return true;
  }
  return false;
}

// Returns -1 for an unknown word so that callers can keep the present direction. No word maps to
// kByOrder: once an attribute or command has chosen a direction, neither can bring the by-order
// default back.
int AnimeTypeOf(const std::string& value) {
  if (value == "left") return ZuTablLayout::kLeft;
  if (value == "right") return ZuTablLayout::kRight;
  if (value == "up") return ZuTablLayout::kUp;
  if (value == "down") return ZuTablLayout::kDown;
  if (value == "center") return ZuTablLayout::kCenter;
  return -1;
}

// The keyboard's and the input method's messages: they are for the widget that holds the focus
// wherever it stands, so a page on its way in can take them.
bool IsKeyboardMessage(UINT msg) {
  // The input method's messages lie in two separate number ranges, so both are tested besides the
  // plain key range.
  return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_IME_STARTCOMPOSITION && msg <= WM_IME_KEYLAST) ||
         (msg >= WM_IME_SETCONTEXT && msg <= WM_IME_KEYUP);
}

}  // namespace

ZuTablLayout::ZuTablLayout(ZuWidget* parent) : ZuWidget(parent) {}

ZuTablLayout::~ZuTablLayout() {
  // The timer's task calls Reset on this object, so it is stopped before anything is torn down.
  reset_timer_.Stop();
  // The animation must not call back into a half-destroyed layout.
  if (page_anime_) {
    page_anime_->SetDelegate(nullptr);
    page_anime_->Stop();
  }
}

// Null when the index points past the children, as with an empty layout, whose index is still 0.
// Callers have to test for it, because the index is not adjusted here when children go away.
ZuWidget* ZuTablLayout::GetCurrentPage() const {
  if (current_index_ < 0 || current_index_ >= static_cast<int>(children.size())) return nullptr;
  return children[static_cast<size_t>(current_index_)];
}

ZuWidgetAnime* ZuTablLayout::GetPageAnime() {
  // The interval is read only at this first call; later calls return the same animation object,
  // which is reused for each switch.
  if (!page_anime_) page_anime_ = std::make_unique<ZuWidgetAnime>(anime_interval_, this);
  return page_anime_.get();
}

// Does not create the animation, so it suits const and painting code. A true result also
// guarantees that page_anime_ is set, which DoPaint relies on.
bool ZuTablLayout::IsPageAnimating() const { return page_anime_ && page_anime_->IsRunning(); }

// Unlike IsPageAnimating, asking this creates the animation, and with that fixes its duration at
// the current interval.
bool ZuTablLayout::IsActive() { return GetPageAnime()->IsRunning(); }

// ---- Switching ----

ZuRect ZuTablLayout::StartRect(bool quiet) const {
  // The result is in layout coordinates, one full width or height outside the visible area for the
  // sliding types. With a 200 by 100 layout, kLeft starts at x = 200 and moves left to 0, while
  // kDown starts at y = -100 and moves down.
  const int w = bounds.Width(), h = bounds.Height();
  switch (anime_type_) {
    case kLeft: return ZuRect().SetXYWH(w, 0, w, h);
    case kRight: return ZuRect().SetXYWH(-w, 0, w, h);
    case kUp: return ZuRect().SetXYWH(0, h, w, h);
    case kDown: return ZuRect().SetXYWH(0, -h, w, h);
    case kCenter: return quiet ? ZuRect().SetXYWH(w / 2, h / 2, 0, 0) : ZuRect().SetXYWH(0, 0, w, h);
    default:
      // By order, a later page enters from the right and an earlier one from the left. Going from
      // page 1 to page 3 compares index 2 with 0 and starts at x = w; going back starts at x = -w.
      // Both indices must be updated before this is called.
      return current_index_ > previous_index_ ? ZuRect().SetXYWH(w, 0, w, h) : ZuRect().SetXYWH(-w, 0, w, h);
  }
}

ZuRect ZuTablLayout::SwitchRepaintRect() {
  const ZuRect frame = GetFrameRect();
  ZuRect start = start_rect_;
  // The start rectangle is relative to the layout and must be shifted before the union. With the
  // frame at (10, 20), sized 200 by 100, a kLeft start becomes x 210 to 410, and the union covers
  // x 10 to 410, y 20 to 120: the page's whole path.
  start.Offset(frame.left, frame.top);
  return start.Union(frame);
}

// The common path of all animated and event-raising switches. Choosing the current page again does
// nothing at all. A number that fits no page leaves the page as it is, but the data step still
// runs for the current page, and a switch that is not quiet still raises the event.
void ZuTablLayout::Switch(int number, bool quiet) {
  const int index = number - 1;
  if (index == current_index_) return;
  const int count = GetChildCount();
  if (index >= 0 && index < count) {
    // The indices move first: StartRect compares them, and painting, input and repaint requests
    // follow the new page from here on.
    previous_index_ = current_index_;
    current_index_ = index;
    ZuWidget* page = children[static_cast<size_t>(index)];
    if (anime_) {
      const ZuRect start = StartRect(quiet);
      if (quiet) Invalidate();
      // The page is put at its start before the animation is set up, which then carries it to the
      // full rectangle.
      page->SetPos(start);
      if (!quiet) start_rect_ = start;
      GetPageAnime()->AnimateBounds(page, FullRect(), nullptr, ZuRect());
      if (!quiet) InvalidateChildRect(this, SwitchRepaintRect());
    } else {
      page->SetPos(FullRect());
      Invalidate();
    }
  }
  // Data is asked for before the event goes out, so TabSwitch handlers run after the page's load
  // has been requested.
  RunDataStep();
  if (!quiet) FireTabSwitch();
}

void ZuTablLayout::SwitchToPage(ZuWidget*, int number) { Switch(number, false); }

void ZuTablLayout::SwitchToPageQuiet(ZuWidget*, int number) { Switch(number, true); }

void ZuTablLayout::SwitchToPageById(ZuWidget* sender, const std::u16string& id) {
  SwitchToPage(sender, PageNumberOfId(id));
}

void ZuTablLayout::SwitchToPageQuietById(ZuWidget* sender, const std::u16string& id) {
  SwitchToPageQuiet(sender, PageNumberOfId(id));
}

// An unknown id gives -1, which Switch turns into index -2, so no page is chosen. The loop does
// not stop at a match: ids "a", "b", "b" give 3 for "b".
int ZuTablLayout::PageNumberOfId(const std::u16string& id) {
  int found = -1;
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i] && children[i]->HasElementId(id)) found = static_cast<int>(i) + 1;
  return found;
}

void ZuTablLayout::SelectPage(int n, bool repaint) {
  // Unlike Switch, an out-of-range number is dropped here without further effect. With three
  // pages, 3 is accepted as index 2 and 4 is ignored.
  if (n - 1 == current_index_ || n < 1 || n - 1 >= GetChildCount()) return;
  previous_index_ = current_index_;
  current_index_ = n - 1;
  children[static_cast<size_t>(current_index_)]->SetPos(FullRect());
  if (repaint) Invalidate();
}

// Returns to the first page at once, without animation, event or data step, and leaves the
// previous index alone. The reset timer, clicks, the end of hovering and the "Reset" command all
// end here.
void ZuTablLayout::Reset() {
  if (children.empty() || current_index_ == 0) return;
  current_index_ = 0;
  children[0]->SetPos(FullRect());
  Invalidate();
}

void ZuTablLayout::RunDataStep() {
  ZuWidget* page = GetCurrentPage();
  if (!page) return;
  // The remote document comes first, and IsLoadData is asked only afterwards, so its answer can
  // reflect what that load changed.
  if (page->HasPendingRemoteDoc()) page->LoadRemoteDocument();
  if (page->IsLoadData()) page->FireFrameNeedData();
}

void ZuTablLayout::FireTabSwitch() {
  // The arguments live on the stack for the duration of Fire, so a handler must not keep the
  // pointer. "CurSel" is 1-based, and "SelId" is empty when there is no current page.
  ZuGuiArgs args(WideToNarrow(element_id, 0));
  ZuWidget* page = GetCurrentPage();
  args.SetChildString("SelId", page ? WideToNarrow(page->GetElementId(), 0) : std::string());
  args.SetChildString("CurSel", IntToString(current_index_ + 1));
  args.SetChildString("ElementId", WideToNarrow(element_id, 0));
  args.SetChildString("EventName", "TabSwitch");
  tab_switch_event_.Fire(this, &args);
}

void ZuTablLayout::FireAnimeEnded() {
  ZuGuiArgs args(WideToNarrow(element_id, 0));
  args.SetChildString("CurSel", IntToString(current_index_ + 1));
  args.SetChildString("ElementId", WideToNarrow(element_id, 0));
  args.SetChildString("EventName", "AnimeEnded");
  anime_ended_event_.Fire(this, &args);
}

void ZuTablLayout::TryAttach() {
  ZuWidget* root = GetRoot();
  // The pending flag is cleared here only on success. If the root or the bar does not exist yet,
  // or the element found is no tab bar, it stays set and SetPos makes the later attempt.
  if (!root || attach_id_.empty()) return;
  if (auto* bar = dynamic_cast<Zu_AbstructTab*>(root->FindElement(attach_id_))) {
    bar->SetTabEventListener(this);
    attach_pending_ = false;
  }
}

// ---- Layout ----

void ZuTablLayout::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  if (attach_pending_) {
    // One more try, once: a bar declared after the layout exists by now.
    attach_pending_ = false;
    TryAttach();
  }
  if (ZuWidget* page = GetCurrentPage()) {
    // During a switch only the size follows the new layout; the position stays where the animation
    // has brought the page. Setting the full rectangle here would make the page jump to its end
    // position.
    if (IsPageAnimating())
      page->SetPos(ZuRect().SetXYWH(page->GetX(), page->GetY(), GetWidth(), GetHeight()));
    else
      page->SetPos(FullRect());
    // The initial page is never switched to, so its data step is run here. The flag is cleared
    // only once a page exists, so a layout that is sized while empty still loads its first page
    // later.
    if (first_layout_) {
      first_layout_ = false;
      RunDataStep();
    }
  } else if (!children.empty() && !IsPageAnimating()) {
    // With children but no valid current page, the first one is laid out, matching ForwardMessage,
    // which sends input to it in the same case.
    children[0]->SetPos(FullRect());
  }
}

// ---- Input ----

int ZuTablLayout::OnLButtonDown(HWND, UINT, WPARAM, LPARAM) {
  if (auto_reset_) Reset();
  return 0;
}

// Acts only when the pointer crosses the border: hover_state_ remembers the side, so moving about
// inside does not switch again. Entering uses the full switch with its event; leaving goes through
// Reset and raises none.
int ZuTablLayout::OnMouseMove(HWND, UINT, WPARAM, LPARAM lp) {
  if (!hover_selection_) return 0;
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (HitTest(p.x, p.y)) {
    if (hover_state_ != 1) {
      hover_state_ = 1;
      SwitchToPage(nullptr, hover_page_);
    }
  } else if (hover_state_ != 0) {
    hover_state_ = 0;
    Reset();
  }
  return 0;
}

int ZuTablLayout::OnMouseLeave(HWND, UINT, WPARAM, LPARAM) {
  if (!hover_selection_) return 0;
  hover_state_ = 0;
  Reset();
  return 0;
}

int ZuTablLayout::ForwardMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  ZuHandledFlag local = FALSE;
  // The local flag stands in when the caller passes none, so the code below can use the pointer
  // without checks.
  if (!handled) handled = &local;
  // While the page slides in, the pointer waits for it to stand still; the keys do not: a box that
  // a click shows (and gives the focus) takes what is typed right after the click.
  if (IsPageAnimating() && !IsKeyboardMessage(msg)) return *handled;
  ZuWidget* page = GetCurrentPage();
  if (!page && !children.empty()) page = children[0];
  if (page) page->RouteMessage(h, msg, wp, lp, handled);
  return *handled;
}

ZuWidget* ZuTablLayout::FindWidgetAtPoint(int x, int y, int flag) {
  // A disabled layout answers for its pages, so none of their widgets is found. An input layer,
  // when there is one, comes before the current page.
  if (!enabled) return this;
  if (ZuWidget* l = InputLayer()) return (forward_mode == 1 || forward_mode == 2) ? l->FindWidgetAtPoint(x, y, 0) : nullptr;
  ZuWidget* page = GetCurrentPage();
  return page ? page->FindWidgetAtPoint(x, y, flag) : this;
}

// ---- Painting ----

bool ZuTablLayout::PaintsOpaque(const ZuRect& rect) {
  // A true answer lets a parent skip painting what lies beneath, so each doubtful case says no. A
  // derived class may paint differently, a running switch leaves parts uncovered, and with
  // paint_resize_ the layout may still change inside DoPaint.
  if (typeid(*this) != typeid(ZuTablLayout) || !visible || snapshotting || layer || paint_resize_ || IsPageAnimating())
    return false;
  const ZuRect frame = GetFrameRect();
  // The rectangle must lie wholly inside the frame; a partial overlap leaves some of it unpainted.
  if (rect.IsEmpty() || rect.Intersect(frame) != rect) return false;
  if (HasOpaqueFace()) return true;
  ZuWidget* page = GetCurrentPage();
  return page && page->PaintsOpaque(rect);
}

// DoPaint sets the clip and picks the fill: off for a page at rest, on during a switch. With the
// fill on, the face is painted every time, since the moving page does not cover it yet.
void ZuTablLayout::PaintLayers(HDC hdc, const ZuRect& clip, bool with_class_fill) {
  // A current page that paints the whole clip opaque hides the face there.
  ZuWidget* page = with_class_fill ? nullptr : GetCurrentPage();
  if (!page || !page->PaintsOpaque(clip)) Render(hdc);
  if (with_class_fill && draw_class_) {
    ZuWidget* page = GetCurrentPage();
    // The fill takes the new page's own normal background colour, so the area the page has not
    // reached yet already matches it.
    if (StyleStateSet* style = page ? page->GetClassStyle() : nullptr) {
      WidgetPainter painter(this);
      painter.SetOrigin(0, 0);
      painter.FillRect(hdc, GetFrameRect(), style->normal().bk_color);
    }
  }
  PaintChildren(hdc, clip);
}

int ZuTablLayout::DoPaint(HDC hdc, const ZuRect& dirty) {
  const ZuRect frame = GetFrameRect();
  if (!frame.Intersects(dirty)) return 0;
  // Relayout comes before the visibility test and the painting, so both see the updated state.
  if (paint_resize_) Relayout();
  if (!IsVisible()) return 0;
  if (!IsPageAnimating()) {
    const ZuRect clip = dirty.Intersect(frame);
    const int saved = SaveDC(hdc);
    IntersectClipRect(hdc, clip.left, clip.top, clip.right, clip.bottom);
    PaintLayers(hdc, clip, false);
    RestoreDC(hdc, saved);
    return 0;
  }
  if (anime_alpha_) {
    // The animation's value serves as the opacity: 0.5 gives 127 of 255. At 0 the page would be
    // invisible, so the buffer is not even created.
    const double v = page_anime_->GetValue();
    if (v <= 0) return 0;
    const ZuRect screen = GetScreenRect();
    ZuMemoryDC memory;
    if (!memory.Create(hdc, screen.Width(), screen.Height())) return 0;
    // Only the by-order type is held to the frame here. The others keep the whole dirty area, so a
    // fading page may show outside the layout on its way in.
    const ZuRect clip = anime_type_ == kByOrder ? dirty.Intersect(frame) : dirty;
    HDC mem = memory.GetDC();
    const int saved = SaveDC(mem);
    IntersectClipRect(mem, clip.left, clip.top, clip.right, clip.bottom);
    PaintLayers(mem, clip, true);
    RestoreDC(mem, saved);
    WidgetPainter painter(this);
    painter.SetOrigin(0, 0);
    // Source and target use the same rectangle because the buffer was painted in the target's
    // coordinates.
    painter.AlphaBlendDC(hdc, mem, clip, clip, static_cast<int>(v * 255));
    return 0;
  }
  const ZuRect clip = dirty.Intersect(frame);
  const int saved = SaveDC(hdc);
  IntersectClipRect(hdc, clip.left, clip.top, clip.right, clip.bottom);
  PaintLayers(hdc, clip, true);
  RestoreDC(hdc, saved);
  return 0;
}

void ZuTablLayout::PaintChildren(HDC hdc, const ZuRect& dirty) {
  if (ZuWidget* page = GetCurrentPage()) page->DoPaint(hdc, dirty);
}

void ZuTablLayout::InvalidateChildRect(ZuWidget* child, const ZuRect& rect) {
  // Hidden pages may change freely without causing a repaint. The layout passes itself as the
  // child for its own requests, and the parent is told that this layout, not the page, has
  // changed.
  if (child != this && child != GetCurrentPage()) return;
  if (parent) parent->InvalidateChildRect(this, rect);
}

bool ZuTablLayout::IsShownOnScreen(ZuWidget* widget) {
  if (!widget) return true;
  // A page is on screen only if it is the current one and the layout itself is shown, so the
  // question climbs through the parents. Without a parent the answer is no.
  if (widget == GetCurrentPage()) return parent ? parent->IsShownOnScreen(this) : false;
  return false;
}

void ZuTablLayout::MapRectToFrame(ZuWidget* widget, ZuRect* rect) {
  ZuWidget::MapRectToFrame(widget, rect);
  // The parent's vertical scrolling is taken off on top of the base mapping: with the parent
  // scrolled by 30, the rectangle moves up by 30.
  if (rect && parent) rect->Offset(0, -parent->GetScrollY());
}

// ---- Animation ----

void ZuTablLayout::AnimationProgressed(ZuGuiAnimation* animation) {
  // The base widget may run animations of its own through the same callbacks; only the page
  // animation is handled here.
  if (!page_anime_ || animation != page_anime_.get()) {
    ZuWidget::AnimationProgressed(animation);
    return;
  }
  ZuWidget* root = root_update_ ? GetRoot() : nullptr;
  // With root_update on, each step repaints the whole element named by update_id_, or the root
  // when the id is empty or not found, in place of the path of the sliding page.
  if (root) {
    ZuWidget* target = update_id_.empty() ? nullptr : root->FindElement(update_id_);
    (target ? target : root)->Invalidate();
    return;
  }
  InvalidateChildRect(this, SwitchRepaintRect());
}

void ZuTablLayout::AnimationEnded(ZuGuiAnimation* animation) {
  if (!page_anime_ || animation != page_anime_.get()) {
    ZuWidget::AnimationEnded(animation);
    return;
  }
  // The last repaint runs after the animation, so DoPaint takes the plain path, without class fill
  // or blending.
  Invalidate();
  FireAnimeEnded();
}

// ---- Attributes, events, commands ----

void ZuTablLayout::SetAttribute(const char* name_c, const char* value_c) {
  ZuWidget::SetAttribute(name_c, value_c);
  if (!name_c) return;
  const std::string name = name_c;
  const std::string value = value_c ? value_c : "";
  bool flag = false;
  if (name == "attach_tab_id") {
    // Attaching is tried at once for a bar that is already declared. If that fails, the flag set
    // here lets the next SetPos try again.
    attach_id_ = NarrowToWide(value, 0);
    attach_pending_ = true;
    TryAttach();
  } else if (name == "link_tab_id" || name == "update_id") {
    update_id_ = NarrowToWide(value, 0);
  } else if (name == "anime_alpha") {
    ReadFlag(value, &anime_alpha_);
  } else if (name == "anime") {
    ReadFlag(value, &anime_);
  } else if (name == "paint_resize") {
    ReadFlag(value, &paint_resize_);
  } else if (name == "draw_back" || name == "switch_reset") {
    // Accepted; nothing depends on them.
    ReadFlag(value, &flag);
  } else if (name == "draw_class") {
    ReadFlag(value, &draw_class_);
  } else if (name == "anime_type") {
    const int type = AnimeTypeOf(value);
    if (type >= 0) anime_type_ = type;
  } else if (name == "auto_reset") {
    ReadFlag(value, &auto_reset_);
  } else if (name == "root_update") {
    ReadFlag(value, &root_update_);
  } else if (name == "hover_sel") {
    // Being present is enough to turn hovering on, whatever the value; the number is the 1-based
    // page shown while the pointer is inside.
    hover_page_ = StringToInt(value);
    hover_selection_ = true;
  } else if (name == "delay_load") {
    ReadFlag(value, &delay_load_);
  } else if (name == "anime_interval") {
    // An animation made already keeps its duration.
    const int ms = StringToInt(value);
    // Zero, negative and non-numeric text that converts to 0 leave the former duration in place.
    if (ms >= 1) anime_interval_ = ms;
  }
}

void ZuTablLayout::BindEvent(std::u16string name, ZuGuiEventHandler* handler) {
  ZuWidget::BindEvent(name, handler);
  if (!handler) return;
  // Switch events go to handlers bound as "AllEvent", although the arguments carry the name
  // "TabSwitch".
  if (name == u"AnimeEnded")
    anime_ended_event_.AddHandler(handler);
  else if (name == u"AllEvent")
    tab_switch_event_.AddHandler(handler);
}

void ZuTablLayout::BindDocument(const std::string& key, ZuGuiArgs* args) {
  ZuWidget::BindDocument(key, args);
  if (!args) return;
  // The bound value is a 1-based page number. It is applied through SelectPage, so a data update
  // changes the page without raising TabSwitch.
  const int n = IsUnicode() ? WStringToInt(args->GetWString()) : StringToInt(args->GetString());
  SelectPage(n, true);
}

void ZuTablLayout::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (IsExecDisabled() || !args) return;
  if (name == u"Select") {
    const std::string index = args->GetChildString("index");
    if (!index.empty()) SwitchToPage(nullptr, StringToInt(index));
  } else if (name == u"Set") {
    const std::string value = args->GetChildString("Value");
    if (value.empty()) return;
    if (auto_reset_) {
      // Each "Set" restarts the wait, even for the page already shown, so the first page returns
      // 1500 ms after the last command and not after the first.
      reset_timer_.Stop();
      reset_timer_.Start(FROM_HERE, base::TimeDelta::FromMilliseconds(kResetDelayMs), this, &ZuTablLayout::Reset);
    }
    SwitchToPage(nullptr, StringToInt(value));
  } else if (name == u"SetSilent") {
    const std::string value = args->GetChildString("Value");
    if (!value.empty()) SelectPage(StringToInt(value), true);
  } else if (name == u"Switch") {
    // The next page's number is the index plus 2, one for the step and one for counting from 1.
    // With three pages, index 0 gives 2, and index 2 wraps to 1. With a single page the result is
    // the current page, and nothing happens.
    const int next = current_index_ + 1 < GetChildCount() ? current_index_ + 2 : 1;
    SwitchToPage(nullptr, next);
  } else if (name == u"Reset") {
    Reset();
  } else if (name == u"GetSel") {
    args->SetChildString("CurSel", IntToString(current_index_ + 1));
  } else if (name == u"Get") {
    args->SetChildString("CurSel", IntToString(current_index_ + 1));
    args->SetChildString("Value", IntToString(current_index_ + 1));
  } else if (name == u"AddItem") {
    AbstractWidgetFactory* factory = GetWidgetFactory();
    if (!factory) return;
    for (int i = 0; i < args->ItemCount(); ++i) {
      ZuGuiArgs* item = args->GetItem(i);
      if (!item || !item->FindChild("Value")) continue;
      ZuWidget* page = factory->LoadLayout(NarrowToWide(item->GetChildString("Value"), 0), this);
      // A loaded widget that did not become a child of this layout has no place among the pages,
      // so it is deleted here and not left without an owner.
      if (page && page->GetParent() != this) delete page;  // a row root: not a page of this layout
      else if (page) page->SetPos(FullRect());
    }
    if (ZuWidget* page = GetCurrentPage()) page->SetPos(FullRect());
    Invalidate();
  } else if (name == u"anime_type") {
    const int type = AnimeTypeOf(args->GetChildString("type"));
    if (type >= 0) anime_type_ = type;
  } else if (name == u"anime") {
    ReadFlag(args->GetChildString("Value"), &anime_);
  }
}

namespace {
[[maybe_unused]] const bool kTabLayoutRegistered =
    RegisterWidgetTag("TabLayout", [](ZuWidget* parent) -> ZuWidget* { return new ZuTablLayout(parent); });
}  // namespace
