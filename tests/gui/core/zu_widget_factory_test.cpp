// The widget factory: elements to widgets (attribute order, parent rules, skipped tags, rows), layouts
// under a parent and as separate trees (caches, frames), windows from a "Window" root (the record,
// failures, creation order), the resource elements and the resource reader.
#include <gtest/gtest.h>

#include <map>

#include "gui/core/zu_document_registry.h"
#include "gui/core/zu_gui_layer.h"
#include "gui/core/zu_native_widget.h"
#include "gui/core/zu_list_interfaces.h"
#include "gui/core/zu_widget_window_impl.h"
#include "gui/draw/world_data.h"
#include "gui/draw/zu_style_sheet.h"
#include "window_fixture.h"

using namespace factory_test;

namespace {

// Every construction and attribute, in the order the factory made them.
std::vector<std::string> g_log;
// Rows raise this in their constructor and lower it in their destructor, so a row the factory
// dropped without freeing leaves it above zero. ProbeTags clears the log but not this count, so a
// test has to bring it back to zero itself.
int g_live_rows = 0;

class Probe : public ZuWidget {
 public:
  explicit Probe(ZuWidget* parent) : ZuWidget(parent) { g_log.push_back("new"); }
  // The base class handles the attribute first, so a probe still gets its id, bounds and flags,
  // and the log entry follows. The value must not be null, as it is appended to a std::string.
  void SetAttribute(const char* name, const char* value) override {
    ZuWidget::SetAttribute(name, value);
    g_log.push_back(std::string(name) + "=" + value);
  }
};

// The class adds nothing but its type, which NewItem looks for with dynamic_cast to tell a group
// from a plain probe.
class Group : public Probe {
 public:
  using Probe::Probe;
};

class Row : public ZuWidget {
 public:
  explicit Row(ZuWidget* parent) : ZuWidget(parent) { ++g_live_rows; }
  ~Row() override { --g_live_rows; }
};

// IsDelayLoad answers from the field, which stays true here, so the delay_load attribute in a
// layout does not change the answer. The dynamic type carries the interface next to the widget
// base, so the factory can ask a tab parent whether its frames should wait.
class DelayTabs : public Probe, public ZuTablLayoutInterface {
 public:
  using Probe::Probe;
  bool IsDelayLoad() override { return delay; }
  std::u16string GetLinkTabId() override { return u""; }
  int GetCurrentPageNumber() override { return 1; }
  void SelectPageNumber(int) override {}
  bool delay = true;
};

ZuWidget* NewProbe(ZuWidget* p) { return new Probe(p); }
ZuWidget* NewGroup(ZuWidget* p) { return new Group(p); }
// Built only under a group, as a radio item is.
ZuWidget* NewItem(ZuWidget* p) { return dynamic_cast<Group*>(p) ? new Probe(p) : nullptr; }
// The parent passed in is ignored and the row starts without one. No widget tree owns it at that
// point, so whoever called the builder has to place it or free it.
ZuWidget* NewRow(ZuWidget*) { return new Row(nullptr); }
ZuWidget* NewTabs(ZuWidget* p) { return new DelayTabs(p); }

// The probes every test in this file builds with.
struct ProbeTags {
  ScopedWidgetTag widget{"Widget", &NewProbe};
  ScopedWidgetTag vlayout{"VLayout", &NewProbe};
  ScopedWidgetTag group{"RadioButtonGroup", &NewGroup};
  ScopedWidgetTag item{"RadioButton", &NewItem};
  ScopedWidgetTag list_item{"ListItem", &NewRow};
  ScopedWidgetTag tree_item{"TreeViewItem", &NewRow};
  ScopedWidgetTag tabs{"TabLayout", &NewTabs};
  ScopedWidgetTag button{"Button", &NewTestButton};
  ProbeTags() { g_log.clear(); }
};

// Direct children alone are listed, in child order, so a widget that ended up at the wrong depth
// shows as missing or extra.
std::vector<std::u16string> ChildIds(ZuWidget* w) {
  std::vector<std::u16string> ids;
  for (ZuWidget* c : w->GetChildren()) ids.push_back(c->GetElementId());
  return ids;
}

}  // namespace

// ---- Elements to widgets ----

TEST(WidgetFactory, AppliesAttributesInDocumentOrderBeforeChildren) {
  ScopedFramework fw;
  ProbeTags tags;
  TestPackage pkg({{"a.xml", R"(<Widget width="10" auto_width="true" id="a"><Widget id="b"/></Widget>
                               <!-- trailing -->)"},
                   {"c.xml", "<Widget id='c' text=\"\xE4\xB8\xAD\"><Widget id='d'><Widget id='e'/></Widget><Widget id='f'/></Widget>"}});
  ZuWidget parent(nullptr);
  ZuWidget* a = GetWidgetFactory()->LoadLayout(u"a.xml", &parent);
  ASSERT_NE(a, nullptr);
  // Attributes keep their written order, with width before auto_width and id last, and the child's
  // "new" follows the parent's last attribute. A child's constructor can therefore rely on a
  // parent that has its attributes. The XML comment after the root element changes nothing.
  EXPECT_EQ(g_log, (std::vector<std::string>{"new", "width=10", "auto_width=true", "id=a", "new", "id=b"}));
  EXPECT_EQ(a->GetParent(), &parent);
  EXPECT_EQ(ChildIds(a), std::vector<std::u16string>{u"b"});
  // A widget's children are built before its next sibling; texts arrive in the ANSI code page.
  g_log.clear();
  ZuWidget* c = GetWidgetFactory()->LoadLayout(u"c.xml", &parent);
  ASSERT_NE(c, nullptr);
  // The order is depth first: "e", inside "d", comes before "f", the sibling of "d". The text
  // attribute arrives with the same three bytes that the file holds.
  EXPECT_EQ(g_log, (std::vector<std::string>{"new", "id=c", "text=\xE4\xB8\xAD", "new", "id=d", "new", "id=e", "new",
                                             "id=f"}));
}

