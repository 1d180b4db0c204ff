// Layers and pop-up layers: the layer widget (first child placement, Enter key, events, on screen),
// the "popup_layer" command (create, replace, arguments, closing elements, placement, telling the
// application and the observers), and the new-frame notifier.
#include <gtest/gtest.h>

#include "gui/core/zu_gui_layer.h"
#include "gui/draw/font_layer.h"
#include "test_support/test_util.h"
#include "window_fixture.h"

using namespace factory_test;

namespace {

// The host has no bounds of its own and fills the 1000 by 700 window, which is the area the pop-up
// tests centre their layers in.
const char kWindow[] = R"(<Window Size="1000,700" id="root"><Widget id="host"/></Window>)";
const char kLayer[] = R"(<Layer id="pop" width="300" height="200"><Widget id="body"/>
    <Button id="close_a" bounds="0,0,20,20"/><Button id="close_b" bounds="30,0,20,20"/></Layer>)";

struct Events {
  std::vector<std::string> seen;
  // Records the event's name and frame together, so one comparison checks content, order and
  // number of events.
  void On(ZuObject*, ZuGuiArgs* a) { seen.push_back(a->GetChildString("EventName") + ":" + a->GetChildString("FrameId")); }
};

struct Observer : ZuNewFrameObserver {
  std::vector<std::string> calls;
  bool remove_self = false;
  void OnFrameOption(const std::u16string& id, ZuWidget*) override {
    calls.push_back("created " + WideToNarrow(id, 0));
    // Changes the notifier's list from inside its own callback, which the last test uses to check
    // that the remaining observers are still told.
    if (remove_self) GetNewFrameNotifier()->RemoveObserver(this);
  }
  void OnFrameClosed(const std::u16string& id, ZuWidget*) override { calls.push_back("closed " + WideToNarrow(id, 0)); }
};

void Popup(ZuWidget* w, std::vector<std::pair<std::string, std::string>> keys) {
  // The bag lives on the stack and is gone when this returns, so a layer that keeps its arguments
  // needs a copy.
  ZuGuiArgs args;
  for (auto& [k, v] : keys) args.SetChildString(k, v);
  w->ExecCommand(u"popup_layer", &args);
}

// Escape reaching the window's widgets, and the time any closing animation takes.
void PressEscape(ZuWidget* host, base::TestClock& clock) {
  ZuHandledFlag handled = 0;
  // The key enters through the host, as input from the window would, and finds its own way to the
  // top layer.
  host->ForwardMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0, &handled);
  // Closing may be animated, so the test clock is moved on by two seconds; without that the layer
  // could still be attached when the test looks.
  base::test::RunFor(clock, base::TimeDelta::FromMilliseconds(2000));
}

}  // namespace

TEST(PopupLayer, CreateBuildsCentresAndAnnouncesTheLayer) {
  LayoutWindow w(kWindow, {{"pop.xml", kLayer}});
  ZuWidget* host = w.root->FindElement(u"host");
  Events events;
  auto* h = MakeZuEventHandler(&events, &Events::On);
  host->BindEvent(u"AllEvent", h);
  // The host's events hold their own references, so the creator's can go at once.
  h->Release();
  Observer observer;
  GetNewFrameNotifier()->AddObserver(&observer);
  Popup(host, {{"document", "pop.xml"}, {"command", "create"}});
  // The notifier outlives this test, so the local observer has to be taken out before it goes out
  // of scope.
  GetNewFrameNotifier()->RemoveObserver(&observer);
  ZuWidget* layer = host->GetLayer();
  ASSERT_NE(layer, nullptr);
  EXPECT_NE(dynamic_cast<ZuGuiLayer*>(layer), nullptr);
  EXPECT_EQ(layer->GetParent(), host);
  EXPECT_EQ(host->GetChildCount(), 0);  // taken out of the children
  // Centred in the host: (1000 - 300) / 2 = 350 and (700 - 200) / 2 = 250.
  EXPECT_EQ(layer->GetBounds(), ZuRect().SetXYWH(350, 250, 300, 200));
  EXPECT_EQ(host->GetForwardMode(), 2);
  EXPECT_EQ(w.client.documents, std::vector<std::u16string>{u"pop"});
  EXPECT_EQ(observer.calls, std::vector<std::string>{"created pop"});
  EXPECT_EQ(events.seen, std::vector<std::string>{"NewFrameCreated:pop"});
  // The layer's first child covers it.
  EXPECT_EQ(layer->GetChild(0)->GetBounds(), ZuRect(0, 0, 300, 200));
  EXPECT_TRUE(layer->IsShownOnScreen() == false);  // a layer of the host, not of the root
}

