// The include check's own rules: a fixture house with one back edge in each place the check looks, one
// weak declaration and one upward type declaration, and small trees written for each rule.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "layers/include_rules.h"

namespace layers_test {
namespace {

namespace fs = std::filesystem;

// Pins the findings in the fixture tree by exact number as well as content, so a fault that is
// missed and one reported by mistake both fail here. A change to the fixture's files has to be
// matched by the lines, names and counts below.
TEST(IncludeRules, FindsTheFaultsOfTheFixtureHouseAndNothingElse) {
  // VELM_LAYER_FIXTURES has to be a path defined by the build; the house folder under it is the
  // root handed to CheckTree and so must carry a layers.txt.
  const Report r = CheckTree(fs::path(VELM_LAYER_FIXTURES) / "house");
  EXPECT_TRUE(r.errors.empty()) << Describe(r);
  // An ASSERT ends the test here on a wrong count, since the lookups below take it that there are
  // exactly three edges, one per file.
  ASSERT_EQ(r.back_edges.size(), 3u) << Describe(r);
  std::map<std::string, BackEdge> by_file;
  for (const BackEdge& e : r.back_edges) by_file[e.file] = e;
  // Inside platform/: the kit includes a window header.
  const BackEdge& base = by_file["platform/base/loop.cpp"];
  EXPECT_EQ(base.line, 2);
  // The written name and the target differ: there is no match beside the including file
  // (platform/base/win/user.h) or directly under the root (win/user.h), so the name resolves
  // through a search folder to platform/win/user.h.
  EXPECT_EQ(base.written, "win/user.h");
  EXPECT_EQ(base.target, "platform/win/user.h");
  // Both files also lie in the root's platform layer, but the edge belongs to the deepest layered
  // folder that holds both, so the layers compared are base and win.
  EXPECT_EQ(base.folder, "platform");
  EXPECT_EQ(base.from, "base");
  EXPECT_EQ(base.to, "win");
  // Inside gui/: painting reaches up to the widget.
  const BackEdge& draw = by_file["gui/draw/painter.cpp"];
  EXPECT_EQ(draw.line, 1);
  EXPECT_EQ(draw.folder, "gui");
  EXPECT_EQ(draw.from, "draw");
  EXPECT_EQ(draw.to, "core");
  // Between top-level folders: the data connector includes the framework.
  const BackEdge& top = by_file["storelink/data.h"];
  EXPECT_EQ(top.line, 3);
  // The two files share no folder but the root, so the edge is charged to the root, which is
  // written as an empty string.
  EXPECT_EQ(top.folder, "");
  EXPECT_EQ(top.from, "storelink");
  EXPECT_EQ(top.to, "gui");
  // The whole map is compared, so a folder without back edges must not appear, not even with a
  // count of 0.
  EXPECT_EQ(r.CountByFolder(), (std::map<std::string, int>{{"", 1}, {"gui", 1}, {"platform", 1}}));
  // The product's weak declaration; not the comment's, the string's or the test's.
  ASSERT_EQ(r.weak_declarations.size(), 1u) << Describe(r);
  EXPECT_EQ(r.weak_declarations[0].file, "platform/base/loop.cpp");
  EXPECT_EQ(r.weak_declarations[0].line, 6);
  // The text is the whole source line with its outer blanks trimmed, not just the attribute that
  // matched.
  EXPECT_EQ(r.weak_declarations[0].text, "void StopWindows() __attribute__((weak));");
  // Painting declares the widget, which only the layer above defines; the system's type is no fault.
  ASSERT_EQ(r.upward_declarations.size(), 1u) << Describe(r);
  // Indexing is valid only because the ASSERT above has ended the test on any other size.
  const UpwardDeclaration& up = r.upward_declarations[0];
  EXPECT_EQ(up.file, "gui/draw/painter.h");
  EXPECT_EQ(up.line, 5);
  EXPECT_EQ(up.name, "Widget");
  EXPECT_EQ(up.defined_in, "gui/core/widget.h");
  EXPECT_EQ(up.folder, "gui");
  EXPECT_EQ(up.from, "draw");
  EXPECT_EQ(up.to, "core");
  // Every source of the house was read but the ignored folder's; the test's include of a file that is
  // not in the tree is no error in a layer that may use everything.
  EXPECT_EQ(r.files_read, 13);
}

// A tree written into a temporary folder for one case.
class WrittenTree : public ::testing::Test {
 protected:
  // Makes a new empty folder and points root_ at it. Besides gtest's own call before each test,
  // the table-driven tests call it by hand between cases.
  void SetUp() override {
    // mkdtemp writes the final name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char dir_template[] = "/tmp/velm_layers_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    root_ = dir_template;
  }
  // Removes the folder with everything in it. In the looping tests it runs once per case and once
  // more from gtest at the end, which clears the last case's tree.
  void TearDown() override { fs::remove_all(root_); }