TEST(WidgetFactory, SkipsUnbuiltTagsWithTheirSubtree) {
  ScopedFramework fw;
  ProbeTags tags;
  ScopedWidgetTag no_lable("Lable", nullptr);  // in the table, nothing registered
  TestPackage pkg({{"a.xml", R"(<Widget id="r">
      <NoSuchTag id="x"><Widget id="in_unknown"/></NoSuchTag>
      <widget id="lower_case"/>
      <Lable id="unbuilt"><Widget id="in_unbuilt"/></Lable>
      <RadioButton id="orphan"><Widget id="in_orphan"/></RadioButton>
      <RadioButtonGroup id="g"><RadioButton id="item"/></RadioButtonGroup>
      <Widget id="after"/>
    </Widget>)"}});
  ZuWidget parent(nullptr);
  ZuWidget* r = GetWidgetFactory()->LoadLayout(u"a.xml", &parent);
  ASSERT_NE(r, nullptr);
  // Of six child elements two become widgets. Tags are matched by case, so "widget" is unknown,
  // and the orphan fails because its builder returns null when the parent is no Group. The
  // children of a skipped element are not moved up to "r"; they go with it.
  EXPECT_EQ(ChildIds(r), (std::vector<std::u16string>{u"g", u"after"}));
  // The same RadioButton tag does build here, since its parent is the group.
  EXPECT_EQ(ChildIds(r->FindElement(u"g")), std::vector<std::u16string>{u"item"});
  EXPECT_EQ(r->FindElement(u"in_unknown"), nullptr);
  EXPECT_EQ(r->FindElement(u"in_orphan"), nullptr);
  // A root that is no widget builds nothing, and neither does a special element as root.
  TestPackage other({{"s.xml", "<script>throw 1;</script>"}, {"u.xml", "<Unknown><Widget/></Unknown>"}});
  EXPECT_EQ(GetWidgetFactory()->LoadLayout(u"s.xml", &parent), nullptr);
  EXPECT_EQ(GetWidgetFactory()->LoadLayout(u"u.xml", &parent), nullptr);
}

TEST(WidgetFactory, RowsBelowAnElementAreFreedAndRowRootsGoToTheCaller) {
  ScopedFramework fw;
  ProbeTags tags;
  TestPackage pkg({{"list.xml", R"(<VLayout id="v"><ListItem id="r1"/><TreeViewItem id="r2"/><Widget id="w"/></VLayout>)"},
                   {"row.xml", R"(<ListItem id="row"><Widget id="cell"/></ListItem>)"}});
  ZuWidget parent(nullptr);
  ZuWidget* v = GetWidgetFactory()->LoadLayout(u"list.xml", &parent);
  ASSERT_NE(v, nullptr);
  // Both row builders return parentless widgets, which cannot stay below the layout. The count of
  // zero shows that they were destroyed and not just left out of the child list.
  EXPECT_EQ(ChildIds(v), std::vector<std::u16string>{u"w"});
  EXPECT_EQ(g_live_rows, 0);
  // A row as root belongs to the caller even though a parent was passed, hence the unique_ptr. The
  // parent still has one child, "v" from the load before, and the row keeps its own child "cell".
  std::unique_ptr<ZuWidget> row(GetWidgetFactory()->LoadLayout(u"row.xml", &parent));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->GetParent(), nullptr);
  EXPECT_EQ(parent.GetChildCount(), 1);
  EXPECT_EQ(ChildIds(row.get()), std::vector<std::u16string>{u"cell"});
  EXPECT_EQ(g_live_rows, 1);
  row.reset();
  EXPECT_EQ(g_live_rows, 0);
  // A frame whose layout is a row gives the row to nobody: it is freed, not leaked.
  TestPackage framed({{"f.xml", R"(<VLayout id="v"><Frame src="row.xml"/><Widget id="w"/></VLayout>)"},
                      {"row.xml", R"(<ListItem id="row"><Widget id="cell"/></ListItem>)"}});
  ZuWidget* f = GetWidgetFactory()->LoadLayout(u"f.xml", &parent);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ChildIds(f), std::vector<std::u16string>{u"w"});
  EXPECT_EQ(g_live_rows, 0);
}

TEST(WidgetFactory, LayerTagsBuildTheSameClassAndBoundWidgetsHearEvents) {
  ScopedFramework fw;
  ProbeTags tags;
  ZuWidget parent(nullptr);
  ZuWidget* l = GetWidgetFactory()->CreateWidget("Layer", &parent);
  ZuWidget* c = GetWidgetFactory()->CreateWidget("ContextLayer", &parent);
  EXPECT_NE(dynamic_cast<ZuGuiLayer*>(l), nullptr);
  EXPECT_NE(dynamic_cast<ZuGuiLayer*>(c), nullptr);
  // A window root is not a widget tag, so CreateWidget returns null for it; windows take the
  // separate path through a client's Create.
  EXPECT_EQ(GetWidgetFactory()->CreateWidget("Window", &parent), nullptr);
  int heard = 0;
  struct Counter {
    int* n;
    void On(ZuObject*, ZuGuiArgs*) { ++*n; }
  } counter{&heard};
  // The handler keeps a pointer to the counter, so the counter has to outlive the events. The
  // widget takes its own reference when it is bound, which is why the one from creation can be
  // released before the event fires.
  auto* h = MakeZuEventHandler<Counter>(&counter, &Counter::On);
  ZuWidget* w = GetWidgetFactory()->CreateWidgetBound("Widget", &parent, h);
  h->Release();
  ASSERT_NE(w, nullptr);
  ZuGuiArgs args;
  w->FireEvent(w, &args);
  EXPECT_EQ(heard, 1);
}