TEST(PopupLayer, PlacementTruncatesHalvesAndAddsThePadding) {
  LayoutWindow w(R"(<Window Size="1001,701"><Widget id="host"/></Window>)",
                 {{"pop.xml", R"(<Layer id="pop" width="300" height="200" padding="10,-5,20,4"/>)"}});
  ZuWidget* host = w.root->FindElement(u"host");
  Popup(host, {{"document", "pop.xml"}, {"command", "create"}});
  ASSERT_NE(host->GetLayer(), nullptr);
  // The free space is odd, 701 and 501, and its halves are cut to 350 and 250. The first two
  // padding numbers then move the layer, and the last two are added to its size.
  EXPECT_EQ(host->GetLayer()->GetBounds(), ZuRect().SetXYWH(350 + 10, 250 - 5, 300 + 20, 200 + 4));
}

TEST(PopupLayer, ASecondCreateReplacesUnlessToldNotTo) {
  LayoutWindow w(kWindow, {{"pop.xml", kLayer}});
  ZuWidget* host = w.root->FindElement(u"host");
  Popup(host, {{"document", "pop.xml"}, {"command", "create"}});
  ZuWidget* first = host->GetLayer();
  // A weak pointer is needed to see the deletion, because the raw pointer does not change when its
  // object goes.
  base::WeakPtr<ZuWidget> first_alive = first->GetWeakPtr();
  Popup(host, {{"document", "pop.xml"}, {"command", "create"}, {"replace", "false"}});
  EXPECT_EQ(host->GetLayer(), first);
  Popup(host, {{"document", "pop.xml"}, {"command", "create"}});
  // The retired layer is still allocated at this point, so the new one cannot have been given the
  // same address and the comparison is meaningful.
  EXPECT_NE(host->GetLayer(), first);
  EXPECT_NE(host->GetLayer(), nullptr);
  EXPECT_TRUE(first_alive.get());  // retired, deleted on a later turn
  base::test::RunUntilIdle();
  EXPECT_FALSE(first_alive.get());
  // "destory" retires the current one.
  base::WeakPtr<ZuWidget> second = host->GetLayer()->GetWeakPtr();
  // The command is matched by this exact spelling.
  Popup(host, {{"command", "destory"}});
  EXPECT_EQ(host->GetLayer(), nullptr);
  base::test::RunUntilIdle();
  EXPECT_FALSE(second.get());
}

TEST(PopupLayer, KeepsItsArgumentsOnlyWhenGivenMoreThanTwo) {
  LayoutWindow w(kWindow, {{"pop.xml", kLayer}});
  ZuWidget* host = w.root->FindElement(u"host");
  auto arg_of_layer = [&]() -> std::unique_ptr<ZuGuiArgs> {
    ZuGuiArgs q;
    // The caller names the key under which the layer is to put its stored arguments, and then
    // reads that child.
    q.SetChildString("key", "arg");
    host->GetLayer()->ExecCommand(u"ClientGetArgs", &q);
    ZuGuiArgs* got = q.GetChild("arg");
    // Cloned because the query bag is local and takes its children with it when the lambda
    // returns.
    return std::unique_ptr<ZuGuiArgs>(got ? got->Clone() : nullptr);
  };
  Popup(host, {{"document", "pop.xml"}, {"command", "create"}});
  // Document and command are two keys, which is not enough for the layer to keep them. Adding
  // "book" makes three, and then the whole bag is kept, those two included.
  EXPECT_EQ(arg_of_layer(), nullptr);
  Popup(host, {{"document", "pop.xml"}, {"command", "create"}, {"book", "7"}});
  std::unique_ptr<ZuGuiArgs> arg = arg_of_layer();
  ASSERT_NE(arg, nullptr);
  EXPECT_EQ(arg->GetChildString("book"), "7");
  EXPECT_EQ(arg->GetChildString("document"), "pop.xml");
  EXPECT_EQ(arg->GetChildString("command"), "create");
}

