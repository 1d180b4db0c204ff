// The object tree from module.xml, listeners, worker threads and server replies as trees.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <filesystem>
#include <future>

#include "storelink/data_obj.h"
#include "storelink/json_args.h"
#include "storelink/obj_document.h"
#include "storelink/worker_threads.h"
#include "test_support.h"

namespace {

// The tree is given back through ReleaseDataObj instead of delete. A failed build is a null
// pointer, for which unique_ptr does not call the deleter, so tests can simply check the result.
std::unique_ptr<dataConnObj, void (*)(dataConnObj*)> Build(const std::string& xml) {
  return {GetObjFactory()->BuildTree(xml.data(), xml.size()), [](dataConnObj* o) { ReleaseDataObj(o); }};
}

TEST(ObjectTree, DocumentAloneIsEnough) {
  auto root = Build(R"(<document id="obj_document"/>)");
  ASSERT_TRUE(root);
  // The tree holds the shared document object itself, not a new one. The cast makes both sides the
  // same pointer type.
  EXPECT_EQ(root->FindById("obj_document"), static_cast<dataConnObj*>(GetObjDocument()));
}

TEST(ObjectTree, LookupIsDepthFirstAndExact) {
  auto root = Build(R"(<module id="x">
      <module id="a"><module id="dup"/></module>
      <module id="dup"><module id="inner"/></module>
      <frame id="skipped"><module id="hidden"/></frame>
      <module ID="upper"/>
      <database id="obj_db"/>
      <!-- comment --> text
    </module>)");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->FindById("x"), root.get());  // the root before any child
  dataConnObj* a = root->FindById("a");
  ASSERT_NE(a, nullptr);
  // The "dup" inside "a" is met before the one beside "a", since a node's children are searched
  // before its next sibling.
  EXPECT_EQ(root->FindById("dup"), a->children()[0]);
  EXPECT_NE(root->FindById("inner"), nullptr);
  // A frame element is left out together with everything inside it.
  EXPECT_EQ(root->FindById("skipped"), nullptr);
  EXPECT_EQ(root->FindById("hidden"), nullptr);
  EXPECT_EQ(root->FindById("upper"), nullptr);  // "ID" is not "id"
  EXPECT_EQ(root->FindById("X"), nullptr);
  // The children are a, the outer dup, the module with "ID", and the database. The frame adds no
  // child, so the module without a usable id has index 2.
  EXPECT_EQ(root->FindById(""), root->children()[2]);  // the first node without an id
  EXPECT_EQ(root->FindById("obj_db"), static_cast<dataConnObj*>(GetObjDataBase()));
}

TEST(ObjectTree, BadFilesBuildNothing) {
  for (std::string xml : {std::string(""), std::string("<module id='a'>"), std::string("<frame id='a'/>"),
                          std::string("not xml at all")})
    EXPECT_FALSE(Build(xml)) << xml;
  std::string dir = sltest::TempDir();
  // Starts at 7 so that the zeros below show that ReadAll sets the count even when it fails.
  size_t count = 7;
  EXPECT_EQ(GetFileReader()->ReadAll(dir + "/none.xml", "rb", &count), nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(GetFileReader()->ReadAll(dir, "rb", &count), nullptr);  // a folder is no file
  sltest::WriteFile(dir + "/empty", "");
  // An empty file gives a buffer and a count of 0, where a missing one gives null. The caller owns
  // the buffer and frees it with delete[].
  char* empty = GetFileReader()->ReadAll(dir + "/empty", "rb", &count);
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(count, 0u);
  delete[] empty;
}

// Reports its own destruction through a flag, which must outlive the listener. That lets a test
// see when the last reference is gone.
class CountingListener : public dataObjEventHandler {
 public:
  explicit CountingListener(bool* destroyed) : destroyed_(destroyed) {}
  ~CountingListener() override { *destroyed_ = true; }
  void OnEvent(dataObj*, ZuGuiArgs*) override { ++calls; }
  int calls = 0;

 private:
  bool* destroyed_;
};

class ThrowingListener : public dataObjEventHandler {
 public:
  void OnEvent(dataObj*, ZuGuiArgs*) override { throw std::runtime_error("listener failed"); }
};

TEST(Listeners, EventListsHoldOneReferenceAndSurviveThrowingListeners) {
  bool destroyed = false;
  auto* counting = new CountingListener(&destroyed);
  {
    dataObjEvent event;
    // Added first, so the counting listener is reached only if the exception is caught between the
    // two.
    event.Add(new ThrowingListener());
    event.Add(counting);
    EXPECT_EQ(counting->RefCount(), 1);
    ZuGuiArgs args;
    // The result counts the listener that threw as well.
    EXPECT_EQ(event.Fire(nullptr, &args), 2);
    EXPECT_EQ(counting->calls, 1);
  }
  EXPECT_TRUE(destroyed);
}

TEST(Listeners, DatabaseObjectNeitherCallsNorHoldsTheListener) {
  sltest::DataHome();
  bool destroyed = false;
  auto* listener = new CountingListener(&destroyed);
  // The test takes a reference of its own, since a new listener starts with none. A count of 1
  // after the command then shows that the database object kept nothing.
  listener->AddRef();
  ZuGuiArgs args;
  args.SetChildWString("md5", u"0123456789abcdef0123456789abcdef");
  args.SetChildWString("name", u"mark");
  args.SetChildString("page", "4");
  args.SetChildString("line", "2");
  GetObjDataBase()->ExecCmd("add_bookmark", &args, listener);
  EXPECT_EQ(listener->calls, 0);
  EXPECT_EQ(listener->RefCount(), 1);
  EXPECT_FALSE(args.HasChildren() && args.FindChild("id"));
  auto db = BookmarkDb::Open(u"0123456789abcdef0123456789abcdef");
  auto rows = db->ListBookmarks();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].page, 4);
  EXPECT_EQ(rows[0].line, 2);
  ReleaseDataObj(listener);
  EXPECT_TRUE(destroyed);
}