// ---- Layouts ----

TEST(WidgetFactory, PackageLayoutsAreReadOnceAndSkinFilesEachTime) {
  ProbeTags tags;
  {
    // In this mode layouts come from the package opened last, and LoadLayout keeps what it read
    // under the name: once.xml still gives "first" after a second package brings another file of
    // that name.
    ScopedFramework fw(true);
    TestPackage first({{"once.xml", R"(<Widget id="first"/>)"}});
    ZuWidget parent(nullptr);
    ASSERT_NE(GetWidgetFactory()->LoadLayout(u"once.xml", &parent), nullptr);
    TestPackage second({{"once.xml", R"(<Widget id="second"/>)"}});
    ZuWidget* again = GetWidgetFactory()->LoadLayout(u"once.xml", &parent);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetElementId(), u"first");
    // The separate-tree cache is its own: it reads the package now open.
    std::unique_ptr<ZuWidget> tree(GetWidgetFactory()->LoadLayoutDocument(u"once.xml", nullptr));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetElementId(), u"second");
  }
  {
    // In this mode files come from the skin folder and LoadLayout reads them anew, so "one"
    // becomes "two" once the file is rewritten. The two kinds of load are interleaved with the
    // writes to tell their caching apart.
    ScopedFramework fw(false);
    const std::string skin = GetSkinDirectory();
    ASSERT_EQ(std::system(("mkdir -p '" + skin + "'").c_str()), 0);
    // The process id in the name keeps two test runs at the same time from writing each other's
    // file.
    const std::string name = "factory_skin_" + std::to_string(getpid()) + ".xml";
    // Widening char by char is right just because the name is plain ASCII.
    const std::u16string wname(name.begin(), name.end());
    WriteAll(skin + name, Bytes(R"(<Widget id="one"/>)"));
    ZuWidget parent(nullptr);
    ZuWidget* a = GetWidgetFactory()->LoadLayout(wname, &parent);
    std::unique_ptr<ZuWidget> ta(GetWidgetFactory()->LoadLayoutDocument(wname, nullptr));
    WriteAll(skin + name, Bytes(R"(<Widget id="two"/>)"));
    ZuWidget* b = GetWidgetFactory()->LoadLayout(wname, &parent);
    std::unique_ptr<ZuWidget> tb(GetWidgetFactory()->LoadLayoutDocument(wname, nullptr));
    // The file goes before the assertion, because a failed ASSERT leaves the function and would
    // leave the file behind in the skin folder.
    std::remove((skin + name).c_str());
    ASSERT_TRUE(a && b && ta && tb);
    EXPECT_EQ(a->GetElementId(), u"one");
    EXPECT_EQ(b->GetElementId(), u"two");
    EXPECT_EQ(tb->GetElementId(), u"one");  // separate trees are cached in this mode too
    // Names that leave the folder read nothing.
    EXPECT_EQ(GetWidgetFactory()->LoadLayout(u"../" + wname, &parent), nullptr);
    EXPECT_EQ(GetWidgetFactory()->LoadLayout(u"/etc/passwd", &parent), nullptr);
  }
}

TEST(WidgetFactory, SeparateTreesReportEveryEventToTheirRootAndRunNoScripts) {
  ScopedFramework fw;
  ProbeTags tags;
  TestPackage pkg({{"tree.xml", R"(<Widget id="root">
      <Widget id="row"><Button id="deep" bounds="0,0,10,10"/></Widget>
      <script>throw new Error('never');</script>
      <Frame src="other.xml"/>
    </Widget>)"},
                   {"other.xml", R"(<Widget id="framed"/>)"}});
  // The handle names no real window. It is passed through and compared, which is enough to show
  // that widgets two levels down get the owner of the tree.
  HWND owner = reinterpret_cast<HWND>(0x1234);
  std::unique_ptr<ZuWidget> root(GetWidgetFactory()->LoadLayoutDocument(u"tree.xml", owner));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetParent(), nullptr);
  EXPECT_EQ(root->GetHwnd(), owner);
  EXPECT_EQ(root->FindElement(u"deep")->GetHwnd(), owner);
  // A Frame element adds nothing to a separate tree, even though other.xml exists in the package.
  EXPECT_EQ(root->FindElement(u"framed"), nullptr);
  std::vector<std::string> heard;
  struct Listener {
    std::vector<std::string>* out;
    void On(ZuObject*, ZuGuiArgs* a) { out->push_back(a->GetChildString("ElementId") + ":" + a->GetChildString("EventName")); }
  } listener{&heard};
  auto* h = MakeZuEventHandler<Listener>(&listener, &Listener::On);
  // The test does not call BindAllEvent; a handler on the root hears the button two levels below,
  // so the factory has already bound the tree to its root. The expected vector has one entry, so
  // the click must arrive exactly once.
  root->BindEvent(u"AllEvent", h);
  h->Release();
  // The cast depends on ProbeTags tying "Button" to NewTestButton; another builder for that tag
  // would make it invalid.
  static_cast<TestButton*>(root->FindElement(u"deep"))->Click();
  EXPECT_EQ(heard, std::vector<std::string>{"deep:BtnClicked"});
}

