// The base command vocabulary: visibility, sizes, order, state, colours, layers, images, the widget's
// own argument store and the pointer cache.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gdiplus.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget.h"
#include "gui/support/widget_test_host.h"
#include "test_support/test_environment.h"
#include "test_support/test_util.h"

namespace {

// Counts layouts and repaint requests; answers "Get" like a control with a value.
struct Counting : ZuWidget {
  explicit Counting(ZuWidget* parent, const char* id = "") : ZuWidget(parent) { element_id = NarrowToWide(id, 0); }
  // Counts before handing on, so the real layout still takes place.
  void SetPos(const ZuRect& r) override {
    ++layouts;
    ZuWidget::SetPos(r);
  }
  void InvalidateChildRect(ZuWidget* child, const ZuRect& r) override {
    ++repaints;
    ZuWidget::InvalidateChildRect(child, r);
  }
  // The base runs first; a value is then added only for "Get" and only when there is one.
  // SaveValueTo below depends on this answer.
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override {
    ZuWidget::ExecCommand(name, args);
    if (name == u"Get" && !value.empty()) args->SetChildString("Value", value);
  }
  void CommitData(ZuGuiArgs* args) override { committed = args->GetChildString("Value"); }
  int layouts = 0;
  int repaints = 0;
  std::string value;
  std::string committed;
};

// Replaces the bag's children with the pairs.
void Fill(ZuGuiArgs& bag, std::initializer_list<std::pair<const char*, const char*>> pairs) {
  // Clearing matters because a bag also carries answers back: without it, a "size" or "Value" from
  // the last command would be read as input or taken for a new reply.
  bag.Clear();
  for (const auto& [k, v] : pairs) bag.SetChildString(k, v);
}

TEST(WidgetCommands, VisibilityCommands) {
  Counting root(nullptr);
  auto* w = new Counting(&root, "w");
  ZuGuiArgs a;
  Fill(a, {{"Value", "TRUE"}});
  w->ExecCommand(u"SetVisible", &a);
  EXPECT_TRUE(w->IsVisible());
  EXPECT_EQ(root.layouts, 0);  // a value in capitals does nothing
  Fill(a, {{"Value", "false"}});
  w->ExecCommand(u"SetVisible", &a);
  EXPECT_FALSE(w->IsVisible());
  EXPECT_EQ(root.layouts, 1);
  ZuGuiArgs q;
  w->ExecCommand(u"IsVisible", &q);
  EXPECT_EQ(q.GetChildString("Value"), "false");
  w->ExecCommand(u"ChangeVisible", &q);
  w->ExecCommand(u"ChangeVisible", &q);
  EXPECT_FALSE(w->IsVisible());  // twice restores the state it started from
  w->ExecCommand(u"NoSuchCommand", &q);
  w->ExecCommand(u"IsVisible", nullptr);  // a missing bag is read as empty
}

TEST(WidgetCommands, SizeCommandsLayOutTheParentAndRepaintDifferently) {
  Counting root(nullptr);
  auto* w = new Counting(&root, "w");
  ZuGuiArgs a;
  Fill(a, {{"Value", "100"}});
  w->ExecCommand(u"SetWidth", &a);
  EXPECT_EQ(w->GetFixedWidth(), 100);
  EXPECT_EQ(root.layouts, 1);
  Fill(a, {});
  w->ExecCommand(u"SetWidth", &a);  // a missing value reads 0
  EXPECT_EQ(w->GetFixedWidth(), 0);
  Counting lone(nullptr);
  Fill(a, {{"Value", "30"}});
  lone.ExecCommand(u"SetHeight", &a);  // repaints itself even without a parent
  EXPECT_EQ(lone.GetFixedHeight(), 30);
  Fill(a, {{"Value", "1,2,3,4"}});
  w->ExecCommand(u"SetPadding", &a);
  EXPECT_EQ(w->GetPadding(), ZuRect(1, 2, 4, 6));
  w->ExecCommand(u"SetBounds", &a);
  EXPECT_EQ(w->GetBounds(), ZuRect(1, 2, 4, 6));
  // The earlier commands may have laid the widget out already, so only the difference is checked.
  const int before = w->layouts;
  w->ExecCommand(u"Resize", &a);
  EXPECT_EQ(w->layouts, before + 1);
}

TEST(WidgetCommands, OrderCommandsClampAndSkipLayers) {
  Counting root(nullptr);
  auto* a = new Counting(&root, "a");
  auto* b = new Counting(&root, "b");
  auto* c = new Counting(&root, "c");
  ZuGuiArgs args;
  // Children start in the order they were built, a, b, c; this makes it c, a, b.
  c->ExecCommand(u"toFisrt", &args);
  EXPECT_EQ(root.GetChild(0), c);
  struct Case {
    const char* index;
    // The index counts places after a has been taken out of the row, and is held to 0..2. Starting
    // from c, a, b the cases give a c b, then c a b, c b a, a c b for -5 and c b a for 99.
    int expected_pos;
  } cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"-5", 0}, {"99", 2}};
  for (const Case& k : cases) {
    ZuGuiArgs v;
    Fill(v, {{"Value", k.index}});
    a->ExecCommand(u"toBefore", &v);
    // -1 stays if a is no longer among the children, so a lost widget fails too.
    int pos = -1;
    for (int i = 0; i < root.GetChildCount(); ++i)
      if (root.GetChild(i) == a) pos = i;
    EXPECT_EQ(pos, k.expected_pos) << k.index;
    EXPECT_EQ(root.GetChildCount(), 3);
  }
  (void)b;
  // A layer is not one of its owner's children: the order commands leave it where it is.
  auto* layer = new Counting(nullptr, "layer");
  // Built without a parent, the layer never joins root's children; SetParent only links it upward,
  // and SetLayer gives it its own place.
  layer->SetParent(&root);
  root.SetLayer(layer);
  layer->ExecCommand(u"toFisrt", &args);
  EXPECT_EQ(root.GetChildCount(), 3);
  Counting orphan(nullptr);
  orphan.ExecCommand(u"toFisrt", &args);
}