TEST(Listeners, DatabaseObjectTakesOnlyBookKeys) {
  // The key names the book's folder below the data folder: a path in it must not reach outside.
  const std::string& home = sltest::DataHome();
  // The data folder is TavoReader/data below home, so "../../../" ends in the parent of home. The
  // other two entries watch one level below and one above.
  const std::filesystem::path outside[] = {std::filesystem::path(home) / "tavo-escaped-key",
                                           std::filesystem::path(home).parent_path() / "tavo-escaped-key",
                                           std::filesystem::path(home).parent_path().parent_path() / "tavo-escaped-key"};
  std::error_code ec;
  // The parent folders are not made anew for each run, so a leftover there would fail the check at
  // the end.
  for (const auto& p : outside) std::filesystem::remove_all(p, ec);  // left by an older build
  // The last two keys have the full 32 characters and fail only for a "/" and a "g", so checking
  // the length alone would not be enough.
  for (const char16_t* key : {u"../../../tavo-escaped-key", u"..", u"/tmp/abs", u"0123456789abcdef0123456789abcde/",
                              u"0123456789abcdef0123456789abcdeg"}) {
    ZuGuiArgs args;
    args.SetChildWString("md5", key);
    args.SetChildWString("name", u"mark");
    // The command must swallow the refusal, while Open called directly throws.
    GetObjDataBase()->ExecCmd("add_bookmark", &args, nullptr);
    EXPECT_THROW(BookmarkDb::Open(key), sqlite3x::database_error);
  }
  for (const auto& p : outside) EXPECT_FALSE(std::filesystem::exists(p)) << p;
  EXPECT_NO_THROW(BookmarkDb::Open(u"0123456789ABCDEF0123456789abcdef"));
}