TEST(WidgetFactory, FramesIncludeLayoutsNowOrAtTheFirstLayoutOfADelayedTab) {
  ScopedFramework fw;
  ProbeTags tags;
  TestPackage pkg({{"host.xml", R"(<Widget id="host">
      <VLayout id="v"><Widget id="before"/><Frame src="page.xml" id="ignored"/><Widget id="after"/></VLayout>
      <TabLayout id="tabs" delay_load="true"><Frame src="page.xml"/><Frame/></TabLayout>
      <Frame src="missing.xml"/>
      <Frame src="host.xml"/>
    </Widget>)"},
                   {"page.xml", R"(<Widget id="page" load_data="true"><Widget id="inner"/></Widget>)"}});
  ZuWidget parent(nullptr);
  ZuWidget* host = GetWidgetFactory()->LoadLayout(u"host.xml", &parent);
  ASSERT_NE(host, nullptr);
  // Two of the four children remain. A missing file adds nothing, and neither does host.xml
  // including itself, which would otherwise go on without end.
  EXPECT_EQ(ChildIds(host), (std::vector<std::u16string>{u"v", u"tabs"}));
  // An included layout takes the place of its Frame element, between "before" and "after". No
  // widget is made for the Frame itself, so its own id is lost.
  EXPECT_EQ(ChildIds(host->FindElement(u"v")), (std::vector<std::u16string>{u"before", u"page", u"after"}));
  ZuWidget* tabs = host->FindElement(u"tabs");
  // Under the delaying tab the Frame does become a widget, which remembers the file name until it
  // is laid out. The second Frame, without a src, builds nothing, so the count is one and not two.
  ASSERT_EQ(tabs->GetChildCount(), 1);
  auto* frame = dynamic_cast<ZuGuiFrame*>(tabs->GetChild(0));
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->IsLayoutPending());
  EXPECT_EQ(frame->GetPendingLayout(), u"page.xml");
  EXPECT_EQ(frame->GetChildCount(), 0);
  // The first layout builds the page as a separate tree; the second does not build it again.
  std::vector<std::string> frame_events;
  struct Listener {
    std::vector<std::string>* out;
    void On(ZuObject*, ZuGuiArgs* a) { out->push_back(a->GetChildString("EventName") + ":" + a->GetChildString("FrameId")); }
  } listener{&frame_events};
  auto* h = MakeZuEventHandler<Listener>(&listener, &Listener::On);
  // The handler is bound before the first SetPos, because that call builds the page and fires its
  // event at once.
  frame->BindEvent(u"AllEvent", h);
  h->Release();
  // The first call builds the page at width 200; the second finds it built and just passes on the
  // new bounds, so there is still one child, now 300 wide.
  frame->SetPos(ZuRect(0, 0, 200, 100));
  frame->SetPos(ZuRect(0, 0, 300, 100));
  ASSERT_EQ(frame->GetChildCount(), 1);
  EXPECT_EQ(frame->GetContent(), frame->GetChild(0));
  EXPECT_EQ(frame->GetChild(0)->GetElementId(), u"page");
  EXPECT_EQ(frame->GetChild(0)->GetBounds(), ZuRect(0, 0, 300, 100));
  EXPECT_FALSE(frame->IsLayoutPending());
  // The content's "FrameNeedData" went to the frame's handlers through the relay.
  EXPECT_EQ(frame_events, std::vector<std::string>{"FrameNeedData:page"});
}

namespace {

// Layouts "<prefix>0.xml" .. "<prefix><count-1>.xml", each a widget that includes the next one
// `fan_out` times (the last includes nothing).
std::vector<std::pair<std::string, std::string>> IncludeChain(const std::string& prefix, int count, int fan_out) {
  std::vector<std::pair<std::string, std::string>> docs;
  for (int i = 0; i < count; ++i) {
    std::string doc = "<Widget id=\"" + prefix + std::to_string(i) + "\">";
    // The test on i + 1 < count leaves the last layout without an include, so that no name points
    // past the end. With ("ok", 16, 1), "ok14" includes "ok15" and "ok15" includes nothing, which
    // gives sixteen nested levels.
    for (int k = 0; i + 1 < count && k < fan_out; ++k) doc += "<Frame src=\"" + prefix + std::to_string(i + 1) + ".xml\"/>";
    docs.emplace_back(prefix + std::to_string(i) + ".xml", doc + "</Widget>");
  }
  return docs;
}

// The widget passed in counts as well, so a widget without children gives 1.
int CountTree(ZuWidget* w) {
  int n = 1;
  for (ZuWidget* c : w->GetChildren()) n += CountTree(c);
  return n;
}

}  // namespace