TEST(WidgetCommands, StateAndColourCommands) {
  Counting w(nullptr);
  ZuGuiArgs a;
  Fill(a, {{"Value", "false"}});
  w.ExecCommand(u"Enable", &a);
  EXPECT_FALSE(w.IsEnabled());
  // The bag still says "false", which leaves execution enabled; "true" is needed to disable it.
  w.ExecCommand(u"disable_exec", &a);
  EXPECT_FALSE(w.IsExecDisabled());
  Fill(a, {{"Value", "true"}});
  w.ExecCommand(u"disable_exec", &a);
  EXPECT_TRUE(w.IsExecDisabled());
  Fill(a, {{"Value", "false"}});
  // This command goes through a widget but changes a switch outside it, read by IsFontYahei, so it
  // is put back before the test goes on.
  w.ExecCommand(u"FontYahei", &a);
  EXPECT_FALSE(IsFontYahei());
  Fill(a, {{"Value", "true"}});
  w.ExecCommand(u"FontYahei", &a);
  EXPECT_TRUE(IsFontYahei());
  SetFontYahei(false);

  Fill(a, {{"RValue", "300"}, {"GValue", "2"}, {"BValue", "-1"}});
  // Each part keeps its low byte: 300 is 0x12C and gives 0x2C, -1 gives 0xFF. With alpha 0xFF on
  // top and blue before green before red that is 0xFFFF022C.
  w.ExecCommand(u"SetBkColor", &a);
  EXPECT_EQ(w.GetBkColor(), 0xFFFF022Cu);
  EXPECT_FALSE(w.HasBkColor());  // the background flag is not changed
  ZuGuiArgs out;
  w.ExecCommand(u"GetColor", &out);
  EXPECT_EQ(out.GetChildString("RValue"), "44");
  EXPECT_EQ(out.GetChildString("GValue"), "2");
  EXPECT_EQ(out.GetChildString("BValue"), "255");
}

// Answers the colour dialog from the test, without a window. It keeps the colour the dialog would
// open with, then either picks RGB(10, 20, 30) or, with accept off, reports a cancel and leaves
// the output alone.
struct ScriptedColors : velm::DialogProvider {
  bool ChooseFile(const velm::FileDialogRequest&, std::u16string*) override { return false; }
  bool ChooseColor(const velm::ColorDialogRequest& request, COLORREF* color) override {
    initial = request.initial;
    if (!accept) return false;
    *color = RGB(10, 20, 30);
    return true;
  }
  bool accept = true;
  COLORREF initial = 0;
};

