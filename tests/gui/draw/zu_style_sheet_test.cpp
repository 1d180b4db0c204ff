/*
 * Checks how colour and style texts become colour entries and per-class style records, and what
 * malformed or extreme values turn into. The colour map, style sheet and package reader are shared
 * objects that keep their contents between calls, so the tests use their own class names and the
 * image test resets the reader. A style text may refer to colours in the map by "$name" and to
 * images in a package, so both are set up before the sheet is parsed. Parse registers new sets,
 * while Reparse edits those already registered.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gui/draw/skin_image.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/draw/zu_style_sheet.h"
#include "gui/public/zu_gui_init.h"
#include "png_fixture.h"
#include "zip_fixture.h"

namespace {

TEST(ColorMapTest, ParsesNamedColours) {
  ColorMap* map = GetColorMap();
  EXPECT_TRUE(map->Parse("#red{:'255,255,0,0'}"));
  // The text order is alpha, red, green, blue, but the stored value is 0xAABBGGRR. Red 255
  // therefore ends up in the lowest byte.
  EXPECT_EQ(map->Find("red"), 0xFF0000FFu);
  EXPECT_TRUE(map->Parse("#page_bg{:'128, 1, 2, 3'}\n#broken{:''}#nocolon{255}#half{:'10,20'}"));
  EXPECT_EQ(map->Find("page_bg"), 0x80030201u);
  EXPECT_EQ(map->Find("broken"), 0u);  // an empty value reads as four zeros
  // An entry without a colon is skipped without failing the parse, and an unknown name reads as
  // opaque white. Entries after it are still read.
  EXPECT_EQ(map->Find("nocolon"), 0xFFFFFFFFu);
  EXPECT_EQ(map->Find("half"), 0x0A000014u);  // missing numbers read as 0
  EXPECT_EQ(map->Find("RED"), 0xFFFFFFFFu);   // names are case-sensitive
  map->Set("x", 7);
  EXPECT_EQ(map->Find("x"), 7u);
}

TEST(StyleSheetTest, OneClassOneState) {
  StyleSheet* sheet = GetStyleSheet();
  ASSERT_TRUE(sheet->Parse("#b{normal:{bkcolor:'255,1,2,3';};};"));
  StyleStateSet* b = sheet->FindClass(u"b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->normal().bk_color, 0xFF030201u);
  EXPECT_EQ(b->normal().text_color, 0xff696969u);  // defaults stay
  EXPECT_EQ(b->normal().border_width, 1);
  EXPECT_DOUBLE_EQ(b->normal().round_offset, 0.5);
  // Only the named state is filled, so the hover colour stays 0.
  EXPECT_EQ(b->onmouseover().bk_color, 0u);
  EXPECT_EQ(sheet->FindClass(u"B"), nullptr);
}

TEST(StyleSheetTest, HugeSizesAndInsetsSaturate) {
  // x + width of 2147483647 + 1 would overflow: values are held to +-2^24.
  StyleSheet* sheet = GetStyleSheet();
  ASSERT_TRUE(sheet->Parse("#h{basic:{width:'99999999999';height:'-99999999999';};"
                           "normal:{padding:'2147483647,0,1,0';shadow-padding:'-2147483648,-5,-2147483648,9';"
                           "textpadding:'1,2,3,4';};};"));
  StyleStateSet* h = sheet->FindClass(u"h");
  ASSERT_NE(h, nullptr);
  // The last two numbers are width and height, added to x and y after clamping: right is 2^24 + 1,
  // bottom 0 + 0.
  EXPECT_EQ(h->normal().padding, ZuRect(1 << 24, 0, (1 << 24) + 1, 0));
  // Both x and width clamp to -2^24, so right is -2^25. Bottom is -5 + 9 = 4.
  EXPECT_EQ(h->normal().shadow_padding, ZuRect(-(1 << 24), -5, -(1 << 25), 4));
  EXPECT_EQ(h->normal().text_padding, ZuRect(1, 2, 4, 6));
  // The text exceeds even a 32-bit integer and must saturate, not wrap.
  EXPECT_EQ(h->basic().size.Width(), 1 << 24);
  EXPECT_EQ(h->basic().size.Height(), -(1 << 24));
}

TEST(StyleSheetTest, FullClassWithEveryKey) {
  GetColorMap()->Parse("#accent{:'255,10,20,30'}#abc{:'255,9,9,9'}");
  const char* text =
      "#btn{basic:{width:'80';height:'24';cursor:'hand';};"
      "normal:{bkcolor:'$accent';bordercolor:'255,0,0,255';textcolor:'200,1,1,1';"
      "shadow-color:'100,5,5,5';shadow-padding:'1,2,3,4';shadow-offset:'0,1,0,1';"
      "gradient-top:'255,1,1,1';gradient-bottom:'255,2,2,2';padding:'4,3,2,1';textpadding:'9,8,7,6';"
      "radius:'6';round_offset:'0.5';textbold:'true';border-width:'2';};"
      "onmouseover:{bkcolor:'$abc';};"
      "disable:{textbold:'maybe';};};"
      "#btn2{onmouseovernormal:{bordercolor:'255,7,7,7';};};";
  ASSERT_TRUE(GetStyleSheet()->Parse(text));
  StyleStateSet* s = GetStyleSheet()->FindClass(u"btn");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->basic().size.Width(), 80);
  EXPECT_EQ(s->basic().size.Height(), 24);
  EXPECT_EQ(s->basic().cursor, "hand");
  const StyleRecord& n = s->normal();
  // "$accent" stands for 255,10,20,30, which gives 0xFF, 0x1E, 0x14, 0x0A from the top byte down.
  EXPECT_EQ(n.bk_color, 0xFF1E140Au);
  EXPECT_EQ(n.text_color, 0xC8010101u);
  // The text has no key for the flag itself, only shadow-* keys with the details. The gradient
  // flag below is checked in the same way.
  EXPECT_TRUE(n.shadow);
  EXPECT_EQ(n.shadow_color, 0x64050505u);
  EXPECT_EQ(n.shadow_padding, ZuRect(1, 2, 4, 6));
  EXPECT_TRUE(n.gradient);
  EXPECT_EQ(n.gradient_bottom, 0xFF020202u);
  // "padding" is its own key: "textpadding" and "shadow-padding" do not feed it.
  EXPECT_EQ(n.padding, ZuRect(4, 3, 6, 4));
  // 9 + 7 = 16 and 8 + 6 = 14 are the right and bottom edges.
  EXPECT_EQ(n.text_padding, ZuRect(9, 8, 16, 14));
  EXPECT_EQ(n.radius, 6);
  // A written 0.5 becomes 0, whereas a record without the key keeps its default of 0.5.
  EXPECT_DOUBLE_EQ(n.round_offset, 0.0);  // integer part only
  EXPECT_TRUE(n.text_bold);
  EXPECT_EQ(n.border_width, 2);
  // "$abc" is too short a value: ignored.
  EXPECT_EQ(s->onmouseover().bk_color, 0u);
  EXPECT_EQ(n.border_color, 0xFFFF0000u);
  // A state whose name contains "normal" fills the normal record, not the hover one.
  StyleStateSet* s2 = GetStyleSheet()->FindClass(u"btn2");
  ASSERT_NE(s2, nullptr);
  EXPECT_EQ(s2->normal().border_color, 0xFF070707u);
  EXPECT_EQ(s2->onmouseover().border_color, 0u);
  // A word other than a known truth value leaves the text not bold.
  EXPECT_FALSE(s->disable().text_bold);
}

TEST(StyleSheetTest, PaddingInsideLongerKeysIsNotPadding) {
  ASSERT_TRUE(GetStyleSheet()->Parse("#p{normal:{textpadding:'1,1,1,1';shadow-padding:'2,2,2,2';};};"));
  StyleStateSet* p = GetStyleSheet()->FindClass(u"p");
  ASSERT_NE(p, nullptr);
  // Both longer keys end in "padding", so a plain substring search would wrongly find a value
  // here.
  EXPECT_EQ(p->normal().padding, ZuRect());
  EXPECT_EQ(p->normal().text_padding, ZuRect(1, 1, 2, 2));
  EXPECT_EQ(p->normal().shadow_padding, ZuRect(2, 2, 4, 4));
}

TEST(StyleSheetTest, MalformedTextsEndWithFalse) {
  StyleSheet* sheet = GetStyleSheet();
  // A line break before the first class fails the whole text, unlike one between classes.
  EXPECT_FALSE(sheet->Parse("\n#x1{normal:{radius:'1';};};"));
  EXPECT_EQ(sheet->FindClass(u"x1"), nullptr);
  EXPECT_FALSE(sheet->Parse("no braces at all"));
  // The second class has an empty name, which ends the parse after ok1 is registered.
  EXPECT_FALSE(sheet->Parse("#ok1{normal:{radius:'3';};};#{normal:{};};"));
  ASSERT_NE(sheet->FindClass(u"ok1"), nullptr);  // classes before the fault stay
  EXPECT_FALSE(sheet->Parse("#empty{}"));
  EXPECT_EQ(sheet->FindClass(u"empty"), nullptr);
  // A line break before the next class is fine.
  EXPECT_TRUE(sheet->Parse("#l1{normal:{radius:'1';};};\n#l2{normal:{radius:'2';};};"));
  ASSERT_NE(sheet->FindClass(u"l2"), nullptr);
  EXPECT_EQ(sheet->FindClass(u"l1")->normal().radius, 1);
  EXPECT_EQ(sheet->FindClass(u"l2")->normal().radius, 2);
}

TEST(StyleSheetTest, RedefinitionReplacesButOldSetsLive) {
  StyleSheet* sheet = GetStyleSheet();
  ASSERT_TRUE(sheet->Parse("#r{normal:{radius:'1';};};"));
  StyleStateSet* old = sheet->FindClass(u"r");
  ASSERT_TRUE(sheet->Parse("#r{normal:{radius:'9';};};"));
  StyleStateSet* now = sheet->FindClass(u"r");
  // Parse builds a new set instead of overwriting, so a pointer taken earlier keeps its old
  // values.
  EXPECT_NE(now, old);
  EXPECT_EQ(now->normal().radius, 9);
  EXPECT_EQ(old->normal().radius, 1);  // still readable by widgets that hold it
}

TEST(StyleSheetTest, ReparseChangesRegisteredSetsInPlace) {
  StyleSheet* sheet = GetStyleSheet();
  ASSERT_TRUE(sheet->Parse("#rp{normal:{bkcolor:'255,1,1,1';radius:'4';textcolor:'255,2,2,2';};};"));
  StyleStateSet* set = sheet->FindClass(u"rp");
  // Reparse neither adds the unknown class nor fails because of it.
  EXPECT_TRUE(sheet->Reparse("#rp{normal:{bkcolor:'255,9,9,9';};};#unknown{normal:{radius:'1';};};"));
  // The set is the same object, so holders of the pointer see the new values at once.
  EXPECT_EQ(sheet->FindClass(u"rp"), set);
  EXPECT_EQ(set->normal().bk_color, 0xFF090909u);
  EXPECT_EQ(set->normal().text_color, 0xFF020202u);  // untouched
  // Missing keys are not treated alike: the radius falls from 4 to 0 while the text colour
  // survives.
  EXPECT_EQ(set->normal().radius, 0);                // a block without radius sets 0
  EXPECT_EQ(sheet->FindClass(u"unknown"), nullptr);
  EXPECT_FALSE(sheet->Reparse("#rp{}"));
}

TEST(StyleSheetTest, ImageKeyUsesTheSkinCache) {
  // The reader is shared, so state left by an earlier test must go before this package is used.
  GetPackageReader()->ResetForTesting();
  ZuGuiInitParams p;
  p.use_package = 1;
  StoreGuiSettings(p);
  TempDir dir;
  PngSpec png;
  png.width = 2;
  png.height = 3;
  png.data.assign(2 * 3 * 4, 255);
  std::string pkg = dir / "reader.res";
  ASSERT_TRUE(WriteZip(pkg, {{"default/frame/bg.png", EncodePng(png)}}));
  size_t n;
  // The image key names no package, so this read gives the reader its path beforehand. The entry
  // need not exist, as delete[] accepts null.
  delete[] GetPackageReader()->ReadEntry(pkg.c_str(), "none", &n);
  // The style text holds a single backslash, and the image is found under default/frame/bg.png in
  // the package.
  ASSERT_TRUE(GetStyleSheet()->Parse("#img{normal:{image:'frame\\bg.png';};};"));
  StyleRecord& r = GetStyleSheet()->FindClass(u"img")->normal();
  ASSERT_NE(r.image, nullptr);
  // Equal pointers show that the style record and a direct lookup share one cached image.
  EXPECT_EQ(r.image, GetSkinImage(u"frame\\bg.png"));
  EXPECT_EQ(r.image->height, 3);
  // Runs while dir still exists, so the shared reader does not carry this test's package into
  // later tests.
  GetPackageReader()->ResetForTesting();
}

TEST(StyleHelpers, ExtractAndNumbers) {
  EXPECT_EQ(ExtractBetween("a:'xy';b", "a:'", "';"), "xy");
  EXPECT_EQ(ExtractBetween("nothing", "a:'", "';"), "");
  // A missing end mark gives an empty string, not the rest of the text.
  EXPECT_EQ(ExtractBetween("a:'open", "a:'", "';"), "");
  EXPECT_EQ(ParseIntOrZero(""), 0);
  EXPECT_EQ(ParseIntOrZero("12px"), 12);
  EXPECT_DOUBLE_EQ(ParseNumberOrZero("3.9"), 3.0);
  EXPECT_EQ(ParseRectXYWH("1,2,3,4"), ZuRect(1, 2, 4, 6));
  // Semicolons separate numbers as commas do: alpha 255, red 0, green 128, blue 255 give
  // 0xFFFF8000.
  EXPECT_EQ(ParseStyleColor("255;0;128;255"), 0xFFFF8000u);
  // An unknown name takes the colour map's opaque white.
  EXPECT_EQ(ParseStyleColor("$nosuchname"), 0xFFFFFFFFu);
}

}  // namespace