TEST(PopupLayer, ClosingElementsCloseTheLayerWithItsAnimation) {
  base::TestClock clock;
  LayoutWindow w(kWindow, {{"pop.xml", kLayer}});
  ZuWidget* host = w.root->FindElement(u"host");
  Observer observer;
  GetNewFrameNotifier()->AddObserver(&observer);
  // An unknown name and the empty piece after the last comma are passed over without stopping the
  // others.
  Popup(host, {{"document", "pop.xml"}, {"command", "create"}, {"destory_elements", "close_a,close_b,missing,"}});
  ZuWidget* layer = host->GetLayer();
  ASSERT_NE(layer, nullptr);
  for (const char16_t* id : {u"close_a", u"close_b"}) {
    const auto& calls = layer->FindElement(id)->GetClickCalls();
    ASSERT_EQ(calls.size(), 1u) << WideToNarrow(id, 0);
    // The click is wired as an ordinary script call to the owner, so a listed button closes the
    // layer by the same command that other code can send.
    EXPECT_EQ(calls[0]->element_id, u"host");
    EXPECT_EQ(calls[0]->function, u"popup_layer");
    EXPECT_EQ(calls[0]->args->GetChildString("command"), "anime_destory");
  }
  EXPECT_TRUE(layer->FindElement(u"body")->GetClickCalls().empty());
  base::WeakPtr<ZuWidget> alive = layer->GetWeakPtr();
  static_cast<TestButton*>(layer->FindElement(u"close_b"))->Click();
  // Removed right after the click, before the clock moves: the observer has already heard
  // "closed", so the news comes at the start of the animation and not at its end.
  GetNewFrameNotifier()->RemoveObserver(&observer);
  EXPECT_EQ(observer.calls, (std::vector<std::string>{"created pop", "closed pop"}));
  base::test::RunFor(clock, base::TimeDelta::FromMilliseconds(2000));
  EXPECT_FALSE(alive.get());
  EXPECT_EQ(host->GetLayer(), nullptr);
}