TEST(WidgetFactory, IncludesThatFanOutOrNestTooDeepFailTheWholeDocumentLikeAMalformedOne) {
  ScopedFramework fw;
  // Thirteen layouts each including the next four times would make 4^12 widgets; four levels of
  // four make 341. Sixteen nested layouts load; a seventeenth level is too deep.
  auto docs = IncludeChain("fan", 13, 4);
  for (auto& d : IncludeChain("small", 5, 4)) docs.push_back(d);
  for (auto& d : IncludeChain("deep", 17, 1)) docs.push_back(d);
  for (auto& d : IncludeChain("ok", 16, 1)) docs.push_back(d);
  docs.emplace_back("Main.xml", R"(<Window Size="100,100" id="root"><Frame src="fan0.xml"/></Window>)");
  TestPackage pkg(docs);
  ZuWidget parent(nullptr);
  EXPECT_EQ(GetWidgetFactory()->LoadLayout(u"fan0.xml", &parent), nullptr);
  EXPECT_EQ(parent.GetChildCount(), 0) << "nothing of the failed document stays";
  // The chain runs from deep0.xml to deep16.xml with one include per level. It has just seventeen
  // widgets, so the depth makes it fail and not the size.
  EXPECT_EQ(GetWidgetFactory()->LoadLayout(u"deep0.xml", &parent), nullptr);
  EXPECT_EQ(parent.GetChildCount(), 0);
  // A document within the bounds loads whole after one that failed.
  ZuWidget* small = GetWidgetFactory()->LoadLayout(u"small0.xml", &parent);
  ASSERT_NE(small, nullptr);
  // The sum is 341. It also shows that the failed loads before left no count behind that would
  // shorten this one.
  EXPECT_EQ(CountTree(small), 1 + 4 + 16 + 64 + 256);
  ZuWidget* ok = GetWidgetFactory()->LoadLayout(u"ok0.xml", &parent);
  ASSERT_NE(ok, nullptr);
  EXPECT_NE(ok->FindElement(u"ok15"), nullptr);
  // Just the two layouts that loaded, "small0" and "ok0", are children of the parent.
  EXPECT_EQ(parent.GetChildCount(), 2);
  // A separate tree is bound the same way: one of four levels loads.
  std::unique_ptr<ZuWidget> tree(GetWidgetFactory()->LoadLayoutDocument(u"small0.xml", nullptr));
  EXPECT_NE(tree, nullptr);

  // A window whose layout fans out fails as a missing or malformed document does.
  velm::ScopedDebugOutputCapture capture;
  RecordingClient client;
  client.Create(nullptr);
  // The client is told once even when there is no window, so it has to check the handle for null
  // before using it.
  EXPECT_EQ(client.created, 1);
  EXPECT_EQ(client.hwnd, nullptr);
  EXPECT_EQ(client.window, nullptr);
  EXPECT_NE(capture.Text().find(u"窗口创建失败"), std::u16string::npos);
}

TEST(WidgetFactory, ADocumentOfMoreThanAHundredThousandWidgetsFailsASeparateTreeToo) {
  ScopedFramework fw;
  std::string big = "<Widget id=\"big\">";
  // The root counts too: 100000 children make 100001 widgets, one above the limit, while the 99999
  // below make exactly 100000 and load.
  for (int i = 0; i < 100000; ++i) big += "<Widget/>";
  big += "</Widget>";
  std::string fits = "<Widget id=\"fits\">";
  for (int i = 0; i < 99999; ++i) fits += "<Widget/>";
  fits += "</Widget>";
  TestPackage pkg({{"big.xml", big}, {"fits.xml", fits}});
  EXPECT_EQ(GetWidgetFactory()->LoadLayoutDocument(u"big.xml", nullptr), nullptr);
  std::unique_ptr<ZuWidget> tree(GetWidgetFactory()->LoadLayoutDocument(u"fits.xml", nullptr));
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->GetChildCount(), 99999);
  ZuWidget parent(nullptr);
  // LoadLayout has the same limit, and a document that exceeds it leaves no partly built widgets
  // under the parent.
  EXPECT_EQ(GetWidgetFactory()->LoadLayout(u"big.xml", &parent), nullptr);
  EXPECT_EQ(parent.GetChildCount(), 0);
}

// ---- Windows ----

namespace {

// One row holds a root element's attributes and what the window must show for them. The
// default_shadow column is compared just for rows with a shadow, so elsewhere its value has no
// effect.
struct WindowCase {
  const char* attributes;
  int width, height;
  bool modal, resizable, shadow, default_shadow;
  const char16_t* title;
  const char16_t* id;
  ZuRect corners;
};

}  // namespace

TEST(WidgetFactory, ReadsTheWindowRecordFromTheRootAttributes) {
  // Size takes a comma or an "x" between its numbers; "320" alone gives a height of 0 and an empty
  // text gives 0 by 0. Flags are matched by case, so modal="True" stays false. The type "custom"
  // turns the default shadow off, while "none" leaves it on. Missing corner numbers become 0, so
  // "5,6" gives 5,6,0,0. Without a Title the window is called "Widget".
  const WindowCase cases[] = {
      {R"(Size="800,600")", 800, 600, false, false, false, true, u"Widget", u"", ZuRect()},
      {R"(Size="300x200" Title="标题" id="w" modal="true" resizeable="true")", 300, 200, true, true, false, true,
       u"标题", u"w", ZuRect()},
      {R"(Size="320" modal="True" shadow="true" shadow_type="none")", 320, 0, false, false, true, true, u"Widget", u"",
       ZuRect()},
      {R"(Size="400,300" shadow="true" shadow_type="custom" draw_bk_corner="1,2,3,4")", 400, 300, false, false, true,
       false, u"Widget", u"", ZuRect(1, 2, 3, 4)},
      {R"(Size="" draw_bk_corner="5,6")", 0, 0, false, false, false, true, u"Widget", u"", ZuRect(5, 6, 0, 0)},
  };
  for (const WindowCase& c : cases) {
    // Each case gets its own framework and package because all cases use the name Main.xml, and a
    // layout name can be cached after its first read.
    ScopedFramework fw;
    const std::string layout = std::string("<Window ") + c.attributes + "/>";
    TestPackage pkg({{"Main.xml", layout}});
    RecordingClient client;
    client.Create(nullptr);
    ASSERT_EQ(client.created, 1) << c.attributes;
    auto* window = dynamic_cast<ZuWidgetWindowImpl*>(client.window);
    ASSERT_NE(window, nullptr);
    auto* native = dynamic_cast<NativeWidget*>(window->root());
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->GetLayoutSize(), ZuRect(0, 0, c.width, c.height)) << c.attributes;
    EXPECT_EQ(native->GetBkCorners(), c.corners) << c.attributes;
    EXPECT_EQ(native->IsResizable(), c.resizable) << c.attributes;
    EXPECT_EQ(native->HasShadow(), c.shadow) << c.attributes;
    if (c.shadow) {
      EXPECT_EQ(native->IsDefaultShadowType(), c.default_shadow) << c.attributes;
    }
    EXPECT_EQ(native->GetElementId(), c.id) << c.attributes;
    // The buffer is zeroed, so it is a valid empty string even if the call writes nothing. The 64
    // includes the terminator.
    WCHAR title[64] = {};
    GetWindowTextW(client.hwnd, title, 64);
    EXPECT_EQ(std::u16string(title), c.title) << c.attributes;
    const LONG ex = GetWindowLongW(client.hwnd, GWL_EXSTYLE);
    // Modal swaps one extended style for the other: a modal window is topmost without the app
    // window style, and a normal one is the reverse.
    EXPECT_EQ((ex & WS_EX_TOPMOST) != 0, c.modal) << c.attributes;
    EXPECT_EQ((ex & WS_EX_APPWINDOW) != 0, !c.modal) << c.attributes;
    DestroyWindow(client.hwnd);
  }
}

