// The base attribute vocabulary: every value form, the defaults, and what repeated attributes keep.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget.h"
#include "gui/draw/agg_canvas.h"
#include "gui/draw/zu_style_sheet.h"

namespace {

TEST(WidgetAttributes, DefaultsOfANewWidget) {
  ZuWidget w(nullptr);
  EXPECT_EQ(w.border_width, 1);
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.enabled);
  EXPECT_TRUE(w.nine_texture);
  EXPECT_TRUE(w.relayout_once_pending);
  EXPECT_EQ(w.min_width, 30);
  EXPECT_EQ(w.max_width, 300);
  // Colours are held with alpha in the top byte, then blue, green and red: 0x96301C00 below is
  // alpha 150, red 0, green 28, blue 48.
  EXPECT_EQ(w.bk_color, 0xFFFFFFFFu);
  EXPECT_EQ(w.layer_bk_color, 0x32000000u);
  EXPECT_EQ(w.border_color, 0xFF696969u);
  EXPECT_EQ(w.dtext_color, 0x96301C00u);
  EXPECT_EQ(w.focus_line_color, 0xFF8A8D90u);
  // Rectangles hold edges, not sizes, so x 5, y 5, width 5, height 5 is stored as 5, 5, 10, 10.
  EXPECT_EQ(w.draw_bk_corner, ZuRect().SetXYWH(5, 5, 5, 5));
  EXPECT_EQ(w.anime_type, 1);
  EXPECT_EQ(w.cursor, 2);
  EXPECT_EQ(w.anime_interval, 800.0);
  EXPECT_EQ(w.forward_mode, 0);
  EXPECT_FALSE(w.IsEdgeHighlight());
  EXPECT_EQ(w.GetWidgetClass(), u"ZuWidget");
}

