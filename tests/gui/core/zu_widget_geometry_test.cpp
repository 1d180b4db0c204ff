// Geometry: frame rectangles, layer placement, fixed sizes, repaint requests, point searches and the
// routing of window messages by forwarding mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/core/zu_widget.h"

namespace {

// A root that records the repaint requests reaching it, as the native root's window would.
struct RecordingRoot : ZuWidget {
  RecordingRoot() : ZuWidget(nullptr) { SetBoundsRect(ZuRect(0, 0, 1000, 700)); }
  // Stands in for the native root's rule: while a cache_parent layer is attached, a request is
  // kept if it comes from that layer and dropped if it comes from another widget.
  void InvalidateChildRect(ZuWidget* child, const ZuRect& rect) override {
    if (layer && layer->cache_parent && child != layer) return;
    requests.push_back(rect);
  }
  std::vector<ZuRect> requests;
};

// Records which messages reached which widget, in order.
struct Listener : ZuWidget {
  Listener(ZuWidget* parent, const char* name, std::vector<std::string>* log) : ZuWidget(parent), log_(log) {
    element_id = NarrowToWide(name, 0);
  }
  // Logs first, then may set the flag, then hands on to the base class, so the default handling
  // still runs after the entry is written. An entry is the name and the decimal message number,
  // such as "root:512" for WM_MOUSEMOVE.
  int OnMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override {
    log_->push_back(WideToNarrow(element_id, 0) + ":" + std::to_string(msg));
    // The flag is raised but not lowered here, so a listener that declines leaves an earlier TRUE
    // standing. With handles set, the caller must pass a non-null flag.
    if (handles) *handled = TRUE;
    return ZuWidget::OnMessage(h, msg, wp, lp, handled);
  }
  void OnEnableChanged(bool) override { ++enable_changes; }
  std::vector<std::string>* log_;
  bool handles = false;
  int enable_changes = 0;
};

// The layer is built without a parent and given one afterwards, so that it hangs off the owner as
// its layer and not as one of its children. Its size is fixed here, but its position is left to
// the owner's SetPos or to a SetBoundsRect in the test.
ZuWidget* MakeLayer(ZuWidget* owner, int fw, int fh) {
  auto* l = new ZuWidget(nullptr);
  l->SetParent(owner);
  l->fixed_size = ZuRect(0, 0, fw, fh);
  owner->SetLayer(l);
  return l;
}

TEST(WidgetGeometry, FrameRectAddsAncestorOrigins) {
  RecordingRoot root;
  auto* a = new ZuWidget(&root);
  a->SetPos(ZuRect().SetXYWH(10, 20, 200, 100));
  auto* b = new ZuWidget(a);
  b->SetPos(ZuRect().SetXYWH(5, 7, 50, 30));
  // Each origin is relative to the parent: 10 + 5 = 15 and 20 + 7 = 27, with b's own size kept.
  EXPECT_EQ(b->GetFrameRect(), ZuRect().SetXYWH(15, 27, 50, 30));
  EXPECT_EQ(b->QueryFrameRect(), b->GetFrameRect());
  // The two conversions use the parent's origin, not b's own, and go opposite ways: the rectangle
  // gains (10, 20), while the point loses it, 15 - 10 = 5 and 27 - 20 = 7.
  EXPECT_EQ(b->ClientRectToFrame(ZuRect().SetXYWH(0, 0, 4, 4)), ZuRect().SetXYWH(10, 20, 4, 4));
  EXPECT_EQ(b->ClientPointToFrame(ZuPoint(15, 27)), ZuPoint(5, 7));
}

TEST(WidgetGeometry, LayerIsCentredThenKeptInside) {
  struct Case {
    int offset_x;
    ZuRect expected;
  } cases[] = {
      {0, ZuRect().SetXYWH(30, 15, 40, 20)},
      {100, ZuRect().SetXYWH(60, 15, 40, 20)},  // pushed back to the right edge
      {-100, ZuRect().SetXYWH(0, 15, 40, 20)},
  };
  for (const Case& c : cases) {
    RecordingRoot root;
    auto* w = new ZuWidget(&root);
    ZuWidget* l = MakeLayer(w, 40, 20);
    // The offset has to be in place before SetPos, which does the placing. Centred, x is (100 -
    // 40) / 2 = 30 and y is (50 - 20) / 2 = 15. An offset of 100 gives 130, cut to 100 - 40 = 60;
    // -100 gives -70, raised to 0.
    w->SetLayerOffset(ZuPoint(c.offset_x, 0));
    w->SetPos(ZuRect().SetXYWH(0, 0, 100, 50));
    EXPECT_EQ(l->GetBounds(), c.expected) << c.offset_x;
    EXPECT_EQ(l->GetInitBounds(), c.expected);
    EXPECT_EQ(l->GetFinalBounds(), c.expected);
    EXPECT_FALSE(root.requests.empty());  // the widget repaints after placing its layer
  }
}

TEST(WidgetGeometry, LayerWiderThanOwnerEndsLeftOfIt) {
  RecordingRoot root;
  auto* w = new ZuWidget(&root);
  ZuWidget* l = MakeLayer(w, 150, 20);
  // Left and top shift the layer, while the rectangle's width and height are added to its size
  // after centring. So y is 3 + (50 - 20) / 2 = 18 and the height 20 + 5 = 25, which fits in 50
  // and needs no correction.
  l->padding = ZuRect().SetXYWH(2, 3, 4, 5);  // offsets and grows the layer
  w->SetPos(ZuRect().SetXYWH(0, 0, 100, 50));
  // x = 2 + (100 - 150) / 2 = -23 -> 0, then 0 + 154 > 100 -> 100 - 154.
  EXPECT_EQ(l->GetBounds(), ZuRect().SetXYWH(-54, 3 + 15, 154, 25));
}

TEST(WidgetGeometry, SetPosWithoutLayerOnlyStoresBounds) {
  RecordingRoot root;
  auto* w = new ZuWidget(&root);
  // Without a layer to place, SetPos asks for no repaint, so code that moves a plain widget has to
  // invalidate it separately.
  w->SetPos(ZuRect().SetXYWH(1, 2, 3, 4));
  EXPECT_EQ(w->GetBounds(), ZuRect().SetXYWH(1, 2, 3, 4));
  EXPECT_TRUE(root.requests.empty());
}

TEST(WidgetGeometry, FixedSizeFollowsWidthThenHeight) {
  ZuWidget w(nullptr);
  w.SetWidth(200);
  EXPECT_TRUE(w.IsFixedWidth());
  EXPECT_EQ(w.GetFixedWidth(), 200);
  w.SetPos(ZuRect().SetXYWH(0, 0, 300, 10));  // a layout stretches the bounds
  w.SetHeight(30);
  EXPECT_TRUE(w.HasFixedHeight());
  // SetHeight takes the fixed width anew from the current bounds, so the 200 set earlier gives way
  // to the stretched 300.
  EXPECT_EQ(w.GetFixedWidth(), 300);
  EXPECT_EQ(w.GetFixedHeight(), 30);
  EXPECT_EQ(w.GetHeight(), 30);
}

TEST(WidgetGeometry, InvalidateIncludesAWiderLayer) {
  RecordingRoot root;
  auto* w = new ZuWidget(&root);
  w->SetPos(ZuRect().SetXYWH(10, 10, 200, 50));
  ZuWidget* l = MakeLayer(w, 300, 20);
  // Placed by hand to keep the layer at the owner's origin; the owner's SetPos would centre it and
  // push it out to the left.
  l->SetBoundsRect(ZuRect().SetXYWH(0, 0, 300, 20));
  // Drops whatever the setup asked for, so the count below belongs to Invalidate alone.
  root.requests.clear();
  w->Invalidate();
  ASSERT_EQ(root.requests.size(), 2u);
  EXPECT_EQ(root.requests[0], ZuRect().SetXYWH(10, 10, 200, 50));
  // The layer's bounds are relative to its owner, so the second request is moved by (10, 10). It
  // reaches x = 310, past the owner's right edge at 210.
  EXPECT_EQ(root.requests[1], ZuRect().SetXYWH(10, 10, 300, 20));
}

TEST(WidgetGeometry, CachedParentLayerLetsOnlyItsOwnRequestsThrough) {
  RecordingRoot root;
  auto* child = new ZuWidget(&root);
  child->SetPos(ZuRect().SetXYWH(0, 0, 10, 10));
  ZuWidget* l = MakeLayer(&root, 20, 20);
  l->cache_parent = true;
  l->SetBoundsRect(ZuRect().SetXYWH(0, 0, 20, 20));
  child->Invalidate();
  EXPECT_TRUE(root.requests.empty());
  l->Invalidate();
  EXPECT_EQ(root.requests.size(), 1u);
}

TEST(WidgetGeometry, SetEnabledTellsAndRepaintsOnlyOnChange) {
  std::vector<std::string> log;
  RecordingRoot root;
  auto* w = new Listener(&root, "w", &log);
  // The widget starts out enabled, so this call changes nothing and must stay silent.
  w->SetEnabled(true);
  EXPECT_EQ(w->enable_changes, 0);
  EXPECT_TRUE(root.requests.empty());
  w->SetEnabled(false);
  EXPECT_EQ(w->enable_changes, 1);
  EXPECT_EQ(root.requests.size(), 1u);
}

TEST(WidgetGeometry, FirstChildInListOrderWinsHitTests) {
  RecordingRoot root;
  auto* a = new ZuWidget(&root);
  a->SetPos(ZuRect().SetXYWH(0, 0, 100, 100));
  auto* b = new ZuWidget(&root);  // painted over a, yet a is found
  b->SetPos(ZuRect().SetXYWH(50, 50, 100, 100));
  auto* inner = new ZuWidget(a);
  inner->SetPos(ZuRect().SetXYWH(60, 60, 10, 10));
  // The point lies in both a (0 to 100) and b (50 to 150), but outside inner (60 to 70), so the
  // descent ends at a.
  EXPECT_EQ(root.FindWidgetAtPoint(75, 75, 0), a);
  EXPECT_EQ(root.FindWidgetAtPoint(65, 65, 0), inner);
  EXPECT_EQ(root.FindTargetAtPoint(120, 120), b);
  // With no child under the point, the search falls back to the widget it started from.
  EXPECT_EQ(root.FindTargetAtPoint(900, 600), &root);
  a->visible = false;  // hidden children are passed over
  EXPECT_EQ(root.FindWidgetAtPoint(75, 75, 0), b);
  a->visible = true;
  a->SetEnabled(false);  // a disabled widget stops the descent and is the answer
  EXPECT_EQ(root.FindWidgetAtPoint(65, 65, 0), a);
  EXPECT_EQ(root.FindWheelTargetAt(ZuPoint(65, 65)), nullptr);
}

TEST(WidgetGeometry, LayerDecidesHitTestsByForwardMode) {
  RecordingRoot root;
  auto* child = new ZuWidget(&root);
  child->SetPos(ZuRect().SetXYWH(0, 0, 100, 100));
  ZuWidget* l = MakeLayer(&root, 50, 50);
  l->SetBoundsRect(ZuRect().SetXYWH(0, 0, 50, 50));
  root.forward_mode = 0;
  // Mode 0 with a layer closes off both sides: the point lies in the layer and in the child, yet
  // neither is found.
  EXPECT_EQ(root.FindWidgetAtPoint(10, 10, 0), nullptr);
  root.forward_mode = 1;
  EXPECT_EQ(root.FindWidgetAtPoint(10, 10, 0), l);
  root.forward_mode = 2;
  EXPECT_EQ(root.FindTargetAtPoint(10, 10), l);
}

TEST(WidgetGeometry, WheelTargetIsTheFlaggedWidgetUnderThePoint) {
  RecordingRoot root;
  auto* area = new ZuWidget(&root);
  area->SetPos(ZuRect().SetXYWH(0, 0, 100, 100));
  auto* inner = new ZuWidget(area);
  inner->SetPos(ZuRect().SetXYWH(0, 0, 50, 50));
  EXPECT_EQ(root.FindWheelTargetAt(ZuPoint(10, 10)), nullptr);
  area->SetWheelTarget(true);
  // The deepest widget here is inner, but it carries no flag, so the flagged ancestor is the
  // answer.
  EXPECT_EQ(root.FindWheelTargetAt(ZuPoint(10, 10)), area);
  EXPECT_EQ(root.FindWheelTargetAt(ZuPoint(500, 500)), nullptr);
}

TEST(WidgetGeometry, HitTestVariants) {
  RecordingRoot root;
  auto* w = new ZuWidget(&root);
  w->SetPos(ZuRect().SetXYWH(10, 10, 20, 20));
  struct Case {
    int x, y;
    bool hit, band, right_of_left, past_right;
  } cases[] = {
      {10, 10, true, true, true, false},   {29, 29, true, true, true, false},
      {30, 15, false, true, true, true},   {5, 15, false, true, false, false},
      {15, 30, false, false, false, false}, {40, 9, false, false, false, true},
  };
  // The widget covers 10 up to but not including 30 both ways, so 29 hits and 30 misses. The row
  // band looks at y alone, right-of-left needs the row as well as x >= 10, and past-right looks at
  // x alone, which is why (40, 9) passes it from above the row.
  for (const Case& c : cases) {
    EXPECT_EQ(w->HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
    EXPECT_EQ(w->HitTestRectOrigin(ZuPoint(c.x, c.y)), c.hit);
    EXPECT_EQ(w->HitTestRowBand(c.x, c.y), c.band);
    EXPECT_EQ(w->HitTestRightOfLeft(c.x, c.y), c.right_of_left);
    EXPECT_EQ(w->IsPastRight(c.x, c.y), c.past_right);
  }
  // The hit rectangle is separate from the bounds: (4, 4) is inside it although the widget itself
  // starts at (10, 10). Its right edge is exclusive too.
  w->SetHitRect(ZuRect(0, 0, 5, 5));
  EXPECT_TRUE(w->HitRectContains(4, 4));
  EXPECT_FALSE(w->HitRectContains(5, 4));
}

TEST(WidgetRouting, MessagesFollowTheForwardMode) {
  struct Case {
    int mode;
    bool with_layer;
    std::vector<std::string> expected;
  } cases[] = {
      {0, false, {"root:512", "a:512", "a1:512", "b:512"}},
      {0, true, {"root:512"}},
      {1, true, {"root:512", "layer:512", "a:512", "a1:512", "b:512"}},
      {2, true, {"root:512", "layer:512"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    Listener root(nullptr, "root", &log);
    // Creation order is child order, and a1 is expected between a and b because a subtree is
    // finished before the next sibling starts.
    auto* a = new Listener(&root, "a", &log);
    new Listener(a, "a1", &log);
    new Listener(&root, "b", &log);
    if (c.with_layer) {
      auto* l = new Listener(nullptr, "layer", &log);
      l->SetParent(&root);
      root.SetLayer(l);
    }
    // With a layer, mode 0 stops at the root, mode 1 visits the layer and then the children, and
    // mode 2 visits the layer alone. Without one, mode 0 goes to the children.
    root.forward_mode = c.mode;
    ZuHandledFlag handled = FALSE;
    root.RouteMessage(nullptr, WM_MOUSEMOVE, 0, 0, &handled);
    EXPECT_EQ(log, c.expected) << "mode " << c.mode;
  }
}

TEST(WidgetRouting, HiddenOrDisabledSubtreesAreCutOffAndHandledAccumulates) {
  std::vector<std::string> log;
  Listener root(nullptr, "root", &log);
  auto* a = new Listener(&root, "a", &log);
  new Listener(a, "a1", &log);
  auto* b = new Listener(&root, "b", &log);
  auto* c = new Listener(&root, "c", &log);
  a->visible = false;
  b->SetEnabled(false);
  c->handles = true;
  ZuHandledFlag handled = FALSE;
  // The TRUE comes from c, the last widget reached, and travels back up as the root's result.
  // Hiding a also silences a1, which is itself still visible.
  EXPECT_EQ(root.RouteMessage(nullptr, WM_LBUTTONDOWN, 0, 0, &handled), TRUE);
  EXPECT_EQ(log, (std::vector<std::string>{"root:513", "c:513"}));
  EXPECT_FALSE(root.dispatching);

  // WM_SIZE and WM_SETCURSOR reach the root but no child.
  log.clear();
  root.RouteMessage(nullptr, WM_SIZE, 0, 0, &handled);
  root.RouteMessage(nullptr, WM_SETCURSOR, 0, 0, &handled);
  EXPECT_EQ(log, (std::vector<std::string>{"root:5", "root:32"}));
}

TEST(WidgetRouting, MouseWordsAreReadUnsigned) {
  // A point left of the window arrives as a large x: a widget at the left edge does not take it.
  struct Edge : ZuWidget {
    explicit Edge(ZuWidget* p) : ZuWidget(p) {}
    int OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) override {
      ZuPoint pt = ZuPoint::FromLParam(lp);
      seen_x = pt.x;
      // Tested inside the handler, with the coordinates exactly as the message delivered them.
      hit = HitTest(pt.x, pt.y);
      return 0;
    }
    int seen_x = 0;
    // Starts as true so that the final false proves the handler ran.
    bool hit = true;
  };
  ZuWidget root(nullptr);
  auto* e = new Edge(&root);
  e->SetPos(ZuRect().SetXYWH(0, 0, 50, 50));
  // The low word holds -5 as 65536 - 5 = 65531, and reading it without a sign puts the point far
  // to the right of the 50-pixel widget. A null handled flag is accepted here.
  root.RouteMessage(nullptr, WM_LBUTTONDOWN, 0, MAKELPARAM(-5, 10), nullptr);
  EXPECT_EQ(e->seen_x, 65531);
  EXPECT_FALSE(e->hit);
}

TEST(WidgetRouting, DispatchingIsSetOnlyDuringTheCall) {
  struct Checker : ZuWidget {
    Checker() : ZuWidget(nullptr) {}
    int OnMouseMove(HWND, UINT, WPARAM, LPARAM) override {
      // Copied during the call, since the flag is down again by the time RouteMessage returns.
      seen = dispatching;
      return 0;
    }
    bool seen = false;
  } w;
  w.RouteMessage(nullptr, WM_MOUSEMOVE, 0, 0, nullptr);
  EXPECT_TRUE(w.seen);
  EXPECT_FALSE(w.IsDispatching());
}

TEST(WidgetHover, HoldersTellTheWidgetTheyLetGo) {
  struct Hoverer : ZuWidget {
    explicit Hoverer(ZuWidget* p) : ZuWidget(p) {}
    void OnHoverLost(ZuWidget* next) override {
      ++lost;
      last_next = next;
    }
    int lost = 0;
    ZuWidget* last_next = nullptr;
  };
  ZuWidget root(nullptr);
  auto* a = new Hoverer(&root);
  auto* b = new Hoverer(&root);
  // SetHovered and ClearHovered work on this one shared holder, so the steps below depend on each
  // other's order.
  PointerHolder* holder = GetCaptureWidgetHolder();
  a->SetHovered();
  EXPECT_EQ(holder->GetWidget(), a);
  b->SetHovered();  // a stored widget is replaced without telling it
  EXPECT_EQ(a->lost, 0);
  a->ClearHovered();  // not held: nothing
  EXPECT_EQ(holder->GetWidget(), b);
  b->ClearHovered();
  EXPECT_EQ(b->lost, 1);
  EXPECT_EQ(holder->GetWidget(), nullptr);
  holder->SetWidget(a);
  holder->SetWidget(b);  // SetWidget tells the one it replaces
  EXPECT_EQ(a->lost, 1);
  // The argument is the widget named as next, not the one being released: b is held, so b is told
  // and receives a, and the holder ends up empty.
  holder->ReleaseWidget(a);
  EXPECT_EQ(b->last_next, a);
  b->SetEnabled(false);
  b->SetHovered();  // a disabled widget never becomes the hovered one
  EXPECT_EQ(holder->GetWidget(), nullptr);
}

}  // namespace
