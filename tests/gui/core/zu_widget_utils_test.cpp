// Tab focus, dragging an attached layer, the clipboard, image encoders, context layers, and the
// document observer's answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gui/core/zu_widget.h"
#include "gui/support/widget_test_host.h"

namespace {

// Exercises widget behaviour that needs little or no painting: handing on the tab focus, dragging
// an attached layer, reading the clipboard, finding image encoders, showing context layers and
// passing document commands on. Small subclasses count or record the virtual calls they receive,
// and the tests compare those records with the widget's state. The context layer tests also use
// the shared capture holder, and the layer on show is read from the root of the tree.
struct Focusable : ZuWidget {
  Focusable(ZuWidget* p, const char16_t* id) : ZuWidget(p) { element_id = id; }
  void SetTabFocus() override {
    tab_focus = true;
    ++taken;
  }
  int taken = 0;
};

TEST(WidgetFocus, MoveTabFocusPassesToTheNamedElement) {
  ZuWidget root(nullptr);
  auto* a = new Focusable(&root, u"a");
  auto* b = new Focusable(&root, u"b");
  a->SetAttribute("tab_id", "b");
  a->SetTabFocus();
  a->MoveTabFocus();
  EXPECT_FALSE(a->HasTabFocus());
  EXPECT_TRUE(b->HasTabFocus());
  b->MoveTabFocus();  // no tab_id: only its own focus goes
  EXPECT_FALSE(b->HasTabFocus());
  // Still one: b gave up its focus without passing it back to a.
  EXPECT_EQ(a->taken, 1);
  // A tab_id that matches no element must still make the widget let go of its own focus.
  a->SetAttribute("tab_id", "missing");
  a->SetTabFocus();
  a->MoveTabFocus();
  EXPECT_FALSE(a->HasTabFocus());
}

// An owner of 100 by 50 with a layer of the given size in its layer slot. The owner deletes that
// layer, so the raw pointer is only for looking at it.
struct DragCase {
  ZuWidget owner{nullptr};
  ZuWidget* layer;
  DragCase(int fw, int fh) {
    owner.SetBoundsRect(ZuRect().SetXYWH(0, 0, 100, 50));
    layer = new ZuWidget(nullptr);
    layer->SetParent(&owner);
    layer->fixed_size = ZuRect(0, 0, fw, fh);
    owner.SetLayer(layer);
  }
};

TEST(WidgetDrag, DraggingKeepsTheLayerInsideAndRemembersWhereItWasLeft) {
  DragCase d(40, 20);
  d.owner.OnDragMove(nullptr, ZuPoint(10, 5));
  // The layer starts centred at ((100-40)/2, (50-20)/2) = (30, 15), and the drag adds (10, 5).
  EXPECT_EQ(d.layer->GetBounds(), ZuRect().SetXYWH(40, 20, 40, 20));
  // The distance counts from where the drag began, not from the last move, so y returns to 15. x
  // would be 530 and is held at 100-40 = 60.
  d.owner.OnDragMove(nullptr, ZuPoint(500, 0));  // flush with the right edge
  EXPECT_EQ(d.layer->GetBounds(), ZuRect().SetXYWH(60, 15, 40, 20));
  d.owner.OnDragEnd(nullptr, ZuPoint(500, 0));
  // The stored offset is measured from the centred place: 60-30 = 30, not the 500 that was asked
  // for.
  EXPECT_EQ(d.owner.GetLayerOffset(), ZuPoint(30, 0));  // the clamped part only
  d.owner.SetPos(d.owner.GetBounds());  // a later layout puts it where the drag left it
  EXPECT_EQ(d.layer->GetBounds(), ZuRect().SetXYWH(60, 15, 40, 20));
  d.owner.ResetLayerOffset();
  d.owner.SetPos(d.owner.GetBounds());
  EXPECT_EQ(d.layer->GetBounds(), ZuRect().SetXYWH(30, 15, 40, 20));

  DragCase wide(150, 20);  // wider than its owner: ends at W - width, a negative x
  // Centring alone would give (100-150)/2 = -25; the right edge limit moves it to 100-150 = -50.
  wide.owner.OnDragMove(nullptr, ZuPoint(0, 0));
  EXPECT_EQ(wide.layer->GetBounds().left, -50);
  ZuWidget lone(nullptr);
  lone.OnDragMove(nullptr, ZuPoint(1, 1));  // no layer: nothing
  lone.OnDragEnd(nullptr, ZuPoint(1, 1));
  EXPECT_EQ(lone.GetLayerOffset(), ZuPoint());
}

TEST(WidgetUtilities, ClipboardTextAndEncoders) {
  velm::testing::ScopedUiLoop loop;
  velm::testing::WidgetTestHost host(40, 30);
  ASSERT_TRUE(OpenClipboard(host.window()));
  EmptyClipboard();
  const std::u16string text = u"书签 bookmark";
  // One extra unit holds the terminating zero, and each UTF-16 unit takes two bytes. Clipboard
  // data must be in a movable block.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
  std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * 2);
  GlobalUnlock(block);
  // Once this succeeds the system owns the block, so it is not freed here.
  SetClipboardData(CF_UNICODETEXT, block);  // only Unicode text is given
  CloseClipboard();
  EXPECT_EQ(host.GetClipboardText(), text);
  ASSERT_TRUE(OpenClipboard(host.window()));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_EQ(host.GetClipboardText(), u"");

  CLSID png{}, jpeg{};
  // A found encoder gives an index, where zero is valid; only -1 means that there is none.
  EXPECT_GE(ZuWidget::GetImageEncoderClsid(u"image/png", &png), 0);
  EXPECT_GE(ZuWidget::GetImageEncoderClsid(u"image/jpeg", &jpeg), 0);
  EXPECT_EQ(ZuWidget::GetImageEncoderClsid(u"image/x-unknown", &png), -1);
  EXPECT_FALSE(ZuWidget::IsHighDpi());
}