// Each row gives one attribute and its text to a new widget and looks at the result. Side effects
// count as much as values: bk_color also sets has_bk_color, border_color turns the border on, and
// resize_load_remote_doc marks a document as pending too.
TEST(WidgetAttributes, ValueFormsTable) {
  // Colour text is alpha, red, green, blue, each number cut to its low byte. In "255;1 2,300" blue
  // is 300 = 0x12C, which leaves 0x2C, so the result is 0xFF2C0201.
  struct Case {
    const char* name;
    // Numbers are read as far as they go: leading blanks are skipped and the rest dropped, so
    // "50%" gives 50 and " -3x" gives -3. Text without a number gives 0 and overwrites the
    // default, as "abc" does to the border width of 1.
    const char* value;
    // Word values must match exactly: "Hand" leaves the cursor at its default of 2 while "hand"
    // gives 31, and "1" does not turn the border on.
    std::function<bool(ZuWidget&)> check;
  };
  // Four numbers are read in two ways. bounds, padding, mask_padding and shadow_padding take x, y,
  // width, height: "1,2,3,4" becomes edges 1, 2, 4, 6. text_padding, font_awesom_padding and
  // desory_padding take four margins, so the width is left plus right: "1,2,3,4" gives width 1 + 3
  // and height 2 + 4, edges 1, 2, 5, 8. The last row expects alpha 0xFF, although the low byte of
  // 2^28 is 0, so colours do not go through the 2^28 bound.
  const Case cases[] = {
      {"bk_color", "255,255,0,0", [](ZuWidget& w) { return w.bk_color == 0xFF0000FFu && w.has_bk_color; }},
      {"bk_color", "50,0,0,0", [](ZuWidget& w) { return w.bk_color == 0x32000000u; }},
      {"bk_color", "255;1 2,300", [](ZuWidget& w) { return w.bk_color == 0xFF2C0201u; }},  // any separator, low bytes
      {"bk_color", "255,1", [](ZuWidget& w) { return w.bk_color == 0xFF000001u; }},  // missing numbers read 0
      {"bk_color", "", [](ZuWidget& w) { return w.bk_color == 0u; }},
      {"border_color", "255,0,0,255", [](ZuWidget& w) { return w.border_color == 0xFFFF0000u && w.border; }},
      {"padding", "5,5,-10,-10",
       [](ZuWidget& w) { return w.padding == ZuRect(5, 5, -5, -5) && w.padding.Width() == -10; }},
      {"text_padding", "4,2,4,2",
       [](ZuWidget& w) { return w.text_padding.left == 4 && w.text_padding.Width() == 8 && w.text_padding.Height() == 4; }},
      {"font_awesom_padding", "1,2,3,4",
       [](ZuWidget& w) { return w.font_awesome_padding == ZuRect(1, 2, 5, 8) && w.HasFontAwesomePadding(); }},
      {"desory_padding", "1,1,1,1", [](ZuWidget& w) { return w.GetDesoryPadding() == ZuRect(1, 1, 3, 3); }},
      {"mask_padding", "1,2,3,4", [](ZuWidget& w) { return w.GetMaskPadding() == ZuRect(1, 2, 4, 6); }},
      {"shadow_padding", "2,2,2,2", [](ZuWidget& w) { return w.GetShadowPadding() == ZuRect(2, 2, 4, 4); }},
      {"bounds", "10,20,30,40", [](ZuWidget& w) { return w.bounds == ZuRect(10, 20, 40, 60); }},
      {"bounds", " 10, 20", [](ZuWidget& w) { return w.bounds == ZuRect(10, 20, 10, 20); }},
      {"init_bounds", "1,2,3,4", [](ZuWidget& w) { return w.GetInitBounds() == ZuRect(1, 2, 4, 6); }},
      {"final_bounds", "1,2,3,4", [](ZuWidget& w) { return w.GetFinalBounds() == ZuRect(1, 2, 4, 6); }},
      {"draw_bk_corner", "3,4,5,6", [](ZuWidget& w) { return w.draw_bk_corner == ZuRect(3, 4, 8, 10); }},
      {"width", "101", [](ZuWidget& w) { return w.GetFixedWidth() == 101 && w.IsFixedWidth() && w.GetWidth() == 101; }},
      {"height", "50%", [](ZuWidget& w) { return w.GetFixedHeight() == 50 && w.HasFixedHeight(); }},
      {"round_radius", " -3x", [](ZuWidget& w) { return w.round_radius == -3; }},
      {"border_width", "abc", [](ZuWidget& w) { return w.border_width == 0; }},
      {"anime_interval", "0", [](ZuWidget& w) { return w.anime_interval == 0.0; }},
      {"min_width", "500", [](ZuWidget& w) { return w.min_width == 500 && w.max_width == 500; }},
      {"min_width", "0", [](ZuWidget& w) { return w.min_width == 30; }},
      {"max_width", "0", [](ZuWidget& w) { return w.max_width == 300 && !w.IsMaxWidthGiven(); }},
      {"max_width", "120", [](ZuWidget& w) { return w.max_width == 120 && w.IsMaxWidthGiven(); }},
      {"visible", "TRUE", [](ZuWidget& w) { return w.visible; }},
      {"visible", "false", [](ZuWidget& w) { return !w.visible; }},
      {"nine_texture", "false", [](ZuWidget& w) { return !w.nine_texture; }},
      {"border", "1", [](ZuWidget& w) { return !w.border; }},
      {"unicode", "true", [](ZuWidget& w) { return w.IsUnicode(); }},
      {"enable", "false", [](ZuWidget& w) { return !w.IsEnabled(); }},
      {"cursor", "hand", [](ZuWidget& w) { return w.cursor == 31; }},
      {"cursor", "Hand", [](ZuWidget& w) { return w.cursor == 2; }},
      {"cursor", "normal", [](ZuWidget& w) { return w.cursor == 0; }},
      {"anime_type", "custom", [](ZuWidget& w) { return w.anime_type == 3; }},
      {"anime_type", "visible", [](ZuWidget& w) { return w.anime_type == 2; }},
      {"anime_type", "default", [](ZuWidget& w) { return w.anime_type == 0; }},
      {"anime_type", "hiding", [](ZuWidget& w) { return w.anime_type == 1; }},
      {"render_type", "alpha", [](ZuWidget& w) { return w.render_type == 1; }},
      {"layer_bk_color", "50,0,0,0", [](ZuWidget& w) { return w.layer_bk_color == 0x32000000u && w.has_layer_bk_color; }},
      {"id", "名字", [](ZuWidget& w) { return w.element_id == u"名字"; }},
      {"tooltip", "tip", [](ZuWidget& w) { return w.GetTooltip() == u"tip"; }},
      {"tab_id", "next", [](ZuWidget& w) { return w.GetTabId() == u"next"; }},
      {"data_source", "rows", [](ZuWidget& w) { return w.GetDataSource() == "rows" && w.IsBoundToSource(); }},
      {"hover_visible", "tools", [](ZuWidget& w) { return w.GetHoverVisible() == u"tools" && w.HasHoverVisible(); }},
      {"hover_visible", "", [](ZuWidget& w) { return !w.HasHoverVisible(); }},
      {"remote_doc", "doc", [](ZuWidget& w) { return w.GetRemoteDocName() == "doc" && w.HasPendingRemoteDoc(); }},
      {"remote_doc", "", [](ZuWidget& w) { return !w.HasPendingRemoteDoc(); }},
      {"resize_load_remote_doc", "doc",
       [](ZuWidget& w) { return w.HasPendingRemoteDoc() && w.IsResizeLoadRemoteDoc(); }},
      {"loading_doc", "wait.xml", [](ZuWidget& w) { return w.GetLoadingDoc() == "wait.xml"; }},
      {"data_load_rule", "rule", [](ZuWidget& w) { return w.GetDataLoadRule() == "rule"; }},
      {"cache_parent", "true", [](ZuWidget& w) { return w.IsCacheParent(); }},
      {"auto_bind_layer", "true", [](ZuWidget& w) { return w.IsAutoBindLayer(); }},
      {"list_auto_center", "true", [](ZuWidget& w) { return w.IsListAutoCenter(); }},
      {"list_up_center", "true", [](ZuWidget& w) { return w.IsListUpCenter(); }},
      {"context_fix", "true", [](ZuWidget& w) { return w.IsContextFix(); }},
      {"real_time", "true", [](ZuWidget& w) { return w.IsRealTime(); }},
      {"dashline3", "true", [](ZuWidget& w) { return w.IsDashline3(); }},
      {"auto_width", "true", [](ZuWidget& w) { return w.IsAutoWidth(); }},
      {"all_update", "true", [](ZuWidget& w) { return w.IsAllUpdate(); }},
      {"load_data", "true", [](ZuWidget& w) { return w.IsLoadData(); }},
      {"gui_arg", "{a:1}", [](ZuWidget& w) { return w.GetGuiArgs()->GetChild("gui_arg") != nullptr; }},
      {"no_such_attribute", "x", [](ZuWidget& w) { return w.GetWidth() == 0; }},
      // Numbers beyond any screen are held to 2^28, so positions plus sizes cannot overflow.
      {"bounds", "10,0,2147483647,99999999999",
       [](ZuWidget& w) { return w.bounds == ZuRect(10, 0, 10 + (1 << 28), 1 << 28); }},
      {"width", "-99999999999", [](ZuWidget& w) { return w.GetFixedWidth() == -(1 << 28); }},
      {"bk_color", "99999999999,1,2,3", [](ZuWidget& w) { return w.bk_color == (0x030201u | (0xFFu << 24)); }},
  };
  for (const Case& c : cases) {
    // A new widget per row keeps the defaults known; some rows, such as min_width "0" giving 30,
    // prove that a value was ignored.
    ZuWidget w(nullptr);
    w.SetAttribute(c.name, c.value);
    EXPECT_TRUE(c.check(w)) << c.name << "=" << c.value;
  }
}