// A page closed by a click is gone for the input that follows, though it still shrinks away on the
// screen: the next click reaches what lies under it, and a key reaches the window's widgets.
TEST(PopupLayer, AClosingPageTakesNoMoreInput) {
  base::TestClock clock;
  SetFontYahei(true);  // the switch of every show and hide animation
  struct Off {
    // Restored by a destructor because a failed ASSERT returns early and would otherwise leave the
    // switch on for later tests.
    ~Off() { SetFontYahei(false); }
  } off;
  const char kUnder[] = R"(<Window Size="1000,700" id="root"><Widget id="host">
      <Button id="under" bounds="400,300,200,100"/></Widget></Window>)";
  const char kPage[] = R"(<Layer id="page" width="300" height="200" gui_arg="{escape:close}">
      <Button id="close" bounds="0,0,40,20" onclick="$('#host').popup_layer('command':'anime_destory');"/>
      <Button id="over" bounds="0,40,300,160"/></Layer>)";
  LayoutWindow w(kUnder, {{"page.xml", kPage}});
  ZuWidget* host = w.root->FindElement(u"host");
  auto* under = dynamic_cast<TestButton*>(host->FindElement(u"under"));
  ASSERT_NE(under, nullptr);
  auto click = [&](int x, int y) {
    ZuHandledFlag handled = 0;
    // A click takes a press and a release at the same point, both sent through the host so that it
    // decides which widget gets them.
    host->ForwardMessage(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y), &handled);
    host->ForwardMessage(nullptr, WM_LBUTTONUP, 0, MAKELPARAM(x, y), &handled);
  };
  // Runs once with the close button and once with Escape, since both ways must cut off input. The
  // lower button lives through both rounds, so its count is compared with the value at the start
  // of each.
  for (const bool by_key : {false, true}) {
    const int under_before = under->clicks;
    Popup(host, {{"document", "page.xml"}, {"command", "create"}});
    ZuWidget* page = host->GetLayer();
    ASSERT_NE(page, nullptr);
    auto* over = dynamic_cast<TestButton*>(page->FindElement(u"over"));
    ASSERT_NE(over, nullptr);
    // The page sits at 350,250 and this button 40 below its top, so the click lands at 450,340,
    // inside both the upper and the lower button.
    const ZuRect at = over->GetFrameRect();
    click(at.left + 100, at.top + 50);  // open: the page takes the click
    EXPECT_EQ(over->clicks, 1);
    EXPECT_EQ(under->clicks, under_before);
    // Focus is put on the page on purpose, so that losing it on closing can be seen further down.
    GetFocusManager()->SetWidget(over);
    if (by_key) {
      ZuHandledFlag handled = 0;
      host->ForwardMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0, &handled);
    } else {
      static_cast<TestButton*>(page->FindElement(u"close"))->Click();
    }
    // Long enough for the close to have begun and short enough for the page still to be attached,
    // which the next check confirms.
    base::test::RunFor(clock, base::TimeDelta::FromMilliseconds(100));
    ASSERT_EQ(host->GetLayer(), page) << "the page is still shrinking away";
    click(450, 350);  // over the closing page, on the button under it
    EXPECT_EQ(over->clicks, 1) << "the closing page took a click";
    // One more than before: the click at 450,350 passes through the shrinking page to the button
    // beneath.
    EXPECT_EQ(under->clicks, under_before + 1) << "the click after the close did not reach what is under the page";
    EXPECT_EQ(GetFocusManager()->GetWidget(), nullptr) << "the closing page kept the keyboard";
    base::test::RunFor(clock, base::TimeDelta::FromMilliseconds(2000));
    EXPECT_EQ(host->GetLayer(), nullptr);
  }
}

TEST(PopupLayer, EscapeClosesTheTopPageThatAsksForIt) {
  base::TestClock clock;
  const char kPage[] = R"(<Layer id="page" width="300" height="200" gui_arg="{escape:close}"><Widget id="body"/></Layer>)";
  const char kOver[] = R"(<Layer id="over" width="100" height="80" gui_arg="{escape:close}"><Widget id="inner"/></Layer>)";
  const char kPlain[] = R"(<Layer id="plain" width="100" height="80"><Widget id="inner"/></Layer>)";
  LayoutWindow w(kWindow, {{"page.xml", kPage}, {"over.xml", kOver}, {"plain.xml", kPlain}});
  ZuWidget* host = w.root->FindElement(u"host");
  auto escape = [&] { PressEscape(host, clock); };
  Popup(host, {{"document", "page.xml"}, {"command", "create"}});
  ZuWidget* page = host->GetLayer();
  ASSERT_NE(page, nullptr);
  // A page opened over it (as the history's confirmation is) takes the key first; the one under stays.
  Popup(page, {{"document", "over.xml"}, {"command", "create"}});
  // The second page is a layer of the first and not of the host, so the two form a chain and
  // Escape is offered to its far end first.
  ASSERT_NE(page->GetLayer(), nullptr);
  base::WeakPtr<ZuWidget> page_alive = page->GetWeakPtr();
  escape();
  ASSERT_TRUE(page_alive.get()) << "Escape closed the page under the one on top";
  EXPECT_EQ(page->GetLayer(), nullptr);
  ASSERT_EQ(host->GetLayer(), page);
  // A page over it that does not ask to close on Escape keeps the one under open too.
  Popup(page, {{"document", "plain.xml"}, {"command", "create"}});
  escape();
  // The plain page neither closes nor lets the key through to the page below it, so nothing
  // changes.
  EXPECT_NE(page->GetLayer(), nullptr);
  EXPECT_EQ(host->GetLayer(), page);
  // The plain page does not answer Escape, so it is closed by command. The temporary bag lives
  // until the end of the statement, which covers the call.
  page->ExecCommand(u"popup_layer", std::make_unique<ZuGuiArgs>("command", "anime_destory").get());
  base::test::RunFor(clock, base::TimeDelta::FromMilliseconds(2000));
  ASSERT_EQ(page->GetLayer(), nullptr);
  // Alone, the page closes.
  escape();
  EXPECT_EQ(host->GetLayer(), nullptr);
}

