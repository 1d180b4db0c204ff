// The widget tree: construction, child list, lookups, destruction and the deferred deletion of layers.
#include <gtest/gtest.h>

#include <vector>

#include "gui/core/zu_widget.h"
#include "gui/support/widget_test_host.h"
#include "test_support/test_util.h"

namespace {

// Counts destructions so tests can see what a deletion took with it.
struct Probe : ZuWidget {
  Probe(ZuWidget* parent, const char* id, std::vector<std::string>* log = nullptr) : ZuWidget(parent), log_(log) {
    element_id = NarrowToWide(id, 0);
  }
  ~Probe() override {
    if (log_) log_->push_back(WideToNarrow(element_id, 0));
  }
  std::vector<std::string>* log_;
};

// A layer attached the way the pop-up code attaches one: in the owner's slot, not among its children.
Probe* AttachLayer(ZuWidget* owner, const char* id, std::vector<std::string>* log = nullptr) {
  auto* l = new Probe(nullptr, id, log);
  l->SetParent(owner);
  owner->SetLayer(l);
  return l;
}

TEST(WidgetTree, ConstructionAppendsToParentAndRootAnswersItself) {
  ZuWidget root(nullptr);
  auto* a = new ZuWidget(&root);
  auto* b = new ZuWidget(&root);
  EXPECT_EQ(root.GetChildCount(), 2);
  EXPECT_EQ(root.GetChild(1), b);
  EXPECT_EQ(root.GetChild(2), nullptr);
  EXPECT_EQ(a->GetParent(), &root);
  EXPECT_EQ(b->GetRoot(), &root);
  EXPECT_EQ(root.GetRoot(), &root);
  EXPECT_EQ(root.GetHwnd(), nullptr);
  EXPECT_EQ(root.GetWidgetWindow(), nullptr);
  EXPECT_EQ(a->GetCachedRoot(), &root);
}

TEST(WidgetTree, ChildListOperations) {
  std::vector<std::string> log;
  ZuWidget root(nullptr);
  auto* a = new Probe(&root, "a", &log);
  auto* b = new Probe(&root, "b", &log);
  root.InsertChild(nullptr, 0);
  EXPECT_EQ(root.GetChildCount(), 2);
  Probe stranger(nullptr, "stranger");
  root.DestroyChild(&stranger);  // not a child: nothing happens
  root.DestroyChild(nullptr);
  EXPECT_TRUE(log.empty());
  root.DetachChild(a);
  EXPECT_EQ(root.GetChildCount(), 1);
  root.InsertChild(a, 5);  // clamped to the end
  EXPECT_EQ(root.GetChild(1), a);
  root.DetachChild(a);
  root.InsertChild(a, 0);
  EXPECT_EQ(root.GetChild(0), a);
  root.RemoveChild(b);
  EXPECT_EQ(log, std::vector<std::string>{"b"});
  EXPECT_EQ(root.GetChildCount(), 1);
}

TEST(WidgetTree, LookupVisitsSelfLayersThenChildren) {
  ZuWidget root(nullptr);
  root.element_id = u"root";
  auto* child = new Probe(&root, "x");
  auto* deep = new Probe(child, "deep");
  Probe* in_layer = AttachLayer(&root, "x");
  EXPECT_EQ(root.FindElement(u"x"), in_layer);  // the layer comes before the children
  EXPECT_EQ(root.FindElement(u"deep"), deep);
  EXPECT_EQ(root.FindElement(u"root"), &root);
  EXPECT_EQ(root.FindElement(u"none"), nullptr);
  EXPECT_EQ(root.GetElement(u"deep"), deep);

  // Click context and context layers are searched after the layer; FindElementExceptPopups skips them.
  auto* click = new Probe(nullptr, "popup");
  root.SetClickContextLayer(click);
  EXPECT_EQ(root.FindElement(u"popup"), click);
  EXPECT_EQ(root.FindElementExceptPopups(u"popup"), nullptr);
  EXPECT_EQ(root.FindElementExceptPopups(u"x"), in_layer);
  // Only the widget's own pop-ups are skipped: a child's click layer (a tool bar button's menu) is
  // found, with what is inside it.
  auto* button = new Probe(child, "button");
  auto* button_menu = new Probe(nullptr, "ViewMenu");
  auto* menu_row = new Probe(button_menu, "row");
  button->SetClickContextLayer(button_menu);
  EXPECT_EQ(root.FindElementExceptPopups(u"ViewMenu"), button_menu);
  EXPECT_EQ(root.FindElementExceptPopups(u"ViewMenu")->FindElement(u"row"), menu_row);
  Probe menu(nullptr, "menu");
  root.SetContextLayer(&menu);
  EXPECT_EQ(root.FindElement(u"menu"), &menu);
  root.SetContextLayer(nullptr);

  // An empty id finds the first widget of the search order whose id is empty.
  ZuWidget anon(nullptr);
  auto* anon_child = new ZuWidget(&anon);
  EXPECT_EQ(anon.FindElement(u""), &anon);
  anon.element_id = u"named";
  EXPECT_EQ(anon.FindElement(u""), anon_child);
}

TEST(WidgetTree, FindInAncestorClimbsExactlyNLevels) {
  ZuWidget root(nullptr);
  root.element_id = u"root";
  auto* mid = new Probe(&root, "mid");
  auto* leaf = new Probe(mid, "leaf");
  auto* sibling = new Probe(&root, "sibling");
  EXPECT_EQ(leaf->FindElementInAncestor(u"leaf", 0), leaf);
  EXPECT_EQ(leaf->FindElementInAncestor(u"sibling", 1), nullptr);  // mid's subtree only
  EXPECT_EQ(leaf->FindElementInAncestor(u"sibling", 2), sibling);
  EXPECT_EQ(leaf->FindElementInAncestor(u"sibling", 3), nullptr);  // only two ancestors
  EXPECT_EQ(leaf->FindElementInAncestor(u"", 1), nullptr);
  EXPECT_EQ(leaf->FindElementInAncestor(u"leaf", -1), nullptr);
}

TEST(WidgetTree, SubtreeSearchesByClassAndDataSourceSkipLayers) {
  ZuWidget root(nullptr);
  auto* a = new ZuWidget(&root);
  auto* b = new ZuWidget(a);
  b->SetDataSource("list");
  auto* c = new ZuWidget(&root);
  c->SetDataSource("other");
  Probe* l = AttachLayer(&root, "layer");
  l->SetDataSource("list");
  EXPECT_EQ(root.FindFirstBound(), b);
  EXPECT_EQ(root.FindByDataSource("other"), c);
  EXPECT_EQ(root.FindByDataSource("list"), b);
  EXPECT_EQ(root.FindByDataSource("none"), nullptr);
  EXPECT_EQ(root.FindByClass(u"ZuWidget"), &root);
  EXPECT_EQ(root.FindByClass(u"ZuButton"), nullptr);
  EXPECT_TRUE(root.HasWidgetClass(u"ZuWidget"));
}

TEST(WidgetTree, DeletionTakesOwnedLayersButNotContextLayersOrMenus) {
  std::vector<std::string> log;
  Probe hover(nullptr, "hover", &log), menu(nullptr, "menu", &log), shown(nullptr, "shown", &log);
  {
    auto* root = new Probe(nullptr, "root", &log);
    new Probe(root, "child", &log);
    AttachLayer(root, "layer", &log);
    root->SetClickContextLayer(new Probe(nullptr, "click", &log));
    root->SetHoverLayer(&hover);
    root->SetContextMenu(&menu);
    root->SetContextLayer(&shown);
    delete root;
  }
  EXPECT_EQ(log, (std::vector<std::string>{"root", "layer", "click", "child"}));
}

TEST(WidgetTree, DestructorLetsGoOfHoldersAndTheRootsContextLayer) {
  ZuWidget root(nullptr);
  auto* w = new ZuWidget(&root);
  auto* menu = new ZuWidget(&root);
  root.SetContextLayer(w);
  root.SetPendingResolver(w);
  GetCaptureWidgetHolder()->Set(w);
  GetFocusManager()->Set(w);
  GetOpenMenuHolder()->Set(w);
  root.DestroyChild(w);
  EXPECT_EQ(GetCaptureWidgetHolder()->GetWidget(), nullptr);
  EXPECT_EQ(GetFocusManager()->GetWidget(), nullptr);
  EXPECT_EQ(GetOpenMenuHolder()->GetWidget(), nullptr);
  EXPECT_EQ(root.GetContextLayer(), nullptr);
  EXPECT_EQ(root.GetPendingResolver(), nullptr);

  // A context layer hanging below a widget that goes away stops being shown.
  ZuWidget popup(nullptr);
  popup.SetParent(menu);
  root.SetContextLayer(&popup);
  root.DestroyChild(menu);
  EXPECT_EQ(root.GetContextLayer(), nullptr);
}

class DeferredDeletion : public ::testing::Test {
 protected:
  velm::testing::ScopedUiLoop loop_;
  base::TestClock clock_;
};

TEST_F(DeferredDeletion, LayerIsDeletedOnALaterTurn) {
  std::vector<std::string> log;
  ZuWidget owner(nullptr);
  AttachLayer(&owner, "layer", &log);
  owner.DetachLayerDeferred();
  EXPECT_EQ(owner.GetLayer(), nullptr);
  EXPECT_TRUE(owner.HasDetachedLayers());
  EXPECT_TRUE(log.empty());
  base::test::RunUntilIdle();
  EXPECT_EQ(log, std::vector<std::string>{"layer"});
  EXPECT_FALSE(owner.HasDetachedLayers());
}

TEST_F(DeferredDeletion, DispatchingLayerIsKeptAndRetriedLater) {
  std::vector<std::string> log;
  ZuWidget owner(nullptr);
  Probe* layer = AttachLayer(&owner, "busy", &log);
  layer->dispatching = true;  // as inside its own message handler
  owner.DetachLayerDeferred();
  base::test::RunUntilIdle();
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(owner.HasDetachedLayers());
  layer->dispatching = false;
  base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(50));
  EXPECT_EQ(log, std::vector<std::string>{"busy"});
  EXPECT_FALSE(owner.HasDetachedLayers());
}

TEST_F(DeferredDeletion, PostedCallsNeverReachADestroyedOwner) {
  std::vector<std::string> log;
  auto* owner = new Probe(nullptr, "owner", &log);
  AttachLayer(owner, "layer", &log);
  owner->DetachLayerDeferred();
  owner->HideLayerDeferred();
  delete owner;  // takes the waiting layer with it
  EXPECT_EQ(log, (std::vector<std::string>{"owner", "layer"}));
  base::test::RunUntilIdle();  // the posted tasks find nothing
  EXPECT_EQ(log.size(), 2u);
}

}  // namespace