TEST(WidgetAttributes, RepeatedAttributesKeepWhatTheyShould) {
  // If parsing failed, both the widget's style and FindClass could be null and the comparisons
  // below would pass for nothing, hence the ASSERT.
  ASSERT_TRUE(GetStyleSheet()->Parse("#attr_one{normal:{bkcolor:'255,1,1,1';};};#attr_two{normal:{bkcolor:'255,2,2,2';};};"));
  ZuWidget w(nullptr);
  w.SetAttribute("class", "missing");  // unknown: stays unset
  EXPECT_EQ(w.GetClassStyle(), nullptr);
  w.SetAttribute("class", "attr_one");
  w.SetAttribute("class", "attr_two");  // the first style found stays
  EXPECT_EQ(w.GetClassStyle(), GetStyleSheet()->FindClass(u"attr_one"));
  // ico_class has a slot of its own, so the style already held by class does not block it.
  w.SetAttribute("ico_class", "attr_two");
  EXPECT_EQ(w.GetIconClassStyle(), GetStyleSheet()->FindClass(u"attr_two"));
  w.SetAttribute("hover_visible", "a");
  w.SetAttribute("hover_visible", "");
  EXPECT_TRUE(w.HasHoverVisible());  // the flag stays
  w.SetAttribute("onclick", "$('#a').f();");
  // Unlike class, onclick adds up: the second script is kept beside the first, so both calls are
  // there.
  w.SetAttribute("onclick", "$('#b').g();");
  EXPECT_EQ(w.GetClickCalls().size(), 2u);
}

