// Data binding: the document registry (requests, deliveries, list updates, commits, the observer)
// with the widget commands that drive it, and the JSON data of layouts as argument trees.
#include <gtest/gtest.h>

#include "gui/core/zu_document_registry.h"
#include "gui/core/zu_layout_json.h"
#include "test_support/test_util.h"
#include "window_fixture.h"

using namespace factory_test;

namespace {

// Binds what it is given and records it.
class Target : public ZuWidget {
 public:
  Target(ZuWidget* parent, const char16_t* id) : ZuWidget(parent) { SetElementId(id); }
  // A node whose name is "Dream" and whose data_source is "title", bound under the key "title", is
  // recorded as "title=Dream|title". Null arguments leave nothing after the equals sign.
  void BindDocument(const std::string& key, ZuGuiArgs* args) override {
    ZuWidget::BindDocument(key, args);
    bound.push_back(key + "=" + (args ? args->GetChildString("name") + "|" + args->GetChildString("data_source") : ""));
  }
  // Goes into the same list as the bindings, so a test can check the order of clears and binds.
  void ClearListData(const std::string& key, ZuGuiArgs*) override { bound.push_back("clear " + key); }
  std::vector<std::string> bound;
};

// The application: the root's document events.
struct App {
  std::vector<std::string> events;
  std::string accept;
  void On(ZuObject*, ZuGuiArgs* a) {
    events.push_back(a->GetChildString("EventName") + ":" + a->GetChildString("remote_doc"));
    // The answer travels back in the sender's own argument bag. With accept empty the bag stays as
    // it came, which lets a test tell "no answer" from an answer.
    if (!accept.empty()) a->SetChildString("succeed", accept);
  }
};

// A tree: root > shelf (the bound container) > title and count (targets).
struct Tree {
  // Declared first, so the UI loop and at-exit manager exist before the widgets and are destroyed
  // after them.
  ScopedFramework fw;
  ZuWidget root{nullptr};
  ZuWidget* shelf;
  Target* title;
  Target* count;
  App app;
  std::vector<std::string> done;  // the shelf's "LoadDocumentDone"
  struct DoneListener {
    std::vector<std::string>* out;
    void On(ZuObject*, ZuGuiArgs* a) { out->push_back(a->GetChildString("EventName") + ":" + a->GetChildString("ElementId")); }
  } done_listener{&done};
  Tree() {
    shelf = new ZuWidget(&root);
    shelf->SetAttribute("id", "shelf");
    // Marks a load as pending but sends no request; that waits for LoadRemoteDocument.
    shelf->SetAttribute("remote_doc", "books");
    shelf->SetAttribute("data_load_rule", "shelf_rule");
    title = new Target(shelf, u"title");
    count = new Target(shelf, u"count");
    auto* h = MakeZuEventHandler(&app, &App::On);
    root.BindEvent(u"DocumentEvent", h);
    // The binding keeps its own reference, so the one from creation can be dropped here.
    h->Release();
    auto* d = MakeZuEventHandler(&done_listener, &DoneListener::On);
    shelf->BindEvent(u"AllEvent", d);
    d->Release();
    // The data map: the shelf hands "info/title" to "title" and "info/count" to "count".
    ZuGuiArgs* map = nullptr;
    // In a rule the left side names the data node under data_key and the right side the id of the
    // element that receives it.
    const std::string json =
        R"({"datamap": [{"shelf_rule": {"data_key": "info", "rule": {"title": "title", "count": "count"}}}]})";
    EXPECT_TRUE(ParseLayoutJson(json.data(), json.size(), &map));
    // The root of the parsed tree carries the name "datamap", which becomes the key. Tests that
    // later store another map under that name replace these rules.
    GetRemoteDocumentRegistry()->SetJsonData(map->GetString(), map);
  }
  // Builds books > info > title and count, with the values in each node's "name" child. The caller
  // owns the returned tree.
  static ZuGuiArgs* Delivery(const char* title) {
    auto* doc = new ZuGuiArgs();
    doc->SetChildString("document", "books");
    auto* info = new ZuGuiArgs(std::string("info"));
    auto* t = new ZuGuiArgs(std::string("title"));
    t->SetChildString("name", title);
    info->SetChild("title", t);
    auto* c = new ZuGuiArgs(std::string("count"));
    c->SetChildString("name", "3");
    info->SetChild("count", c);
    doc->SetChild("info", info);
    return doc;
  }
  void Deliver(const char* t) {
    // The tree is freed when this call ends, so the registry has to work from its own copy.
    std::unique_ptr<ZuGuiArgs> doc(Delivery(t));
    root.ExecCommand(u"LoadRemoteDoc", doc.get());
  }
};

}  // namespace