TEST(WidgetFactory, WindowFailuresAreReportedOnceAsAMissingDocument) {
  const struct {
    const char* name;
    const char* layout;
  } cases[] = {{"missing", nullptr}, {"empty", ""}, {"not xml", "<Window"}, {"other root", "<Widget/>"},
               {"lower case", "<window Size='10,10'/>"}};
  for (const auto& c : cases) {
    ScopedFramework fw;
    ProbeTags tags;
    std::unique_ptr<TestPackage> pkg;
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // A null layout means that the package lacks Main.xml. It still holds Other.xml, so it is a
    // valid package with the wrong name in it, and a good window root under another name does not
    // help.
    pkg = std::make_unique<TestPackage>(c.layout ? Entries{{"Main.xml", c.layout}} : Entries{{"Other.xml", "<Window/>"}});
    // The capture is new for each case, so a message left from an earlier case cannot satisfy this
    // one.
    velm::ScopedDebugOutputCapture capture;
    RecordingClient client;
    client.Create(nullptr);
    EXPECT_EQ(client.created, 1) << c.name;
    EXPECT_EQ(client.hwnd, nullptr) << c.name;
    EXPECT_EQ(client.window, nullptr) << c.name;
    const std::u16string text = capture.Text();
    const std::u16string want = u">ZuGui:------ 窗口创建失败, 找不到xml文档。\r\n";
    // The first and last match are at the same place when the message occurs once, but also when
    // it does not occur at all, as both are npos then. The next check rules out that second case.
    EXPECT_EQ(text.find(want), text.rfind(want)) << c.name;
    EXPECT_NE(text.find(want), std::u16string::npos) << c.name;
    // No probe was built, so a wrong root is refused before its contents are turned into widgets.
    EXPECT_TRUE(g_log.empty()) << c.name;
  }
}

TEST(WidgetFactory, BuildsScriptsLaysOutAttachesTellsShowsThenRunsOnload) {
  ScopedFramework fw;
  ProbeTags tags;
  TestPackage pkg({{"Main.xml", R"(<Window Size="240,160" id="root">
      <Widget id="a"/>
      <script>window.excCmd('', 'a', 'ClientSaveArgs', {key: 'step', Value: 'script'});
              window.excCmd('', 'b', 'ClientSaveArgs', {key: 'step', Value: 'script'});
              window.onload = function () { window.excCmd('', 'a', 'ClientSaveArgs', {key: 'onload', Value: 'yes'}); };</script>
      <Widget id="b"/>
    </Window>)"}});
  RecordingClient client;
  std::vector<std::string> seen;
  // The callback runs inside Create, between layout and showing, and records what is true at that
  // moment. It captures locals by reference, which is fine as Create returns before they go.
  client.on_created = [&](HWND hwnd, ZuWidgetWindow* window) {
    auto* native = dynamic_cast<NativeWidget*>(dynamic_cast<ZuWidgetWindowImpl*>(window)->root());
    ZuWidget* a = native->FindElement(u"a");
    // The width of 240 comes from Size="240,160": the child already fills the window, so a client
    // may read bounds here.
    seen.push_back("laid out " + std::to_string(a->GetBounds().Width()));
    seen.push_back(native->GetOwnerFrame() == &client ? "attached" : "detached");
    seen.push_back(IsWindowVisible(hwnd) ? "shown" : "hidden");
    seen.push_back(a->GetGuiArg("onload").empty() ? "no onload yet" : "onload");
  };
  client.Create(nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"laid out 240", "attached", "hidden", "no onload yet"}));
  auto* native = dynamic_cast<NativeWidget*>(dynamic_cast<ZuWidgetWindowImpl*>(client.window)->root());
  // The script saw "a", built before it, and not "b".
  ZuGuiArgs got_a, got_b;
  got_a.SetChildString("key", "step");
  got_b.SetChildString("key", "step");
  // The command looks up "key" and puts what it finds into the same bag as a child of that name. A
  // null child therefore means that nothing was saved, which is how "b", built after the script,
  // shows that the script could not reach it.
  native->FindElement(u"a")->ExecCommand(u"ClientGetArgs", &got_a);
  native->FindElement(u"b")->ExecCommand(u"ClientGetArgs", &got_b);
  ASSERT_NE(got_a.GetChild("step"), nullptr);
  EXPECT_EQ(got_a.GetChild("step")->GetChildString("Value"), "script");
  EXPECT_EQ(got_b.GetChild("step"), nullptr);
  EXPECT_TRUE(IsWindowVisible(client.hwnd));
  ZuGuiArgs onload;
  onload.SetChildString("key", "onload");
  native->FindElement(u"a")->ExecCommand(u"ClientGetArgs", &onload);
  // By the time Create returns onload has run, though the callback did not see it yet.
  ASSERT_NE(onload.GetChild("onload"), nullptr);
  DestroyWindow(client.hwnd);
}