TEST(WidgetAttributes, TabFocusTakesTheFocusHolder) {
  // Counts OnHoverLost, the call through which the old focus holder learns that another widget
  // took over.
  struct Focusable : ZuWidget {
    Focusable() : ZuWidget(nullptr) {}
    void OnHoverLost(ZuWidget*) override { ++lost; }
    int lost = 0;
  } a, b;
  a.SetAttribute("tab_focus", "true");
  EXPECT_TRUE(a.HasTabFocus());
  EXPECT_EQ(GetFocusManager()->GetWidget(), &a);
  b.SetAttribute("tab_focus", "true");
  EXPECT_EQ(a.lost, 1);  // the previous holder is told
  // a no longer holds the focus, so switching its own flag off must not take it from b.
  a.SetAttribute("tab_focus", "false");
  EXPECT_FALSE(a.HasTabFocus());
  EXPECT_EQ(GetFocusManager()->GetWidget(), &b);
  // The focus manager outlives this test while a and b are locals, so the holder is cleared while
  // b still exists.
  GetFocusManager()->Set(nullptr);
}

TEST(WidgetAttributes, IconNameAndYaheiOnlyFlags) {
  GetIconFontCanvas();  // loads the icon font and its name table
  ZuWidget w(nullptr);
  w.SetAttribute("font_awesome", "remove");
  EXPECT_EQ(w.GetIconCode(), 0xF00D);
  // A name the table lacks resets the code to 0 instead of keeping the glyph set before.
  w.SetAttribute("font_awesome", "no-such-glyph");
  EXPECT_EQ(w.GetIconCode(), 0);
  // ico_anti is accepted only while the Yahei switch is on. The switch is not part of the widget,
  // so the test sets it first and turns it off again at the end for the tests after it.
  SetFontYahei(false);
  w.SetAttribute("ico_anti", "true");
  EXPECT_FALSE(w.IsIcoAnti());
  SetFontYahei(true);
  w.SetAttribute("ico_anti", "true");
  EXPECT_TRUE(w.IsIcoAnti());
  SetFontYahei(false);
}

// A derived class with a name of its own sees the base apply the pair first.
TEST(WidgetAttributes, DerivedClassesGetThePairAfterTheBase) {
  struct Control : ZuWidget {
    Control() : ZuWidget(nullptr) {}
    void SetAttribute(const char* name, const char* value) override {
      // The base has to run first, since it is what stores text_padding. The width read next is 4
      // + 4 = 8, left plus right margin.
      ZuWidget::SetAttribute(name, value);
      if (std::string(name) == "text_padding") seen_width = text_padding.Width();
    }
    int seen_width = -1;
  } c;
  c.SetAttribute("text_padding", "4,2,4,2");
  EXPECT_EQ(c.seen_width, 8);
}

}  // namespace