TEST(DocumentRegistry, ARequestedDocumentIsPushedToItsSubscribersOnDelivery) {
  Tree t;
  EXPECT_TRUE(t.shelf->HasPendingRemoteDoc());
  // No document is stored yet, so the load subscribes the shelf by its id, raises the request and
  // makes the tree's root the observer, although the test never set one.
  t.shelf->LoadRemoteDocument();
  EXPECT_FALSE(t.shelf->HasPendingRemoteDoc());
  EXPECT_EQ(t.app.events, std::vector<std::string>{"RequestRemoteDoc:books"});
  EXPECT_EQ(GetRemoteDocumentRegistry()->GetObserver(), &t.root);
  EXPECT_EQ(GetRemoteDocumentRegistry()->GetSubscribers("books"), std::vector<std::string>{"shelf"});
  t.Deliver("Dream");
  EXPECT_EQ(t.title->bound, std::vector<std::string>{"title=Dream|title"});
  EXPECT_EQ(t.count->bound, std::vector<std::string>{"count=3|count"});
  EXPECT_EQ(t.done, std::vector<std::string>{"LoadDocumentDone:shelf"});
  // The binding marks are written into the stored document itself.
  ZuGuiArgs* stored = GetRemoteDocumentRegistry()->FindDocument("books");
  ASSERT_NE(stored, nullptr);
  ZuGuiArgs* node = stored->GetChild("info")->GetChild("title");
  EXPECT_EQ(node->GetChildString("bind_document"), "true");
  EXPECT_EQ(node->GetChildString("document"), "books");
  EXPECT_EQ(node->GetChildString("data_key"), "info");
  EXPECT_EQ(node->GetChildString("data_source"), "title");
  // A second delivery replaces the copy and pushes again.
  t.Deliver("Journey");
  EXPECT_EQ(t.title->bound.back(), "title=Journey|title");
  EXPECT_EQ(t.done.size(), 2u);
}

TEST(DocumentRegistry, RequestsTwiceSubscribeOnceAndWidgetsWithoutIdNeverLoad) {
  Tree t;
  RemoteDocumentRegistry* r = GetRemoteDocumentRegistry();
  // The registry is called directly below, with no widget load to install an observer, so the test
  // sets one for the requests to reach App.
  r->SetObserver(&t.root);
  r->RequestRemoteDocument("books", "shelf");
  r->RequestRemoteDocument("books", "shelf");
  // Every request raises its event, while the subscriber list holds an id once.
  EXPECT_EQ(t.app.events.size(), 2u);
  EXPECT_EQ(r->GetSubscribers("books"), std::vector<std::string>{"shelf"});
  ZuWidget anonymous(&t.root);
  anonymous.SetAttribute("remote_doc", "books");
  ASSERT_TRUE(anonymous.HasPendingRemoteDoc());
  // The pending mark is used up even though no request goes out, because a subscription needs an
  // element id.
  anonymous.LoadRemoteDocument();
  EXPECT_FALSE(anonymous.HasPendingRemoteDoc());
  EXPECT_EQ(t.app.events.size(), 2u);
  // The widget lives on the stack, so it must leave the tree before its scope ends or the root
  // would keep a pointer to it.
  t.root.DetachChild(&anonymous);
}