  // Writes each entry (path from the root, then contents) and runs the check on the result. It
  // adds to whatever root_ already holds, so a case that needs a clean tree must renew the folder
  // first.
  Report Check(const std::map<std::string, std::string>& files) {
    for (const auto& [path, text] : files) {
      // An ofstream does not create missing folders. For a file at the root, such as layers.txt,
      // the parent is root_ itself, and create_directories accepts a folder that exists.
      fs::create_directories((root_ / path).parent_path());
      // The stream is a temporary, closed and flushed at the end of this statement, so the
      // contents are on disk before CheckTree reads them.
      std::ofstream(root_ / path) << text;
    }
    return CheckTree(root_);
  }

  fs::path root_;
};

// Each case is a tree with one fault in its order or its includes, and `said` is a piece of the
// message expected for it. For example, 'a: b' with 'b: a' lets a reach itself through b, which is
// an error even though no file includes anything.
TEST_F(WrittenTree, FaultsOfTheDeclaredOrderFailTheCheck) {
  const struct {
    const char* what;
    std::map<std::string, std::string> files;
    const char* said;
  } cases[] = {
      {"two layers that use each other", {{"layers.txt", "a: b\nb: a\n"}, {"a/x.h", ""}, {"b/y.h", ""}},
       "reaches itself again"},
      {"a folder with sources that is in no layer", {{"layers.txt", "a:\n"}, {"a/x.h", ""}, {"stray/y.h", ""}},
       "'stray' has sources but no place"},
      {"a file at the root that is in no layer", {{"layers.txt", "a:\n"}, {"a/x.h", ""}, {"loose.cpp", ""}},
       "'loose.cpp' has no place"},
      {"a layer named after nothing", {{"layers.txt", "a:\ngone:\n"}, {"a/x.h", ""}}, "'gone' is no child"},
      {"a use of no layer", {{"layers.txt", "a: nothere\n"}, {"a/x.h", ""}}, "'nothere' is no layer"},
      {"a child named twice", {{"layers.txt", "a:\nb a:\n"}, {"a/x.h", ""}, {"b/x.h", ""}}, "'a' is named twice"},
      {"a line without its colon", {{"layers.txt", "a\n"}, {"a/x.h", ""}}, "is written 'name"},
      {"an include the check cannot follow", {{"layers.txt", "a:\n"}, {"a/x.cpp", "#include \"nowhere.h\"\n"}},
       "\"nowhere.h\" is found nowhere"},
      {"an include of a file outside every layer",
       {{"layers.txt", "ignore gen\na:\n"}, {"a/x.cpp", "#include \"gen/made.h\"\n"}, {"gen/made.h", ""}},
       "names gen/made.h, which is in no layer"},
      {"a search folder in an inner order",
       {{"layers.txt", "a:\n"}, {"a/layers.txt", "search a\nin:\n"}, {"a/in/x.h", ""}},
       "'search' belongs in the root's"},
      {"no order at the root", {{"a/x.h", ""}}, "no layers.txt at the root"},
  };
  for (const auto& c : cases) {
    // Adds the case's name to any failure in this round of the loop; without it, all cases would
    // report the same line.
    SCOPED_TRACE(c.what);
    // Swaps the folder for a fresh one, as files left from the previous case would become part of
    // this tree. TearDown comes first because SetUp overwrites root_, and the old path would be
    // lost.
    TearDown();
    SetUp();
    const Report r = Check(c.files);
    ASSERT_FALSE(r.errors.empty());
    // Looks for the piece anywhere in the full description, so the rest of the wording may change
    // and further errors may stand beside it.
    EXPECT_NE(Describe(r).find(c.said), std::string::npos) << Describe(r);
  }
}

// Each case gives a valid order and the exact number of includes that break it. With 'a:', 'b: a'
// and 'c: b', c may include a/x.h because permission passes through b, giving 0. With 'a:' and '.:
// a', face.h may include a/x.h but not the reverse, giving 1.
TEST_F(WrittenTree, WhatALayerMayUse) {
  const struct {
    const char* what;
    std::map<std::string, std::string> files;
    // The number also shows which file a name resolved to: from low/x.h, a quoted y.h finds
    // low/y.h in its own layer (0), while <y.h> skips that folder and finds the root's y.h, which
    // low may not use (1).
    size_t back_edges;
  } cases[] = {
      {"down the order", {{"layers.txt", "low:\nhigh: low\n"}, {"low/x.h", ""}, {"high/y.h", "#include \"low/x.h\"\n"}}, 0},
      {"up the order", {{"layers.txt", "low:\nhigh: low\n"}, {"low/x.h", "#include \"high/y.h\"\n"}, {"high/y.h", ""}}, 1},
      {"through what the used layer may use",
       {{"layers.txt", "a:\nb: a\nc: b\n"}, {"a/x.h", ""}, {"b/y.h", ""}, {"c/z.h", "#include \"a/x.h\"\n"}}, 0},
      {"a layer of two children, used as a whole",
       {{"layers.txt", "a b:\nc: a\n"}, {"a/x.h", "#include \"b/y.h\"\n"}, {"b/y.h", "#include \"a/x.h\"\n"},
        {"c/z.h", "#include \"b/y.h\"\n"}},
       0},
      {"two layers that name no use between them",
       {{"layers.txt", "a:\nb:\n"}, {"a/x.h", "#include \"b/y.h\"\n"}, {"b/y.h", ""}}, 1},
      {"everything, for a layer marked '*'",
       {{"layers.txt", "a:\nt: *\n"}, {"a/x.h", ""}, {"t/x.cpp", "#include \"a/x.h\"\n#include \"missing.h\"\n"}}, 0},
      {"the files at the root as one layer",
       {{"layers.txt", "a:\n.: a\n"}, {"a/x.h", "#include \"face.h\"\n"}, {"face.h", "#include \"a/x.h\"\n"}}, 1},
      {"a quoted name beside the file before the root's",
       {{"layers.txt", "low:\n.: low\n"}, {"low/x.h", "#include \"y.h\"\n"}, {"low/y.h", ""}, {"y.h", ""}}, 0},
      {"an angle-bracket name from the root only",
       {{"layers.txt", "low:\n.: low\n"}, {"low/x.h", "#include <y.h>\n"}, {"low/y.h", ""}, {"y.h", ""}}, 1},
      {"an angle-bracket name the tree does not have", {{"layers.txt", "a:\n"}, {"a/x.h", "#include <vector>\n"}}, 0},
      {"a name found under a search folder",
       {{"layers.txt", "search lib up\nlib:\nup: lib\n"}, {"lib/x.h", "#include \"y.h\"\n"}, {"up/y.h", ""}}, 1},
      {"inside a folder that declares its own order",
       {{"layers.txt", "lib:\n"}, {"lib/layers.txt", "low:\nhigh: low\n"}, {"lib/low/x.h", "#include \"lib/high/y.h\"\n"},
        {"lib/high/y.h", ""}},
       1},
      {"an order file the root's order does not reach",
       {{"layers.txt", "lib:\nt: *\n"}, {"t/sub/layers.txt", "low:\nhigh: low\n"},
        {"t/sub/low/x.h", "#include \"t/sub/high/y.h\"\n"}, {"t/sub/high/y.h", ""}, {"lib/x.h", ""}},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const Report r = Check(c.files);
    // A 0 below means something only if the order itself was accepted. This also holds the '*'
    // layer to its rule that an include found nowhere, as of missing.h, is no error there.
    EXPECT_TRUE(r.errors.empty()) << Describe(r);
    EXPECT_EQ(r.back_edges.size(), c.back_edges) << Describe(r);
  }
}

// Every snippet is written both to a product layer and to a layer marked '*', and only the
// product's copy may be reported.
TEST_F(WrittenTree, WeakDeclarationsInTheProduct) {
  const struct {
    const char* what;
    const char* code;
    // Expected for one copy of the snippet. The macro case expects 1 for its two lines: the use of
    // SEAM is not counted on top of its definition.
    size_t weak;
  } cases[] = {
      {"a weak declaration", "void f() __attribute__((weak));\n", 1},
      {"a weak definition", "__attribute__ ((weak)) int f() { return 0; }\n", 1},
      {"the reserved spelling among other attributes", "int f() __attribute__((used, __weak__));\n", 1},
      {"a weak reference", "static void g() __attribute__((weakref(\"f\")));\n", 1},
      {"the standard attribute", "[[gnu::weak]] void f();\n", 1},
      {"the pragma", "void f();\n#  pragma weak f\n", 1},
      {"a macro that stands for it", "#define SEAM __attribute__((weak))\nSEAM void f();\n", 1},
      {"a line comment", "// __attribute__((weak)) is not used here\nvoid f();\n", 0},
      {"a block comment", "/* #pragma weak f\n   [[gnu::weak]] */ void f();\n", 0},
      {"a string", "const char* s = \"__attribute__((weak))\";\nconst char* r = R\"x([[gnu::weak]])x\";\n", 0},
      {"other attributes", "int f() __attribute__((visibility(\"default\")));\nint weak = 0;\n", 0},
      {"a weak pointer", "#include <memory>\nstd::weak_ptr<int> w;\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const Report r = Check({{"layers.txt", "lib:\nt: *\n"}, {"lib/x.cpp", c.code}, {"t/x.cpp", c.code}});
    EXPECT_TRUE(r.errors.empty()) << Describe(r);
    EXPECT_EQ(r.weak_declarations.size(), c.weak) << Describe(r);
    // The count alone could not tell which of the two identical copies was found, so the file is
    // checked too.
    for (const WeakDeclaration& w : r.weak_declarations) EXPECT_EQ(w.file, "lib/x.cpp") << "tests may use weak symbols";
  }
}

// Checks forward declarations against the places where the type is defined. One definition within
// reach is enough to clear a declaration: with Row defined in both high/row.h and low/row.h,
// low/x.h may declare it, and the count is 0.
TEST_F(WrittenTree, TypesDeclaredBelowTheirLayer) {
  const std::string order = "low:\nhigh: low\n";
  const struct {
    const char* what;
    std::map<std::string, std::string> files;
    size_t upward;
  } cases[] = {
      {"a type only the layer above defines",
       {{"low/x.h", "#pragma once\nclass Row;\n"}, {"high/row.h", "class Row : public Base {\n int n;\n};\n"}}, 1},
      {"a struct, the export macro and the body on the next line",
       {{"low/x.h", "struct LIB_EXPORT Cell;\n"}, {"high/cell.h", "struct LIB_EXPORT Cell final\n{\n};\n"}}, 1},
      {"a type of the layer below", {{"high/x.h", "class Row;\n"}, {"low/row.h", "class Row {};\n"}}, 0},
      {"a type of the same layer", {{"low/x.h", "class Row;\n"}, {"low/row.h", "class Row {};\n"}}, 0},
      {"a type defined in the declaring file", {{"low/x.h", "class Row;\nclass Row {};\n"}, {"high/row.h", "class Row {};\n"}}, 0},
      {"a type also defined in a layer the file may use",
       {{"low/x.h", "class Row;\n"}, {"high/row.h", "class Row {};\n"}, {"low/row.h", "class Row {};\n"}}, 0},
      {"a type the tree does not define", {{"low/x.h", "struct _XDisplay;\n"}}, 0},
      {"a template declared ahead of its specialisations",
       {{"low/x.h", "template <typename S>\nclass Cb;\ntemplate <typename R>\nclass Cb<R(int)> final : Base {\n};\n"},
        {"high/y.h", "struct Cb {};\n"}},
       0},
      {"a declaration inside a class", {{"low/x.h", "class A {\n  class Row;\n};\n"}, {"high/row.h", "class Row {};\n"}}, 0},
      {"a type only named in a comment", {{"low/x.h", "// class Row;\n"}, {"high/row.h", "class Row {};\n"}}, 0},
      {"a declaration without a body is no definition", {{"low/x.h", "class Row;\n"}, {"high/row.h", "class Row;\n"}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // The table is const, so the shared files are added to a copy.
    std::map<std::string, std::string> files = c.files;
    files["layers.txt"] = order;
    // The order names both low and high, and a layer that matches no child is an error. Some cases
    // write files in only one of them, so an empty header keeps each folder present without adding
    // a declaration or definition.
    files["low/keep.h"] = "";
    files["high/keep.h"] = "";
    const Report r = Check(files);
    EXPECT_TRUE(r.errors.empty()) << Describe(r);
    EXPECT_EQ(r.upward_declarations.size(), c.upward) << Describe(r);
  }
}

}  // namespace
}  // namespace layers_test