TEST(WidgetFactory, AClientThatClosesTheWindowInOnCreatedSkipsShowAndOnload) {
  ScopedFramework fw;
  ProbeTags tags;
  // Output is captured before the window is made, so an error printed by a script during Create
  // would be seen. The script joins its message from 'onload' and 'Ran', so the searched word can
  // appear just if the function ran, not because the source text was printed.
  testing::internal::CaptureStdout();
  TestPackage pkg({{"Main.xml", R"(<Window Size="100,100"><script>
      window.onload = function () { throw new Error('onload' + 'Ran'); };</script></Window>)"}});
  RecordingClient client;
  // The window is destroyed while Create is still at work, so the steps after the callback must
  // not assume that the handle is still good. The client keeps the old handle value, which
  // IsWindow then rejects.
  client.on_created = [](HWND hwnd, ZuWidgetWindow*) { DestroyWindow(hwnd); };
  client.Create(nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(client.created, 1);
  EXPECT_FALSE(IsWindow(client.hwnd));
  EXPECT_EQ(out.find("onloadRan"), std::string::npos) << out;
}

TEST(WidgetFactory, ALayoutScriptThatRunsAwayIsStoppedOnceAndTheWindowAppearsWithTheRest) {
  // Four levels of a layout that includes the next twice, each copy with the runaway script: one
  // stop ends the window's scripts, so the window does not wait for fifteen of them.
  std::vector<std::pair<std::string, std::string>> copies;
  // Each level but the last includes the next one twice, which gives 1 + 2 + 4 + 8 = 15 widgets,
  // each with its own endless loop. At the limit of 2 s per script, the window would take half a
  // minute without a stop for the whole window.
  for (int i = 0; i < 4; ++i) {
    std::string doc = "<Widget id=\"copy" + std::to_string(i) + "\"><script>for (;;) {}</script>";
    for (int k = 0; i < 3 && k < 2; ++k) doc += "<Frame src=\"copy" + std::to_string(i + 1) + ".xml\"/>";
    copies.emplace_back("copy" + std::to_string(i) + ".xml", doc + "</Widget>");
  }
  const struct {
    const char* what;
    std::string body;
  } cases[] = {{"inline", "<script>for (;;) {}</script>"},
               {"in onload", "<script>window.onload = function () { for (;;) {} }; void 0;</script>"},
               {"in every included copy", "<Frame src=\"copy0.xml\"/>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedFramework fw;
    ProbeTags tags;
    auto docs = copies;
    docs.emplace_back("Main.xml", R"(<Window Size="100,100" id="root"><Widget id="before"/>)" + c.body +
                                      R"(<Widget id="after"/></Window>)");
    TestPackage pkg(docs);
    testing::internal::CaptureStdout();
    RecordingClient client;
    client.Create(nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    // The whole output is compared, so a second stop message, from another copy or a later script,
    // would fail the test.
    EXPECT_EQ(out, "(ZuGuiShell): the script ran longer than 2 s and was stopped; the window runs no more scripts\n");
    ASSERT_NE(client.hwnd, nullptr);
    EXPECT_TRUE(IsWindowVisible(client.hwnd));
    // "after" stands behind the script in the document, so stopping the script does not stop the
    // building of widgets.
    EXPECT_NE(RootOf(client.window)->FindElement(u"after"), nullptr);
    DestroyWindow(client.hwnd);
  }
}

// ---- Resource elements ----

TEST(WidgetFactory, ScriptsPreferInlineTextAndStyleElementsOnlyReadTheirSource) {
  ScopedFramework fw;
  ProbeTags tags;
  TestPackage pkg({{"Main.xml", R"(<Window Size="100,100">
      <Widget id="a"/>
      <script src="a.js">window.excCmd('', 'a', 'ClientSaveArgs', {key: 'inline', Value: '1'});</script>
      <script src="b.js"/>
      <script src="missing.js"/>
      <colormap src="colors.txt"/>
      <stylesheet src="style.css">ignored because of this text</stylesheet>
      <stylesheet src="style2.css"/>
    </Window>)"},
                   {"a.js", "window.excCmd('', 'a', 'ClientSaveArgs', {key: 'a_js', Value: '1'});"},
                   {"b.js", "window.excCmd('', 'a', 'ClientSaveArgs', {key: 'b_js', Value: '1'});"},
                   {"colors.txt", "#factory_test_red{:'255,255,0,0'}"},
                   {"style.css", "#factory_test_one{normal:{bkcolor:'255,1,2,3';};};"},
                   {"style2.css", "#factory_test_two{normal:{bkcolor:'255,1,2,3';};};"}});
  RecordingClient client;
  client.Create(nullptr);
  ASSERT_NE(client.window, nullptr);
  ZuWidget* a = dynamic_cast<ZuWidgetWindowImpl*>(client.window)->root()->FindElement(u"a");
  // Inline text wins over src, so a.js is not run although its element names it; b.js runs because
  // its element is empty. The missing file between them does no harm to what follows.
  for (const auto& [key, present] : std::map<std::string, bool>{{"inline", true}, {"a_js", false}, {"b_js", true}}) {
    ZuGuiArgs q;
    q.SetChildString("key", key);
    a->ExecCommand(u"ClientGetArgs", &q);
    EXPECT_EQ(q.GetChild(key) != nullptr, present) << key;
  }
  // A style element with text of its own is skipped as a whole: neither the text nor style.css is
  // read. The second element is empty, so its source is loaded. Sheet and color map are reached
  // through global accessors, so the names carry a test prefix to stay apart from others.
  EXPECT_EQ(GetStyleSheet()->FindClass(u"factory_test_one"), nullptr);
  EXPECT_NE(GetStyleSheet()->FindClass(u"factory_test_two"), nullptr);
  EXPECT_NE(GetColorMap()->Find("factory_test_red"), 0xFFFFFFFFu);
  DestroyWindow(client.hwnd);
}

TEST(WidgetFactory, JsonDataReachesTheRegistryAndParseErrorsAreReported) {
  ScopedFramework fw;
  ProbeTags tags;
  TestPackage pkg({{"Main.xml", R"(<Window Size="100,100">
      <jsondata src="map.json"/>
      <jsondata src="bad.json"/>
      <jsondata src="inline.json">{"inline": []}</jsondata>
    </Window>)"},
                   {"map.json", R"(// comments are allowed
                      {"zzz": [{"x": {}}], "datamap": [{"entry": {"data_key": "k", "rule": {"src": "target"}}}]})"},
                   {"bad.json", "{\"a\": [}"},
                   {"inline.json", "{\"inline\": [{\"e\": {}}]}"}});
  velm::ScopedDebugOutputCapture capture;
  RecordingClient client;
  client.Create(nullptr);
  // The malformed file is reported but does not stop the rest: the window is made and the entry
  // from map.json is there.
  EXPECT_NE(capture.Text().find(u">ZuGui:------ 解析json文档时发生错误\r\n"), std::u16string::npos);
  RemoteDocumentRegistry* registry = GetRemoteDocumentRegistry();
  // Entries under "datamap" are found by their own name, with nested objects as child bags. The
  // key "zzz" before it in the file is passed over and does not hinder the reading of "datamap".
  ZuGuiArgs* entry = registry->GetDataMapEntry("entry");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetChildString("data_key"), "k");
  EXPECT_EQ(entry->GetChild("rule")->GetChildString("src"), "target");
  EXPECT_EQ(registry->GetJsonData("zzz"), nullptr);
  // This element has both text and a src, and neither reaches the registry: inline text is not
  // used as data, and it keeps the file from being read.
  EXPECT_EQ(registry->GetJsonData("inline"), nullptr);
  DestroyWindow(client.hwnd);
}

TEST(WidgetFactory, LayoutScriptsRunEachTimeTheLayoutIsBuiltUnderAWindow) {
  ScopedFramework fw;
  ProbeTags tags;
  TestPackage pkg({{"Main.xml", R"(<Window Size="100,100"><Widget id="host"/></Window>)"},
                   {"part.xml", R"(<Widget id="part"><script>window.excCmd('', 'host', 'WriteListArgs', {key: 'runs'});</script></Widget>)"}});
  RecordingClient client;
  client.Create(nullptr);
  ZuWidget* host = dynamic_cast<ZuWidgetWindowImpl*>(client.window)->root()->FindElement(u"host");
  // A run adds one entry to the list "runs" on the host, so the list size counts the runs. Two
  // loads of the same name give "2", so a cached layout still runs its script when it is built
  // again.
  GetWidgetFactory()->LoadLayout(u"part.xml", host);
  GetWidgetFactory()->LoadLayout(u"part.xml", host);
  // A parentless tree has no window: its script does not run.
  ZuWidget loose(nullptr);
  // If this load ran its script too, the size below would be "3".
  GetWidgetFactory()->LoadLayout(u"part.xml", &loose);
  ZuGuiArgs q;
  q.SetChildString("key", "runs");
  host->ExecCommand(u"GetListArgsSize", &q);
  EXPECT_EQ(q.GetChildString("size"), "2");
  DestroyWindow(client.hwnd);
}

// ---- The resource reader ----

TEST(WidgetFactory, ReadsNamedResourcesWhole) {
  {
    ScopedFramework fw(true);
    // The length 6 is given because the text holds zero bytes, and a plain literal would end at
    // the first one, after three bytes. The literal is split after \xFE since a hex escape takes
    // in every hex digit that follows, and "a" is one.
    TestPackage pkg({{"world/worldname.js", std::string("\xFF\xFE" "a\0b\0", 6)}});
    // The size starts at 99 so that a 0 after the failed read proves that the reader wrote it.
    size_t n = 99;
    std::unique_ptr<uint8_t[]> data(GetWidgetFactory()->ReadLayoutDocument(u"world/worldname.js", &n));
    ASSERT_NE(data, nullptr);
    // The bytes come back unchanged, with the UTF-16 byte order mark still in front, so decoding
    // is left to the caller.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.get()), n), std::string("\xFF\xFE" "a\0b\0", 6));
    EXPECT_EQ(GetWidgetFactory()->ReadLayoutDocument(u"world/missing.js", &n), nullptr);
    EXPECT_EQ(n, 0u);
    // The world data reads through the factory.
    std::unique_ptr<uint8_t[]> again(ReadResourceDocument(u"world\\worldname.js", &n));
    EXPECT_NE(again, nullptr);
  }
  {
    ScopedFramework fw(false);
    size_t n = 99;
    // In folder mode a name that climbs out with "..", or starts at the root, gives null and a
    // size of 0, just as a missing resource does.
    EXPECT_EQ(GetWidgetFactory()->ReadLayoutDocument(u"../../../../etc/hostname", &n), nullptr);
    EXPECT_EQ(GetWidgetFactory()->ReadLayoutDocument(u"/etc/hostname", &n), nullptr);
    EXPECT_EQ(n, 0u);
  }
}