TEST(DocumentRegistry, ADocumentNobodyAskedForIsStoredAndLoadedWithoutSubscribing) {
  Tree t;
  t.Deliver("Early");
  EXPECT_TRUE(t.title->bound.empty());
  t.shelf->LoadRemoteDocument();  // found at once: loaded, not requested
  EXPECT_TRUE(t.app.events.empty());
  EXPECT_EQ(t.title->bound, std::vector<std::string>{"title=Early|title"});
  EXPECT_TRUE(GetRemoteDocumentRegistry()->GetSubscribers("books").empty());
  // The shelf found its document in the store and never subscribed, so this delivery changes the
  // store but not the title.
  t.Deliver("Later");
  EXPECT_EQ(t.title->bound.size(), 1u);
}

TEST(DocumentRegistry, LoadDataFromVelmReportsDoneEvenWithoutItsEntryAndClosesTheWaitingLayer) {
  Tree t;
  // A rule name that the data map does not contain, which differs from having no rule name at all,
  // as tested at the end.
  t.shelf->SetAttribute("data_load_rule", "no_such_rule");
  auto* waiting = new ZuWidget(nullptr);
  waiting->anime_interval = 0;
  waiting->SetParent(t.shelf);
  t.shelf->SetLayer(waiting);
  // The raw pointer cannot be used once the layer is deleted; the weak pointer turns null instead.
  base::WeakPtr<ZuWidget> alive = waiting->GetWeakPtr();
  ZuGuiArgs none;
  t.shelf->ExecCommand(u"LoadData", &none);
  EXPECT_TRUE(t.done.empty());
  t.shelf->ExecCommand(u"LoadDataFromVelm", &none);
  EXPECT_EQ(t.done, std::vector<std::string>{"LoadDocumentDone:shelf"});
  // The loop is drained before the check, because closing the layer may finish in a posted task.
  base::test::RunUntilIdle();
  EXPECT_FALSE(alive.get());
  // Without a rule name nothing at all happens.
  ZuWidget* plain = new ZuWidget(&t.root);
  plain->SetAttribute("id", "plain");
  auto* d = MakeZuEventHandler(&t.done_listener, &Tree::DoneListener::On);
  plain->BindEvent(u"AllEvent", d);
  d->Release();
  plain->ExecCommand(u"LoadDataFromVelm", &none);
  EXPECT_EQ(t.done.size(), 1u);
}

TEST(DocumentRegistry, ADocumentWithoutItsDataNodeIsBoundWholeByTheMatchingRule) {
  Tree t;
  ZuGuiArgs* map = nullptr;
  // The left side equals data_key here. That is what makes this entry match when the document has
  // no "info" child and is bound as a whole.
  const std::string json = R"({"datamap": [{"shelf_rule": {"data_key": "info", "rule": {"info": "title"}}}]})";
  ASSERT_TRUE(ParseLayoutJson(json.data(), json.size(), &map));
  GetRemoteDocumentRegistry()->SetJsonData("datamap", map);
  auto* doc = new ZuGuiArgs();
  doc->SetChildString("name", "whole");
  // The store keeps this very object, not a copy: the binding mark is read back through doc below,
  // and the test must not delete it.
  GetRemoteDocumentRegistry()->StoreDocument("books", doc);
  ZuGuiArgs none;
  t.shelf->ExecCommand(u"LoadDataFromVelm", &none);
  EXPECT_EQ(t.title->bound, std::vector<std::string>{"info=whole|info"});
  EXPECT_EQ(doc->GetChildString("bind_document"), "true");
  // "LoadData" does not fall back.
  t.title->bound.clear();
  t.shelf->ExecCommand(u"LoadData", doc);
  EXPECT_TRUE(t.title->bound.empty());
}