TEST(WidgetCommands, ChooseColorWritesTheChoiceOnlyOnOk) {
  ScriptedColors provider;
  // The provider is a local and is registered by address, so it must be withdrawn before the test
  // ends, as the last line does.
  velm::SetDialogProvider(&provider);
  ZuWidget w(nullptr);
  ZuGuiArgs a;
  w.ExecCommand(u"ChooseColor", &a);
  // With no colour in the bag the dialog opens on mid grey, not on the widget's own white
  // background.
  EXPECT_EQ(provider.initial, RGB(128, 128, 128));
  EXPECT_EQ(a.GetChildString("RValue"), "10");
  EXPECT_EQ(a.GetChildString("GValue"), "20");
  EXPECT_EQ(a.GetChildString("BValue"), "30");
  provider.accept = false;
  ZuGuiArgs b;
  w.ExecCommand(u"ChooseColor", &b);
  EXPECT_FALSE(b.HasChildren());
  velm::SetDialogProvider(nullptr);
}

TEST(WidgetCommands, ArgumentStore) {
  ZuWidget w(nullptr);
  ZuGuiArgs row1;
  Fill(row1, {{"key", "rows"}, {"id", "1"}, {"name", "x"}});
  ZuGuiArgs row2;
  Fill(row2, {{"key", "rows"}, {"id", "2"}, {"name", "x"}});
  ZuGuiArgs row3;
  Fill(row3, {{"key", "rows"}, {"id", "3"}});
  w.ExecCommand(u"WriteListArgs", &row1);
  w.ExecCommand(u"WriteListArgs", &row2);
  ZuGuiArgs size;
  Fill(size, {{"key", "rows"}});
  w.ExecCommand(u"GetListArgsSize", &size);
  EXPECT_EQ(size.GetChildString("size"), "2");
  w.ExecCommand(u"WriteListArgs", &row3);

  // Only the first item that matches goes; an empty value matches an item without the key.
  ZuGuiArgs rm;
  // Rows 1 and 2 both have name "x"; only row 1 goes, which leaves rows 2 and 3 in their order.
  Fill(rm, {{"key", "rows"}, {"remove_key", "name"}, {"remove_value", "x"}});
  w.ExecCommand(u"RemoveListArgs", &rm);
  ZuGuiArgs get;
  Fill(get, {{"key", "rows"}});
  w.ExecCommand(u"GetListArgs", &get);
  ZuGuiArgs* copy = get.GetChild("rows");
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->ItemCount(), 2);
  EXPECT_EQ(copy->ItemAt(0)->GetChildString("id"), "2");
  // Row 2 has a name and does not match the empty value; row 3 has none and does, so row 2 is what
  // remains.
  Fill(rm, {{"key", "rows"}, {"remove_key", "name"}, {"remove_value", ""}});
  w.ExecCommand(u"RemoveListArgs", &rm);
  Fill(size, {{"key", "rows"}});
  w.ExecCommand(u"GetListArgsSize", &size);
  EXPECT_EQ(size.GetChildString("size"), "1");

  ZuGuiArgs clear;
  Fill(clear, {{"key", "never"}});
  w.ExecCommand(u"ClearListArgs", &clear);  // makes an empty entry
  Fill(size, {{"key", "never"}});
  w.ExecCommand(u"GetListArgsSize", &size);
  EXPECT_EQ(size.GetChildString("size"), "0");
  // An unknown key gets no "size" at all, unlike the cleared key with its 0. Fill has to wipe the
  // bag first, or that 0 would still be in it.
  Fill(size, {{"key", "unknown"}});
  w.ExecCommand(u"GetListArgsSize", &size);
  EXPECT_EQ(size.FindChild("size"), nullptr);

  ZuGuiArgs save;
  Fill(save, {{"key", "form"}, {"Value", "v"}});
  w.ExecCommand(u"ClientSaveArgs", &save);
  ZuGuiArgs read;
  Fill(read, {{"key", "form"}});
  w.ExecCommand(u"ClientGetArgs", &read);
  ASSERT_NE(read.GetChild("form"), nullptr);
  EXPECT_EQ(read.GetChild("form")->GetChildString("Value"), "v");
  read.GetChild("form")->SetChildString("Value", "changed");  // a deep copy: the store keeps its own
  ZuGuiArgs again;
  Fill(again, {{"key", "form"}});
  w.ExecCommand(u"ClientGetArgs", &again);
  EXPECT_EQ(again.GetChild("form")->GetChildString("Value"), "v");
  ZuGuiArgs drop;
  Fill(drop, {{"key", "form"}});
  w.ExecCommand(u"ClearClientArgs", &drop);
  ZuGuiArgs gone;
  Fill(gone, {{"key", "form"}});
  w.ExecCommand(u"ClientGetArgs", &gone);
  EXPECT_EQ(gone.FindChild("form"), nullptr);
  ZuGuiArgs nokey;
  w.ExecCommand(u"WriteListArgs", &nokey);  // an empty key does nothing
  EXPECT_EQ(w.GetGuiArgs()->FindChild(""), nullptr);

  // "ClientGetArgs" of "gui_arg" hands out the attribute's pairs.
  w.SetAttribute("gui_arg", "{a:1,b:2}");
  ZuGuiArgs g;
  Fill(g, {{"key", "gui_arg"}});
  w.ExecCommand(u"ClientGetArgs", &g);
  ASSERT_NE(g.GetChild("gui_arg"), nullptr);
  EXPECT_EQ(g.GetChild("gui_arg")->GetChildString("b"), "2");
}