TEST(WorkerThreads, SlotsOrderAndDelays) {
  WorkerThreadTable table;
  table.StartAll();
  // Each posted closure holds a copy of the token, so a use count of 1 proves that refused tasks
  // were destroyed and not kept in some queue.
  auto token = std::make_shared<int>(0);
  bool ran = false;
  table.PostTask(4, [token, &ran] { ran = true; });
  table.PostTask(-1, [token, &ran] { ran = true; });
  table.PostTask(9, [token, &ran] { ran = true; });
  table.PostDelayedTask(0, [token, &ran] { ran = true; }, 0);
  EXPECT_EQ(token.use_count(), 1);  // all dropped, copies destroyed
  EXPECT_FALSE(ran);

  // Needs no lock: only tasks on the one basic thread write it, and the test reads it after the
  // future is ready.
  std::vector<int> order;
  std::promise<void> done;
  // Posted first but due after 50 ms, so it runs behind the three immediate tasks and ends the
  // list with 3.
  table.PostDelayedTask(kThreadBasic, [&] { order.push_back(3); done.set_value(); }, 50);
  for (int i = 0; i < 3; ++i) table.PostTask(kThreadBasic, [&order, i] { order.push_back(i); });
  // If this exception ended the thread, the delayed task would never run and the wait below would
  // time out.
  table.PostTask(kThreadBasic, [] { throw std::runtime_error("a failing task"); });
  ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

Json::Value Parse(const std::string& text) {
  Json::Value v;
  Json::Reader().parse(text, v);
  return v;
}

TEST(JsonReplies, Conversion) {
  // A lone member holding an object gives its name to the bag, and the object's members become the
  // children.
  std::unique_ptr<ZuGuiArgs> user(ServerJsonToArgs(Parse(R"({"user":{"username":"u","city":"c"}})")));
  ASSERT_TRUE(user);
  EXPECT_EQ(user->GetString(), "user");
  EXPECT_EQ(user->GetChildString("username"), "u");
  EXPECT_EQ(user->GetChildString("city"), "c");

  std::unique_ptr<ZuGuiArgs> two(ServerJsonToArgs(Parse(R"({"b":"2","a":"1","n":5,"t":true,"e":""})")));
  // JsonCpp keeps members sorted by name, so "a" comes first although the text starts with "b".
  EXPECT_EQ(two->GetString(), "a");
  EXPECT_EQ(two->GetChildString("b"), "2");
  EXPECT_EQ(two->GetChildString("n"), "5");  // numbers and booleans keep their text
  EXPECT_EQ(two->GetChildString("t"), "true");
  // At this level an empty text still makes a child, unlike inside a list entry below.
  EXPECT_NE(two->FindChild("e"), nullptr);

  std::unique_ptr<ZuGuiArgs> one(ServerJsonToArgs(Parse(R"({"only":"x"})")));
  EXPECT_EQ(one->GetString(), "only");
  EXPECT_FALSE(one->HasChildren());

  std::unique_ptr<ZuGuiArgs> list(
      ServerJsonToArgs(Parse(R"({"list":[{"k":{"t":"first"}},{"k":{"t":"second","e":"","n":1,"z":null}}]})")));
  ASSERT_TRUE(list);
  ZuGuiArgs* k = list->GetChild("k");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->GetString(), "k");
  // Both entries hold a "k"; the later one is what remains.
  EXPECT_EQ(k->GetChildString("t"), "second");
  EXPECT_EQ(k->FindChild("e"), nullptr);  // an empty text adds nothing inside
  EXPECT_EQ(k->GetChildString("n"), "1");
  // A null member still gets a child, whose text is its own name.
  ASSERT_NE(k->FindChild("z"), nullptr);
  EXPECT_EQ(k->FindChild("z")->GetString(), "z");

  EXPECT_EQ(ServerJsonToArgs(Parse("[1,2]")), nullptr);
  EXPECT_EQ(ServerJsonToArgs(Parse("3")), nullptr);
  EXPECT_EQ(ServerJsonToArgs(Parse("{}")), nullptr);
  EXPECT_EQ(JsonFirstMemberName(Parse(R"({"z":1,"m":2})")), "m");
}

}  // namespace
