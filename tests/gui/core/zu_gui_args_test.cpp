/*
 * Exercises reference counting, the argument bag that is a tree of named children plus an ordered
 * item list, events and tasks that call member functions, and the string helpers. Ownership is
 * checked through counters that destructors raise: a bag destroys what was put into it, while an
 * event takes its own reference and leaves the creator's to be released. Handlers are therefore
 * created, added and then released in that order. The string tests cover splitting and conversion
 * between UTF-8, UTF-16 and a code page.
 */
#include <gtest/gtest.h>

#include <thread>

#include "common/zu_gui_args.h"
#include "win32.h"

namespace {

// Counts destructions so ownership can be checked.
struct CountedBag : ZuGuiArgs {
  explicit CountedBag(int* deaths, const std::string& v = "") : ZuGuiArgs(v), deaths_(deaths) {}
  // The counter is borrowed and must outlive the bag. The base destructor runs after this body, so
  // a parent is counted before its children.
  ~CountedBag() override { ++*deaths_; }
  int* deaths_;
};

TEST(ZuObject, CountStartsAtOneAndReleaseToZeroDeletes) {
  int deaths = 0;
  auto* bag = new CountedBag(&deaths);
  EXPECT_EQ(bag->RefCount(), 1);
  EXPECT_EQ(bag->AddRef(), 2);
  EXPECT_EQ(bag->Release(), 1);
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(bag->Release(), 0);
  EXPECT_EQ(deaths, 1);
}

TEST(ZuObject, BaseOperationsAreEmpty) {
  ZuObject o;
  o.ObjectHook(nullptr);
  o.ObjectExec(u"Any", nullptr);
  EXPECT_EQ(o.ObjectFindChild(u"x"), nullptr);
  EXPECT_FALSE(o.ObjectHasId(u"x"));
}

// The creator's reference keeps the count at one or more throughout, so no worker's Release can
// delete the object. A lost update among the 40,000 pairs would leave the final count off by some
// amount.
TEST(ZuObject, CountIsThreadSafe) {
  auto* o = new ZuObject();
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([o] {
      for (int i = 0; i < 10000; ++i) { o->AddRef(); o->Release(); }
    });
  // Joining first makes the count final before it is read and ends the workers' use of the pointer
  // before the last Release.
  for (auto& t : ts) t.join();
  EXPECT_EQ(o->RefCount(), 1);
  o->Release();
}

TEST(ZuGuiArgs, Constructors) {
  EXPECT_EQ(ZuGuiArgs("abc").GetString(), "abc");
  EXPECT_EQ(ZuGuiArgs(std::string("n")).GetString(), "n");
  EXPECT_EQ(ZuGuiArgs(u"wide").GetWString(), u"wide");
  ZuGuiArgs both(std::string("n"), std::u16string(u"w"));
  EXPECT_EQ(both.GetString(), "n");
  EXPECT_EQ(both.GetWString(), u"w");
  // The type of the second argument picks the meaning: a narrow literal makes a key and value
  // child and leaves the bag's own string empty, while a UTF-16 string above filled the bag's wide
  // text.
  ZuGuiArgs kv(std::string("Value"), "12");
  EXPECT_EQ(kv.GetString(), "");
  EXPECT_EQ(kv.GetChildString("Value"), "12");
  ZuGuiArgs empty;
  EXPECT_EQ(empty.GetIntValue(), 0);
  EXPECT_EQ(empty.GetUserData(), nullptr);
  EXPECT_FALSE(empty.HasChildren());
  EXPECT_FALSE(empty.HasItems());
}

TEST(ZuGuiArgs, MissingChildReadsEmptyAndIsNotCreated) {
  ZuGuiArgs bag;
  EXPECT_EQ(bag.GetChildString("ElementId"), "");
  EXPECT_EQ(bag.GetChildWString("ElementId"), u"");
  EXPECT_EQ(bag.GetChild("ElementId"), nullptr);
  EXPECT_EQ(bag.FindChild("ElementId"), nullptr);
  // Checked after all four lookups, so a getter that inserted an empty entry on a miss would show
  // here.
  EXPECT_FALSE(bag.HasChildren());
}

TEST(ZuGuiArgs, SetChildReplacesAndDestroysOldSubtree) {
  int deaths = 0;
  ZuGuiArgs bag;
  auto* old = new CountedBag(&deaths, "old");
  // Nesting a counted bag inside the old child shows that replacing a key frees the whole subtree:
  // two deaths, old and deep.
  old->SetChild("inner", new CountedBag(&deaths, "deep"));
  bag.SetChild("k", old);
  bag.SetChild("k", new CountedBag(&deaths, "new"));
  EXPECT_EQ(deaths, 2);  // the old child and its subtree
  EXPECT_EQ(bag.GetChildString("k"), "new");
  bag.SetChild("k", bag.GetChild("k"));  // the same pointer again is kept, not destroyed
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(bag.GetChildString("k"), "new");
  // A null child still occupies its key, so the map holds "k" and "null", yet reading it as a
  // string gives empty text.
  bag.SetChild("null", nullptr);
  EXPECT_EQ(bag.GetChildren().size(), 2u);
  EXPECT_EQ(bag.GetChildString("null"), "");
}

TEST(ZuGuiArgs, ChildrenIterateInByteOrder) {
  ZuGuiArgs bag;
  bag.SetChildString("b", "2");
  bag.SetChildWString("a", u"1");
  bag.SetChildStrings("B", "n", u"w");
  std::string keys;
  for (const auto& [k, v] : bag.GetChildren()) keys += k;
  // Upper case sorts first by byte value: B is 0x42, a is 0x61 and b is 0x62, whatever the order
  // of insertion.
  EXPECT_EQ(keys, "Bab");
  EXPECT_EQ(bag.GetChildWString("a"), u"1");
  EXPECT_EQ(bag.GetChildString("B"), "n");
  EXPECT_EQ(bag.GetChildWString("B"), u"w");
}

TEST(ZuGuiArgs, ItemsInOrderAndRangeChecks) {
  ZuGuiArgs bag;
  bag.AddItemKeyValue("name", "first");
  bag.AddItem(new ZuGuiArgs("second"));
  bag.AddItem(new ZuObject());  // not a bag
  EXPECT_TRUE(bag.HasItems());
  EXPECT_EQ(bag.ItemCount(), 3);
  EXPECT_EQ(bag.ItemAt(0)->GetChildString("name"), "first");
  EXPECT_EQ(bag.GetItem(1)->GetString(), "second");
  // Index 2 is in range and counted, but the object there is not a bag, so the typed access gives
  // null. The next two indexes are null because they lie outside 0 to 2.
  EXPECT_EQ(bag.ItemAt(2), nullptr);
  EXPECT_EQ(bag.ItemAt(-1), nullptr);
  EXPECT_EQ(bag.ItemAt(3), nullptr);
}

TEST(ZuGuiArgs, CloneIsDeepExceptUserData) {
  int marker = 7;
  ZuGuiArgs src("v");
  src.SetWString(u"w");
  src.SetIntValue(42);
  src.SetUserData(&marker);
  src.SetChildString("a", "1");
  src.GetChild("a")->SetChildString("deep", "x");
  src.AddItemKeyValue("row", "r0");
  // The clone starts with its own count of one and no other holder, so the unique_ptr may delete
  // it directly in place of a Release.
  std::unique_ptr<ZuGuiArgs> copy(src.Clone());
  EXPECT_EQ(copy->RefCount(), 1);
  EXPECT_EQ(copy->GetString(), "v");
  EXPECT_EQ(copy->GetWString(), u"w");
  EXPECT_EQ(copy->GetIntValue(), 42);
  // The user pointer is copied as an address: both bags refer to the same marker, and neither
  // copies what it points to.
  EXPECT_EQ(copy->GetUserData(), &marker);
  ASSERT_NE(copy->GetChild("a"), nullptr);
  EXPECT_NE(copy->GetChild("a"), src.GetChild("a"));
  EXPECT_EQ(copy->GetChild("a")->GetChildString("deep"), "x");
  ASSERT_EQ(copy->ItemCount(), 1);
  EXPECT_NE(copy->ItemAt(0), src.ItemAt(0));
  // Changing the copy leaves the source alone.
  copy->GetChild("a")->SetChildString("deep", "changed");
  EXPECT_EQ(src.GetChild("a")->GetChildString("deep"), "x");
}

TEST(ZuGuiArgs, CopyToAppendsItemsAndReplacesOnlySameKeys) {
  ZuGuiArgs src("s");
  src.SetChildString("shared", "from-src");
  src.AddItemKeyValue("i", "src0");
  ZuGuiArgs dst("d");
  dst.SetChildString("shared", "old");
  dst.SetChildString("own", "kept");
  dst.AddItemKeyValue("i", "dst0");
  // The own string and same-named children are overwritten, while items are appended: dst0 keeps
  // index 0 and src0 becomes index 1. A null destination is accepted and does nothing.
  src.CopyTo(&dst);
  src.CopyTo(nullptr);
  EXPECT_EQ(dst.GetString(), "s");
  EXPECT_EQ(dst.GetChildString("shared"), "from-src");
  EXPECT_EQ(dst.GetChildString("own"), "kept");
  ASSERT_EQ(dst.ItemCount(), 2);
  EXPECT_EQ(dst.ItemAt(0)->GetChildString("i"), "dst0");
  EXPECT_EQ(dst.ItemAt(1)->GetChildString("i"), "src0");
}

TEST(ZuGuiArgs, CopyToItselfDuplicatesItemsSafely) {
  ZuGuiArgs bag("v");
  bag.SetChildString("k", "1");
  bag.AddItemKeyValue("i", "0");
  // Source and destination lists are the same here, so one item must become exactly two, without
  // the copy chasing the items it adds. The child must also survive being replaced by a copy of
  // itself.
  bag.CopyTo(&bag);
  EXPECT_EQ(bag.ItemCount(), 2);
  EXPECT_EQ(bag.GetChildString("k"), "1");
}

TEST(ZuGuiArgs, ClearAndDestructorFreeEverything) {
  int deaths = 0;
  {
    ZuGuiArgs bag;
    bag.SetChild("c", new CountedBag(&deaths));
    bag.AddItem(new CountedBag(&deaths));
    bag.Clear();
    EXPECT_EQ(deaths, 2);
    EXPECT_FALSE(bag.HasChildren());
    EXPECT_FALSE(bag.HasItems());
    // A cleared bag answers like a new one.
    EXPECT_TRUE(bag.GetChildren().empty());
    EXPECT_TRUE(bag.GetItems().empty());
    EXPECT_EQ(bag.ItemCount(), 0);
    EXPECT_EQ(bag.ItemAt(0), nullptr);
    EXPECT_FALSE(bag.RemoveItemAt(0));
    EXPECT_FALSE(bag.RemoveChild("c"));
    EXPECT_EQ(bag.GetChild("c"), nullptr);
    // Filling the bag again after Clear shows that it is reusable and leaves two objects for the
    // destructor: 2 deaths from Clear plus 2 at the end of the scope make 4.
    bag.SetChild("c", new CountedBag(&deaths));
    bag.AddItem(new CountedBag(&deaths));
  }
  EXPECT_EQ(deaths, 4);
}

class Target {
 public:
  void OnEvent(ZuObject* sender, ZuGuiArgs* args) {
    ++calls;
    last_sender = sender;
    // Events may be fired with null arguments, which are recorded as an empty value. The task
    // method below dereferences its argument and so needs a real bag.
    last_value = args ? args->GetChildString("Value") : "";
  }
  void OnTask(ZuGuiArgs* args) { task_value = args->GetString(); }
  int calls = 0;
  ZuObject* last_sender = nullptr;
  std::string last_value;
  std::string task_value;
};

struct Base {
  virtual ~Base() = default;
  void Hit(ZuObject*, ZuGuiArgs*) { ++base_hits; }
  int base_hits = 0;
};
// Placed before Base in Derived so that the Base part does not start at the object's own address.
// A handler that reused the Derived pointer unconverted would count into the wrong memory.
struct Pad { virtual ~Pad() = default; int pad = 0; };
struct Derived : Pad, Base {};

TEST(ZuGuiEvent, FireCallsHandlersInOrderAndCounts) {
  ZuGuiEvent ev;
  EXPECT_EQ(ev.Fire(nullptr, nullptr), 0);
  Target t;
  auto* h = MakeZuEventHandler(&t, &Target::OnEvent);
  ev.AddHandler(h);
  // One reference belongs to the creator and one to the event. Fire returns 0 for an event without
  // handlers and 1 with this one.
  EXPECT_EQ(h->RefCount(), 2);
  ZuObject sender;
  ZuGuiArgs args(std::string("Value"), "7");
  EXPECT_EQ(ev.Fire(&sender, &args), 1);
  EXPECT_EQ(t.calls, 1);
  EXPECT_EQ(t.last_sender, &sender);
  EXPECT_EQ(t.last_value, "7");
  h->Release();  // the creator's reference; the event keeps the handler alive
  EXPECT_EQ(ev.Fire(&sender, &args), 1);
  EXPECT_EQ(t.calls, 2);
}

TEST(ZuGuiEvent, MemberOfBaseClassReachesAdjustedTarget) {
  Derived d;
  ZuGuiEvent ev;
  // The object type and the class that declares the member are given separately, so the pointer
  // can be converted from Derived to Base before the call.
  auto* h = new ZuGuiEventHandlerImpl<Derived, Base>(&d, &Base::Hit);
  ev.AddHandler(h);
  h->Release();
  ev.Fire(nullptr, nullptr);
  EXPECT_EQ(d.base_hits, 1);
}

struct Adder : ZuGuiEventHandler {
  Adder(ZuGuiEvent* ev, ZuGuiEventHandler* extra, int* calls) : ev_(ev), extra_(extra), calls_(calls) {}
  void Invoke(ZuObject*, ZuGuiArgs*) override {
    ++*calls_;
    // Clearing the pointer after the first call makes the addition happen once; otherwise each
    // later Fire would bind the extra handler again.
    if (extra_) { ev_->AddHandler(extra_); extra_ = nullptr; }
  }
  ZuGuiEvent* ev_;
  ZuGuiEventHandler* extra_;
  int* calls_;
};

TEST(ZuGuiEvent, HandlerAddedDuringFireRunsInSamePass) {
  ZuGuiEvent ev;
  int calls = 0;
  auto* late = new Adder(&ev, nullptr, &calls);
  auto* first = new Adder(&ev, late, &calls);
  ev.AddHandler(first);
  // The list is followed as it grows: the first handler appends the second while running, and the
  // same pass still reaches it, giving 2.
  EXPECT_EQ(ev.Fire(nullptr, nullptr), 2);
  EXPECT_EQ(calls, 2);
  first->Release();
  late->Release();
}

struct DyingHandler : ZuGuiEventHandler {
  explicit DyingHandler(int* deaths) : deaths_(deaths) {}
  ~DyingHandler() override { ++*deaths_; }
  void Invoke(ZuObject*, ZuGuiArgs*) override {}
  int* deaths_;
};

TEST(ZuGuiEvent, ClearReleasesEachHandlerExactlyOnce) {
  int deaths = 0;
  auto* h = new DyingHandler(&deaths);
  ZuGuiEvent a, b;
  a.AddHandler(h);
  b.AddHandler(h);
  h->Release();  // the creator lets go once bound
  // Two events hold one reference each. Clearing one drops the count to 1 and clearing the other
  // destroys the handler, so a double release would show as an early death.
  EXPECT_EQ(h->RefCount(), 2);
  a.Clear();
  EXPECT_EQ(deaths, 0);  // still bound to b
  EXPECT_EQ(h->RefCount(), 1);
  EXPECT_EQ(a.Fire(nullptr, nullptr), 0);
  b.Clear();
  EXPECT_EQ(deaths, 1);
}

TEST(ZuGuiEvent, CreatorKeepingItsReferenceKeepsHandlerAlive) {
  int deaths = 0;
  auto* h = new DyingHandler(&deaths);
  {
    ZuGuiEvent ev;
    ev.AddHandler(h);
  }  // destructor clears
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(h->RefCount(), 1);
  h->Release();
  EXPECT_EQ(deaths, 1);
}

struct ClearingHandler : ZuGuiEventHandler {
  explicit ClearingHandler(ZuGuiEvent* ev) : ev_(ev) {}
  // A member is written after Clear has dropped the event's reference, so the handler has to stay
  // alive until Invoke returns.
  void Invoke(ZuObject*, ZuGuiArgs*) override { ev_->Clear(); seen = true; }
  ZuGuiEvent* ev_;
  bool seen = false;
};

TEST(ZuGuiEvent, HandlerMayClearItsEventWhileFiring) {
  ZuGuiEvent ev;
  auto* h = new ClearingHandler(&ev);
  ev.AddHandler(h);
  h->Release();  // only the event holds it now
  // Zero is expected although the handler is entered, because the list has been emptied by the
  // time the pass ends.
  EXPECT_EQ(ev.Fire(nullptr, nullptr), 0);
}

TEST(ZuGuiTask, RunsMemberWithArgs) {
  Target t;
  ZuGuiTask* task = MakeZuTask(&t, &Target::OnTask);
  ZuGuiArgs args("go");
  task->Run(&args);
  EXPECT_EQ(t.task_value, "go");
  task->Release();
}

TEST(StringUtil, SplitTable) {
  struct Case { const char* text; const char* delim; bool ok; std::vector<std::string> pieces; };
  // Empty pieces at the front and in the middle are kept, but a trailing delimiter adds none:
  // "a,,b," gives a, empty, b. A delimiter of several characters is matched as a whole.
  const Case cases[] = {
      {"a,,b,", ",", true, {"a", "", "b"}},
      {",a", ",", true, {"", "a"}},
      {"abc", ",", true, {"abc"}},
      {",", ",", true, {""}},
      {"a};b};", "};", true, {"a", "b"}},
      {"x{:'y", "{:'", true, {"x", "y"}},
  };
  for (const Case& c : cases) {
    // The old content shows that a successful split replaces the output; a refused one, tested
    // further down, leaves it untouched.
    std::vector<std::string> out{"stale"};
    EXPECT_EQ(SplitString(c.text, c.delim, &out), c.ok) << c.text;
    EXPECT_EQ(out, c.pieces) << c.text;
  }
}

TEST(StringUtil, SplitIsLinearInTheTextLength) {
  // 200,000 pieces in 4 MB: splitting by copying the rest after every piece took hours.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "#c" + std::to_string(i) + "{x:'1';}";
  std::vector<std::string> out;
  ASSERT_TRUE(SplitString(text, "#", &out));
  // The text starts with the delimiter, so an empty piece precedes the 200,000 real ones.
  ASSERT_EQ(out.size(), 200001u);
  EXPECT_EQ(out[0], "");
  EXPECT_EQ(out[1], "c0{x:'1';}");
  EXPECT_EQ(out[200000], "c199999{x:'1';}");
}

TEST(StringUtil, SplitRefusesEmptyTextAndEmptyDelimiter) {
  std::vector<std::string> out{"kept"};
  EXPECT_FALSE(SplitString("", ",", &out));
  EXPECT_EQ(out, std::vector<std::string>{"kept"});
  EXPECT_FALSE(SplitString("abc", "", &out));  // would never end
  EXPECT_EQ(out, std::vector<std::string>{"kept"});
}

TEST(StringUtil, Conversions) {
  EXPECT_EQ(NarrowToWide("", 0), u"");
  EXPECT_EQ(WideToNarrow(u"", 0), "");
  EXPECT_EQ(NarrowToWide("ab\xE4\xB8\xAD", 0), u"ab\u4E2D");
  EXPECT_EQ(WideToNarrow(u"ab\u4E2D\U0001F600", 0), "ab\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(NarrowToWide("\xF0\x9F\x98\x80", 0), u"\U0001F600");
  // The literal is split in two because a hex escape takes in every hex digit that follows, and b
  // is one.
  EXPECT_EQ(NarrowToWide("a\xFF" "b", 0), u"a\uFFFDb");
  EXPECT_EQ(Utf8ToAnsi("UI\xE7\xBA\xBF"), "UI\xE7\xBA\xBF");
  // The explicit length of 5 keeps the embedded terminator in the string; the conversion stops
  // there and drops "cd".
  EXPECT_EQ(Utf8ToAnsi(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(Utf8ToAnsi(""), "");
}

}  // namespace

namespace {

// UTF-8 (and the ANSI page, UTF-8 here) is decoded in one pass; the result is the system
// conversion's: invalid bytes become U+FFFD and the text ends at its first terminator.
TEST(StringUtil, Utf8ConvertsAsTheSystemConversionDoes) {
  // Besides an embedded terminator these hold a cut-off sequence, an encoded surrogate, an
  // overlong form, a value above U+10FFFF, a byte order mark and a text of over 70,000 bytes.
  const std::string cases[] = {std::string("ab\0cd", 5), "\xE4\xB8", "a\xED\xA0\x80z", "\xC0\xAF",
                               "x\xF4\x90\x80\x80", "\xEF\xBB\xBF" "bom", std::string(70000, 'q') + "\xE4\xB8\xAD"};
  for (const unsigned int cp : {0u, static_cast<unsigned int>(CP_UTF8)}) {
    for (const std::string& s : cases) {
      // Length -1 makes the system read up to the terminator and count it in n, so the result is
      // cut back before comparing.
      const int n = MultiByteToWideChar(cp, 0, s.c_str(), -1, nullptr, 0);
      ASSERT_GT(n, 0);
      std::u16string want(static_cast<size_t>(n), u'\0');
      ASSERT_EQ(MultiByteToWideChar(cp, 0, s.c_str(), -1, want.data(), n), n);
      want.resize(std::char_traits<char16_t>::length(want.c_str()));
      EXPECT_EQ(NarrowToWide(s, cp), want) << cp << " " << s.substr(0, 8);
    }
  }
}

TEST(StringUtil, OtherCodePagesGoThroughTheSystemConversion) {
  // GBK bytes of U+4E2D U+6587.
  EXPECT_EQ(NarrowToWide("\xD6\xD0\xCE\xC4", 936), u"\u4E2D\u6587");
  // The same two characters go back to the same four bytes, so page 936 is checked in both
  // directions.
  EXPECT_EQ(WideToNarrow(u"\u4E2D\u6587", 936), "\xD6\xD0\xCE\xC4");
}

}  // namespace