TEST(DocumentRegistry, ListUpdatesChangeTheStoredListAndReachTheSubscribers) {
  Tree t;
  t.shelf->LoadRemoteDocument();
  auto make_list_doc = [] {
    std::unique_ptr<ZuGuiArgs> doc(Tree::Delivery("List"));
    auto* list = new ZuGuiArgs(std::string("rows"));
    list->AddItemKeyValue("row", "1");
    doc->GetChild("info")->SetChild("rows", list);
    return doc;
  };
  // Delivered while the first map is still in force, which has no rule for "rows". The map set
  // next sends that list to the count target.
  t.root.ExecCommand(u"LoadRemoteDoc", make_list_doc().get());
  ZuGuiArgs* map = nullptr;
  const std::string json = R"({"datamap": [{"shelf_rule": {"data_key": "info", "rule": {"rows": "count"}}}]})";
  ASSERT_TRUE(ParseLayoutJson(json.data(), json.size(), &map));
  GetRemoteDocumentRegistry()->SetJsonData("datamap", map);
  // Sends one list update through the root. The items get the values "10", "11" and so on; with
  // items at 0 the update carries none.
  auto update = [&](const char* op, const char* type, int items) {
    ZuGuiArgs u;
    u.SetChildString("document", "books");
    u.SetChildString("data_key", "info");
    u.SetChildString("data_source", "rows");
    u.SetChildString("data_opration", op);
    u.SetChildString("data_type", type);
    for (int i = 0; i < items; ++i) u.AddItemKeyValue("row", std::to_string(10 + i));
    t.root.ExecCommand(u"UpdataDocData", &u);
  };
  auto stored_rows = [] {
    return GetRemoteDocumentRegistry()->FindDocument("books")->GetChild("info")->GetChild("rows")->ItemCount();
  };
  // Drops what the delivery bound, so that just the effects of the updates are checked.
  t.count->bound.clear();
  // Three updates that must change nothing: an Add without items, an Add whose type is not "list",
  // and a Remove. The stored list keeps its single row.
  update("Add", "list", 0);
  update("Add", "text", 2);
  update("Remove", "list", 2);
  EXPECT_EQ(stored_rows(), 1);
  EXPECT_TRUE(t.count->bound.empty());
  // One stored row plus two new ones makes three. The list node has no "name" child, so the
  // recorded binding is "rows=|rows".
  update("Add", "list", 2);
  EXPECT_EQ(stored_rows(), 3);
  EXPECT_EQ(t.count->bound, std::vector<std::string>{"rows=|rows"});
  // Unlike Add, Clear works without items, and it reaches the target through ClearListData rather
  // than BindDocument.
  update("Clear", "list", 0);
  EXPECT_EQ(stored_rows(), 0);
  EXPECT_EQ(t.count->bound.back(), "clear rows");
}

TEST(DocumentRegistry, CommitsReachTheApplicationOnlyThroughAnObserver) {
  Tree t;
  ZuGuiArgs commit;
  commit.SetChildString("document", "books");
  commit.SetChildString("Value", "x");
  GetRemoteDocumentRegistry()->CommitToRemoteDocument(&commit);
  // GetChild is used because it tells an absent answer from an empty one.
  EXPECT_EQ(commit.GetChild("succeed"), nullptr);
  EXPECT_TRUE(t.app.events.empty());
  GetRemoteDocumentRegistry()->SetObserver(&t.root);
  t.app.accept = "true";
  GetRemoteDocumentRegistry()->CommitToRemoteDocument(&commit);
  // Both the application's answer and the event name end up in the caller's bag, so a committer
  // can read the result as soon as the call returns.
  EXPECT_EQ(commit.GetChildString("succeed"), "true");
  EXPECT_EQ(commit.GetChildString("EventName"), "CommitToRemoteDocument");
}

TEST(DocumentRegistry, TheObserverIsForgottenWhenItsWidgetGoes) {
  Tree t;
  auto* other = new ZuWidget(nullptr);
  GetRemoteDocumentRegistry()->SetObserver(other);
  EXPECT_TRUE(GetRemoteDocumentRegistry()->HasObserver());
  delete other;
  EXPECT_FALSE(GetRemoteDocumentRegistry()->HasObserver());
  // Requests and deliveries go on without it.
  t.shelf->LoadRemoteDocument();
  // The load installs the root of the shelf's tree as observer again, replacing the one that was
  // deleted.
  EXPECT_EQ(GetRemoteDocumentRegistry()->GetObserver(), &t.root);
}