TEST(PopupLayer, EscapeWorksTheButtonThePageNames) {
  base::TestClock clock;
  // Any word other than "close" is taken as the id of a button to click; the page goes away
  // because that button's own script closes it.
  const char kPage[] = R"(<Layer id="page" width="300" height="200" gui_arg="{escape:cancel}">
      <Button id="cancel" bounds="0,0,40,20" onclick="$('#host').popup_layer('command':'anime_destory');"/>
      <Button id="other" bounds="50,0,40,20"/></Layer>)";
  const char kWrong[] = R"(<Layer id="wrong" width="300" height="200" gui_arg="{escape:missing}"><Widget id="body"/></Layer>)";
  LayoutWindow w(kWindow, {{"page.xml", kPage}, {"wrong.xml", kWrong}});
  ZuWidget* host = w.root->FindElement(u"host");
  auto escape = [&] { PressEscape(host, clock); };
  Popup(host, {{"document", "page.xml"}, {"command", "create"}});
  ZuWidget* page = host->GetLayer();
  ASSERT_NE(page, nullptr);
  auto* cancel = dynamic_cast<TestButton*>(page->FindElement(u"cancel"));
  auto* other = dynamic_cast<TestButton*>(page->FindElement(u"other"));
  ASSERT_TRUE(cancel && other);
  // A hidden or disabled button is not clicked by the key, and the page does not close in its place.
  cancel->SetVisible(false);
  // Hidden and disabled are tried one at a time, so each condition is shown to block the click by
  // itself.
  escape();
  cancel->SetVisible(true);
  cancel->SetEnabled(false);
  escape();
  EXPECT_EQ(cancel->clicks, 0);
  ASSERT_EQ(host->GetLayer(), page);
  // The named button is clicked, as the mouse would, and its own call closes the page.
  cancel->SetEnabled(true);
  escape();
  EXPECT_EQ(host->GetLayer(), nullptr);
  // A name the page does not have leaves the page open.
  Popup(host, {{"document", "wrong.xml"}, {"command", "create"}});
  ASSERT_NE(host->GetLayer(), nullptr);
  escape();
  // The unknown id is not treated as a plain "close", so a misspelt name leaves a page that Escape
  // cannot shut.
  EXPECT_NE(host->GetLayer(), nullptr);
}

TEST(PopupLayer, OwnerIdsThatWouldBreakTheClosingScriptGiveNone) {
  // The script around the id is 46 characters long and the limit is 1024: an id of 978 letters
  // just fits, while 979 gives an empty script. The rejected characters are quotes, brackets and
  // others that have a meaning in the script or selector.
  const struct {
    std::u16string id;
    bool script;
  } cases[] = {{u"host", true},          {u"host_2-b.c", true}, {u"ho'st", false}, {u"ho\"st", false},
               {u"ho(st", false},        {u"ho)st", false},     {u"ho#st", false}, {u"ho;st", false},
               {u"ho st", false},        {u"[host]", false},    {u"{x}", false},
               {std::u16string(1024 - 46, u'a'), true}, {std::u16string(1024 - 45, u'a'), false}};
  // The length is printed instead of the id, which may be nearly a thousand letters long.
  for (const auto& c : cases) EXPECT_EQ(!MakeLayerClosingScript(c.id).empty(), c.script) << WideToNarrow(c.id, 0).size();
  EXPECT_EQ(MakeLayerClosingScript(u"host"), "$('#host').popup_layer('command':'anime_destory');");
}