TEST(WidgetCommands, SaveValueToCommitDataAndLoadJsonData) {
  ZuWidget root(nullptr);
  auto* source = new Counting(&root, "source");
  source->value = "42";
  auto* target = new Counting(&root, "target");
  ZuGuiArgs a;
  Fill(a, {{"Value", "target"}});
  // The command asks the source for its value through "Get" and stores the answer in the target's
  // arguments under "gui_arg", together with a "key" entry.
  source->ExecCommand(u"SaveValueTo", &a);
  // The entry is a bag with children and has no text of its own, so reading it as text gives an
  // empty string.
  EXPECT_EQ(target->GetGuiArg("gui_arg"), "");
  ZuGuiArgs* stored = target->GetGuiArgs()->GetChild("gui_arg");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->GetChildString("Value"), "42");
  EXPECT_EQ(stored->GetChildString("key"), "gui_arg");
  Fill(a, {{"Value", "missing"}});
  source->ExecCommand(u"SaveValueTo", &a);  // nothing else changes

  ZuGuiArgs c;
  Fill(c, {{"Value", "new"}});
  source->ExecCommand(u"CommitData", &c);
  EXPECT_EQ(source->committed, "new");

  // LoadJsonData keeps a copy of the bag and hands each value to the element it names.
  struct Bound : ZuWidget {
    explicit Bound(ZuWidget* p, const char16_t* id) : ZuWidget(p) { element_id = id; }
    void BindDocument(const std::string& key, ZuGuiArgs* args) override {
      got_key = key;
      got_narrow = args->GetString();
      got_wide = args->GetWString();
    }
    std::string got_key, got_narrow;
    std::u16string got_wide;
  };
  auto* narrow = new Bound(&root, u"title");
  auto* wide = new Bound(&root, u"author");
  wide->SetAttribute("unicode", "true");
  ZuGuiArgs json;
  json.SetChildStrings("title", "T", u"wide T");
  json.SetChildStrings("author", "A", u"wide A");
  json.SetChildString("nobody", "x");
  // Each child of the bag goes to the widget whose id equals its name. title, without the unicode
  // flag, gets the narrow text and an empty wide one; author gets the wide one. "nobody" matches
  // no widget but is still kept in root's store.
  root.ExecCommand(u"LoadJsonData", &json);
  EXPECT_EQ(narrow->got_key, "title");
  EXPECT_EQ(narrow->got_narrow, "T");
  EXPECT_EQ(narrow->got_wide, u"");
  EXPECT_EQ(wide->got_wide, u"wide A");
  EXPECT_EQ(root.GetGuiArg("nobody"), "x");
  ZuGuiArgs empty;
  EXPECT_FALSE(root.ApplyArgsToChildren(&empty));
  EXPECT_EQ(root.GetGuiArg("title"), "T");  // an empty bag leaves the store as it was
}