TEST(DocumentRegistry, FrameNeedDataIsRaisedOncePerSetting) {
  Tree t;
  t.shelf->SetAttribute("load_data", "true");
  EXPECT_TRUE(t.shelf->IsLoadData());
  // Raising the event clears the flag itself, so the caller does not have to reset it.
  t.shelf->FireFrameNeedData();
  EXPECT_FALSE(t.shelf->IsLoadData());
}

// ---- JSON data ----

TEST(LayoutJson, ConvertsTheFirstMemberByNameIntoATree) {
  // The member that sorts first is converted, so "a" wins over an earlier "b". A repeated entry
  // name keeps the later one, and of an entry's members the first is taken. Numbers, true, null
  // and {} become nodes that hold just their own key, while an empty string or an empty key makes
  // no node. Inside arrays loose scalars are dropped and nested arrays are flattened, so [{"a":
  // "1"}, "drop", 3, [{"b": "2"}]] gives a=1 b=2.
  const struct {
    const char* json;
    const char* want;  // the tree as root[child[...]...], "null" for none
  } cases[] = {
      {R"({"b": [{"x": {}}], "a": [{"y": {"k": "v"}}]})", "a[y[k=v]]"},
      {R"({"m": [{"e": {"k": "1"}}, {"e": {"k": "2"}}]})", "m[e[k=2]]"},
      {R"({"m": [{"e": {"n": 5, "t": true, "z": null, "s": "", "o": {}}}]})", "m[e[n o t z]]"},
      {R"({"m": [{"e": {"arr": [{"a": "1"}, "drop", 3, [{"b": "2"}]]}}]})", "m[e[arr[a=1 b=2]]]"},
      {R"({"m": [{"e": {"": "skip", "k": "v"}}]})", "m[e[k=v]]"},
      {R"({"m": [{"first": {"k": "v"}, "second": {"k": "w"}}, 7, "s", {}]})", "m[first[k=v]]"},
      {R"({"m": {"not": "an array"}})", "m"},
      {R"({"m": [{"": {"k": "v"}}]})", "m"},
      {R"(// a comment
          {"m": [/* inline */ {"e": {"k": "\u4e2d"}}]})", "m[e[k=\xE4\xB8\xAD]]"},
      {R"([{"m": []}])", "null"},
      {R"({})", "null"},
      {R"({"": [{"e": {}}]})", "null"},
      {R"(null)", "null"},
  };
  // A std::function, because the lambda has to call itself by name for nested nodes.
  std::function<std::string(ZuGuiArgs*)> show = [&](ZuGuiArgs* n) {
    std::string s = n->GetString();
    if (!n->HasChildren()) return s;
    s += "[";
    bool first = true;
    for (const auto& [k, c] : n->GetChildren()) {
      if (!first) s += " ";
      first = false;
      // A leaf whose text equals its key prints as the key alone, which is how "n" stands for the
      // number 5 in the expected strings.
      s += c->HasChildren() ? show(c) : (c->GetString() == k ? k : k + "=" + c->GetString());
    }
    return s + "]";
  };
  for (const auto& c : cases) {
    ZuGuiArgs* tree = nullptr;
    const std::string text = c.json;
    // Valid JSON with nothing to convert still succeeds and leaves the tree null, so the return
    // value and the tree are checked separately.
    ASSERT_TRUE(ParseLayoutJson(text.data(), text.size(), &tree)) << c.json;
    std::unique_ptr<ZuGuiArgs> owned(tree);
    EXPECT_EQ(tree ? show(tree) : std::string("null"), c.want) << c.json;
  }
  // A marker address that is never dereferenced. Null would not do, since a successful parse can
  // also yield null; the marker shows that a failed parse leaves the output pointer alone.
  ZuGuiArgs* untouched = reinterpret_cast<ZuGuiArgs*>(0x1);
  for (const char* bad : {"{\"a\": [}", "", "{", "{\"a\" 1}"}) {
    const std::string text = bad;
    EXPECT_FALSE(ParseLayoutJson(text.data(), text.size(), &untouched)) << bad;
  }
  EXPECT_EQ(untouched, reinterpret_cast<ZuGuiArgs*>(0x1));
}