TEST(PopupLayer, WithoutAClientTheLayoutStaysAChild) {
  ScopedFramework fw;
  TestPackage pkg({{"pop.xml", kLayer}});
  // This widget belongs to no window and so has no client. The layout is still built, but it
  // remains an ordinary child instead of becoming the layer.
  ZuWidget plain(nullptr);
  Popup(&plain, {{"document", "pop.xml"}, {"command", "create"}});
  EXPECT_EQ(plain.GetLayer(), nullptr);
  ASSERT_EQ(plain.GetChildCount(), 1);
  EXPECT_EQ(plain.GetChild(0)->GetElementId(), u"pop");
  // A layout that cannot be built adds nothing.
  Popup(&plain, {{"document", "missing.xml"}, {"command", "create"}});
  // The count is still the one child from before, so a failed build leaves no half-made widget
  // behind.
  EXPECT_EQ(plain.GetChildCount(), 1);
}

TEST(PopupLayer, AutoBoundOwnersHearTheLayersEvents) {
  LayoutWindow w(R"(<Window Size="400,300"><Widget id="host" auto_bind_layer="true"/></Window>)",
                 {{"pop.xml", kLayer}});
  ZuWidget* host = w.root->FindElement(u"host");
  std::vector<std::string> heard;
  struct Listener {
    std::vector<std::string>* out;
    void On(ZuObject*, ZuGuiArgs* a) { out->push_back(a->GetChildString("EventName") + "@" + a->GetChildString("ContainerId")); }
  } listener{&heard};
  auto* h = MakeZuEventHandler(&listener, &Listener::On);
  host->BindEvent(u"AllEvent", h);
  h->Release();
  Popup(host, {{"document", "pop.xml"}, {"command", "create"}});
  // Drops whatever was heard while the layer was being created, leaving the click alone to
  // compare.
  heard.clear();
  static_cast<TestButton*>(host->GetLayer()->FindElement(u"close_a"))->Click();
  // The button sits inside the layer, yet the event names the host as its container and reaches
  // the handler bound there.
  EXPECT_EQ(heard, std::vector<std::string>{"BtnClicked@host"});
}

TEST(GuiLayer, EnterFiresAKeyEventToTheLayersOwnHandlersFirst) {
  ScopedFramework fw;
  ZuGuiLayer layer(nullptr);
  layer.SetElementId(u"dialog");
  std::vector<std::string> order;
  struct Listener {
    std::vector<std::string>* out;
    void On(ZuObject*, ZuGuiArgs* a) {
      out->push_back(a->GetString() + "|" + a->GetChildString("ElementId") + "|" + a->GetChildString("EventName"));
    }
  } listener{&order};
  auto* h = MakeZuEventHandler(&listener, &Listener::On);
  layer.BindEvent(u"AllEvent", h);
  h->Release();
  struct Child : ZuWidget {
    std::vector<std::string>* out;
    Child(ZuWidget* p, std::vector<std::string>* o) : ZuWidget(p), out(o) {}
    int OnKeyDown(HWND, UINT, WPARAM, LPARAM) override {
      // Logs into the same list as the layer's handler, which makes the order between the two
      // visible.
      out->push_back("child");
      return 0;
    }
  };
  // Passing the layer as parent attaches the child, so no further call is needed for it to receive
  // routed keys.
  new Child(&layer, &order);
  ZuHandledFlag handled = 0;
  layer.RouteMessage(nullptr, WM_KEYDOWN, VK_RETURN, 0, &handled);
  layer.RouteMessage(nullptr, WM_KEYDOWN, VK_SPACE, 0, &handled);
  // Enter gives two entries, the layer's event and then the child's key. Space raises no layer
  // event and adds just the last "child".
  EXPECT_EQ(order, (std::vector<std::string>{"dialog|dialog|KeyEvent", "child", "child"}));
  // A disabled or hidden layer takes nothing.
  order.clear();
  layer.SetEnabled(false);
  layer.RouteMessage(nullptr, WM_KEYDOWN, VK_RETURN, 0, &handled);
  layer.SetEnabled(true);
  // The layer is enabled again first, so that being hidden is the one reason left for ignoring the
  // key.
  layer.visible = false;
  layer.RouteMessage(nullptr, WM_KEYDOWN, VK_RETURN, 0, &handled);
  EXPECT_TRUE(order.empty());
  // The dispatching mark has to be down again after handled and refused messages alike.
  EXPECT_FALSE(layer.IsDispatching());
}