TEST(WidgetCommands, PointerCacheIsAWeakHandle) {
  ZuWidget root(nullptr);
  auto* frame = new Counting(&root, "frame");
  auto* target = new Counting(frame, "target");
  auto* caller = new Counting(&root, "caller");
  ZuGuiArgs run;
  // The bag serves two readers: "func" names the command to run on the remembered widget, and
  // "Value" is that command's own argument.
  Fill(run, {{"Value", "false"}});
  run.SetChildWString("func", u"SetVisible");
  caller->ExecCommand(u"CachePointerExec", &run);  // nothing cached yet
  EXPECT_TRUE(target->IsVisible());
  ZuGuiArgs cache;
  Fill(cache, {{"frame", "frame"}, {"element_id", "target"}});
  caller->ExecCommand(u"CachePointer", &cache);
  caller->ExecCommand(u"CachePointerExec", &run);
  EXPECT_FALSE(target->IsVisible());
  ZuGuiArgs bad;
  Fill(bad, {{"frame", "nope"}, {"element_id", "target"}});
  caller->ExecCommand(u"CachePointer", &bad);  // a failed lookup keeps the remembered widget
  // target is gone after this call. The cache must notice that, since running SetVisible through a
  // plain stored pointer would touch freed memory.
  frame->DestroyChild(target);
  caller->ExecCommand(u"CachePointerExec", &run);  // the destroyed widget is never reached
  caller->ExecCommand(u"ClearCachePointer", &run);
}

TEST(WidgetCommands, FileInFolderAsksTheShellToShowTheFile) {
  std::vector<std::vector<std::string>> runs;
  // The runner only notes the arguments and reports success, so no file manager is started.
  velm::SetShellRunnerForTesting([&](const std::vector<std::string>& argv) {
    runs.push_back(argv);
    return true;
  });
  // mkdtemp writes the real name over the X's, so it needs an array it can change.
  char tmpl[] = "/tmp/zufolderXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string file = std::string(tmpl) + "/book.txt";
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  ZuWidget w(nullptr);
  ZuGuiArgs a;
  a.SetChildWString("Value", NarrowToWide(file, 0));
  w.ExecCommand(u"FileInFolder", &a);
  ASSERT_EQ(runs.size(), 1u);
  // Only the folder's name has to appear in some argument; the program and its options are left
  // open.
  bool names_folder = false;
  for (const std::string& arg : runs[0])
    if (arg.find(tmpl) != std::string::npos) names_folder = true;
  EXPECT_TRUE(names_folder);
  ZuGuiArgs empty;
  w.ExecCommand(u"FileInFolder", &empty);  // no path: nothing
  EXPECT_EQ(runs.size(), 1u);
  // The runner refers to the local list, so it has to be removed before that goes away.
  velm::SetShellRunnerForTesting(nullptr);
  std::remove(file.c_str());
  rmdir(tmpl);
}

class PopupLayerCommand : public ::testing::Test {
 protected:
  // popup_layer leaves work to posted tasks, so each test needs a loop; RunUntilIdle then decides
  // when the tasks take place.
  velm::testing::ScopedUiLoop loop_;
};