// Counts focus losses and then calls the base, so the normal handling still takes place.
struct LoseFocus : ZuWidget {
  explicit LoseFocus(ZuWidget* p) : ZuWidget(p) {}
  void OnLoseFocus() override {
    ++lost;
    ZuWidget::OnLoseFocus();
  }
  int lost = 0;
};

TEST(WidgetContextLayers, ShowAndHideContextLayersOnTheRoot) {
  velm::testing::ScopedUiLoop loop;
  ZuWidget root(nullptr);
  root.SetBoundsRect(ZuRect(0, 0, 200, 100));
  auto* button = new LoseFocus(&root);
  auto* menu = new LoseFocus(nullptr);
  // With no animation interval the menu becomes visible within the show call, so it can be checked
  // without running the loop.
  menu->anime_interval = 0;
  menu->visible = false;
  menu->SetBoundsRect(ZuRect().SetXYWH(5, 5, 50, 40));
  button->SetClickContextLayer(menu);
  // Set beforehand to prove that showing a context layer releases the mouse capture.
  GetCaptureWidgetHolder()->Set(button);
  button->ShowClickContextLayer();
  EXPECT_EQ(root.GetContextLayer(), menu);
  EXPECT_EQ(menu->GetParent(), button);
  EXPECT_TRUE(menu->IsVisible());  // shown at once without an animation
  EXPECT_EQ(GetCaptureWidgetHolder()->GetWidget(), nullptr);
  button->ShowClickContextLayer();  // already shown: nothing
  EXPECT_EQ(root.GetContextLayer(), menu);
  root.HideContextLayer();
  EXPECT_EQ(root.GetContextLayer(), nullptr);
  EXPECT_EQ(menu->lost, 1);
  EXPECT_EQ(button->lost, 1);  // the layer's parent loses the focus too
  root.HideContextLayer();     // nothing shown: nothing happens
  EXPECT_EQ(menu->lost, 1);

  // Can live on the stack because a widget does not delete its hover layer, unlike the click layer
  // above.
  LoseFocus hover(nullptr);
  hover.anime_interval = 0;
  button->SetHoverLayer(&hover);
  EXPECT_TRUE(button->HasHoverLayer());
  hover.MarkAsHoverLayer();
  button->ShowHoverLayer();
  EXPECT_TRUE(hover.IsFocused());
  EXPECT_TRUE(hover.IsHoverLayer());
  EXPECT_EQ(root.GetContextLayer(), &hover);
  ZuGuiArgs none;
  // The command given by name has the same effect as calling HideContextLayer directly.
  root.ExecCommand(u"HideContextLayer", &none);
  EXPECT_EQ(root.GetContextLayer(), nullptr);
  EXPECT_FALSE(hover.IsFocused());

  ZuWidget popup(nullptr);
  // The parent link is what leads from the popup to the root that shows it.
  popup.SetParent(button);
  popup.anime_interval = 0;
  popup.MarkAsContextMenu();
  popup.ShowAsContextLayer();
  EXPECT_EQ(root.GetContextLayer(), &popup);
  EXPECT_TRUE(popup.IsContextMenu());
  // The popup is destroyed before root and button, so both links to it are cut first.
  root.SetContextLayer(nullptr);
  popup.SetParent(nullptr);
}

TEST(WidgetDocumentObserver, AnswersReachTheNamedElements) {
  struct Target : ZuWidget {
    Target(ZuWidget* p, const char16_t* id) : ZuWidget(p) { element_id = id; }
    void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override {
      ZuWidget::ExecCommand(name, args);
      // Adds "+args" only for a bag that has children, so a null or empty one leaves the bare
      // name.
      seen.push_back(WideToNarrow(name, 0) + (args && args->HasChildren() ? "+args" : ""));
    }
    std::vector<std::string> seen;
  };
  ZuWidget root(nullptr);
  auto* list = new Target(&root, u"list");
  auto* observer = new ZuWidget(&root);
  ZuGuiArgs map;
  map.SetChildString("data_source", "rows");
  // The observer has no children, so the target must be found from elsewhere in the tree, here its
  // sibling.
  observer->LoadDataFromVelm(u"", u"list");
  observer->UpdateDataFromVelm(u"", u"list", &map);
  observer->ClearListDataFromVelm(u"", u"list", &map);
  // No element has this id, so the call must leave the record of list unchanged.
  observer->LoadDataFromVelm(u"", u"missing");
  EXPECT_EQ(list->seen, (std::vector<std::string>{"LoadDataFromVelm", "UpdateDataFromVelm+args",
                                                  "ClearListDataFromVelm+args"}));

  // BindDocument of the base keeps the binding when the bag says so.
  ZuGuiArgs bind;
  bind.SetChildString("document", "doc");
  bind.SetChildString("data_key", "key");
  bind.SetChildString("data_source", "src");
  // Without a bind_document entry the flag stays false; the second call uses the same bag with
  // that entry added.
  list->BindDocument("src", &bind);
  EXPECT_FALSE(list->GetDocumentBoundFlag());
  bind.SetChildString("bind_document", "true");
  list->BindDocument("src", &bind);
  EXPECT_TRUE(list->GetDocumentBoundFlag());
  // Joining the three values checks them in one comparison: "doc", "key" and "src".
  EXPECT_EQ(list->GetBoundDocument() + list->GetBoundDataKey() + list->GetBoundDataSource(), "dockeysrc");
}

}  // namespace