TEST(GuiLayer, LaysItsFirstChildOverItselfWithThePadding) {
  ZuGuiLayer layer(nullptr);
  auto* first = new ZuWidget(&layer);
  auto* second = new ZuWidget(&layer);
  first->SetAttribute("padding", "10,5,-20,-10");
  layer.SetPos(ZuRect().SetXYWH(40, 30, 200, 100));
  EXPECT_EQ(layer.GetBounds(), ZuRect().SetXYWH(40, 30, 200, 100));
  // The child's position is relative to the layer, so it starts at 10,5 and not 50,35. The last
  // two padding numbers are added to the size: 200 - 20 = 180 and 100 - 10 = 90.
  EXPECT_EQ(first->GetBounds(), ZuRect().SetXYWH(10, 5, 180, 90));
  // Only the first child is laid out; later ones keep the bounds they had, empty here.
  EXPECT_EQ(second->GetBounds(), ZuRect());
  // Only "AllEvent" and "DocumentEvent" bind; other names change nothing.
  struct Nop {
    void On(ZuObject*, ZuGuiArgs*) {}
  } nop;
  auto* h = MakeZuEventHandler(&nop, &Nop::On);
  layer.BindEvent(u"clicked", h);
  EXPECT_EQ(h->RefCount(), 1);
  layer.BindEvent(u"DocumentEvent", h);
  EXPECT_EQ(h->RefCount(), 2);
  layer.BindEvent(u"AllEvent", h);
  // The count shows how many events took the handler: none for "clicked", one for "DocumentEvent"
  // and three more for "AllEvent", which with the creator's makes 5.
  EXPECT_EQ(h->RefCount(), 5);
  h->Release();
}

TEST(GuiLayer, IsOnScreenAsTheRootsLayerOrContextLayer) {
  LayoutWindow w(R"(<Window Size="300,200"/>)", {{"pop.xml", R"(<Layer id="pop" width="100" height="50"/>)"}});
  Popup(w.root, {{"document", "pop.xml"}, {"command", "create"}});
  auto* layer = dynamic_cast<ZuGuiLayer*>(w.root->GetLayer());
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->IsShownOnScreen());
  auto* context = new ZuGuiLayer(nullptr);
  context->SetParent(w.root);
  // Having the root as parent is not enough; the layer must also be set as the root's layer or
  // context layer.
  EXPECT_FALSE(context->IsShownOnScreen());
  w.root->SetContextLayer(context);
  EXPECT_TRUE(context->IsShownOnScreen());
  w.root->HideContextLayer();
  // The root lets go of the layer and the parent link is cut before the delete, so neither side is
  // left with a pointer to freed memory.
  context->SetParent(nullptr);
  delete context;
}

TEST(NewFrameNotifier, TellsObserversInOrderAndToleratesRemovalDuringACall) {
  NewFrameNotifier* n = GetNewFrameNotifier();
  ASSERT_NE(n, nullptr);
  Observer a, b, c;
  a.remove_self = true;
  n->AddObserver(&a);
  n->AddObserver(&b);
  // Added twice on purpose: b must still hear each notice once.
  n->AddObserver(&b);
  n->AddObserver(&c);
  // The first observer removes itself during this call. The next two must still be told, so the
  // walk may not skip an entry when the list shrinks under it.
  n->NotifyFrameCreated(u"f", nullptr);
  n->NotifyFrameClosed(u"f", nullptr);
  // The first observer is already out, so these two calls empty the list of locals before they are
  // destroyed.
  n->RemoveObserver(&b);
  n->RemoveObserver(&c);
  EXPECT_EQ(a.calls, std::vector<std::string>{"created f"});
  EXPECT_EQ(b.calls, (std::vector<std::string>{"created f", "closed f"}));
  EXPECT_EQ(c.calls, (std::vector<std::string>{"created f", "closed f"}));
}