TEST_F(PopupLayerCommand, DestroyAndAnimatedDestroyRetireTheLayerLater) {
  ZuWidget owner(nullptr);
  auto* l = new ZuWidget(nullptr);
  l->SetParent(&owner);
  owner.SetLayer(l);
  ZuGuiArgs a;
  Fill(a, {{"command", "anime_destory"}});
  // With no time to wait for, one RunUntilIdle is enough to complete the hide.
  l->anime_interval = 0;
  owner.ExecCommand(u"popup_layer", &a);
  EXPECT_EQ(owner.GetLayer(), l);  // the hide runs from a posted task
  base::test::RunUntilIdle();
  EXPECT_EQ(owner.GetLayer(), nullptr);
  EXPECT_FALSE(owner.HasDetachedLayers());
  owner.ExecCommand(u"popup_layer", &a);  // no layer: the task finds nothing
  base::test::RunUntilIdle();
  auto* l2 = new ZuWidget(nullptr);
  l2->SetParent(&owner);
  owner.SetLayer(l2);
  ZuGuiArgs d;
  Fill(d, {{"command", "destory"}});
  // Unlike the animated form, this takes the layer from its owner at once; the object then waits
  // among the detached layers until the loop runs.
  owner.ExecCommand(u"popup_layer", &d);
  EXPECT_EQ(owner.GetLayer(), nullptr);
  EXPECT_TRUE(owner.HasDetachedLayers());
  base::test::RunUntilIdle();
  EXPECT_FALSE(owner.HasDetachedLayers());
  ZuGuiArgs other;
  Fill(other, {{"command", "nonsense"}});
  owner.ExecCommand(u"popup_layer", &other);
}

class ConvertImageCommand : public ::testing::Test {
 protected:
  // Each test gets a new folder with a known 40 x 20 picture; an ASSERT that fails here keeps the
  // test body from running.
  void SetUp() override {
    char tmpl[] = "/tmp/zuconvXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // A 40 x 20 PNG to convert.
    Gdiplus::Bitmap bmp(40, 20, Gdiplus::PixelFormat32bppARGB);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) bmp.SetPixel(x, y, Gdiplus::Color(255, 200, 10, 10));
    CLSID png{};
    ASSERT_GE(ZuWidget::GetImageEncoderClsid(u"image/png", &png), 0);
    source_ = dir_ + "/photo.png";
    ASSERT_EQ(bmp.Save(NarrowToWide(source_, 0).c_str(), &png), Gdiplus::Ok);
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  bool Exists(const std::string& name) { return access((dir_ + "/" + name).c_str(), F_OK) == 0; }
  std::string dir_, source_;
};

TEST_F(ConvertImageCommand, WritesSevenScaledCopies) {
  ZuWidget w(nullptr);
  ZuGuiArgs a;
  a.SetChildWString("path", NarrowToWide(source_, 0));
  w.ExecCommand(u"ConvertImage", &a);
  EXPECT_EQ(a.GetChildString("result"), "true");
  for (const char* name : {"photo60.jpg", "photo60.png", "photo30.jpg", "photo30.png", "photo20.jpg", "photo20.png"})
    EXPECT_TRUE(Exists(name)) << name;
  EXPECT_FALSE(Exists("photo.jpg"));  // the 100-pixel copy is PNG only, under the source's own name
  Gdiplus::Bitmap small(NarrowToWide(dir_ + "/photo20.png", 0).c_str());
  EXPECT_EQ(small.GetWidth(), 23u);
  // The source was 40 pixels wide; 100 shows that the command wrote its largest copy over it.
  Gdiplus::Bitmap big(NarrowToWide(source_, 0).c_str());
  EXPECT_EQ(big.GetWidth(), 100u);
}

TEST_F(ConvertImageCommand, RefusesRelativePathsAndNamesWithoutExtension) {
  ZuWidget w(nullptr);
  // A dot in a folder name is not an extension; a relative path is not read.
  std::string odd = dir_ + "/v1.0";
  ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
  // The copy is a readable picture, so only its missing extension can be the reason for a refusal.
  std::string cmd = "cp '" + source_ + "' '" + odd + "/noext'";
  ASSERT_EQ(system(cmd.c_str()), 0);
  for (const std::string& path : {odd + "/noext", std::string("photo.png"), std::string(""), dir_ + "/missing.png"}) {
    ZuGuiArgs a;
    a.SetChildWString("path", NarrowToWide(path, 0));
    w.ExecCommand(u"ConvertImage", &a);
    // A refusal shows as a missing "result", not as "false"; the bag is new for each path, so no
    // earlier answer can hide it.
    EXPECT_EQ(a.FindChild("result"), nullptr) << path;
  }
  // Searching the whole path for the last dot would find the one in "v1.0" and cut there, which
  // would make "v1" + "60" + ".png" beside the folder.
  EXPECT_FALSE(Exists("v160.png"));
}

}  // namespace
