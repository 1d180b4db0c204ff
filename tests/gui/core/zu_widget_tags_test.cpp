// The layout tag table: complete from the start, constructors registered per tag, other names refused.
#include <gtest/gtest.h>

#include <set>

#include "gui/core/zu_widget.h"
#include "gui/core/zu_widget_factory.h"

namespace {

// Checks the table that maps layout tag names to widget constructors: which names it holds, which
// registrations it takes, and how they are undone. TagProbe and the two constructor functions
// mainly supply distinct function addresses to compare. The table is shared between tests, so
// entries are changed through ScopedWidgetTag, which puts the earlier constructor back when it
// ends. The last test instead calls the constructor that is already registered for "Widget".
class TagProbe : public ZuWidget {
 public:
  explicit TagProbe(ZuWidget* parent) : ZuWidget(parent) {}
  std::u16string GetWidgetClass() override { return u"TagProbe"; }
};

ZuWidget* NewProbe(ZuWidget* parent) { return new TagProbe(parent); }
ZuWidget* NewOtherProbe(ZuWidget* parent) { return new ZuWidget(parent); }

}  // namespace

TEST(WidgetTagTable, HoldsTheSeventyTagsOnce) {
  const auto& names = GetWidgetTagNames();
  EXPECT_EQ(names.size(), 70u);
  // The set drops duplicates, so 70 names here as well as in the list means that none is repeated.
  std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), 70u);
  for (const char* t : {"VLayout", "Layer", "ContextLayer", "Widget", "ListItem", "TreeViewItem", "RadioButton",
                        "Loading", "TimerAotoRequest", "PageImageOprate", "DataTimePicker", "ZuLoading"})
    EXPECT_TRUE(unique.count(t)) << t;
  // "Window", "Frame" and the resource elements are not widgets.
  for (const char* t : {"Window", "Frame", "script", "stylesheet", "colormap", "jsondata"})
    EXPECT_FALSE(unique.count(t)) << t;
}

TEST(WidgetTagTable, RefusesNamesOutsideTheTableAndComparesExactly) {
  const struct {
    const char* tag;
    bool accepted;
  } cases[] = {{"Button", true}, {"button", false}, {"BUTTON", false}, {"Button ", false},
               {"", false},      {"Window", false}, {"Frame", false},  {"NoSuchTag", false}};
  for (const auto& c : cases) {
    // The scope ends with each pass, so the entry made for "Button" does not outlast its own case.
    ScopedWidgetTag scope(c.tag, &NewProbe);
    EXPECT_EQ(scope.registered(), c.accepted) << c.tag;
    // A refused name must not yield NewProbe either: for "button" both sides are false.
    EXPECT_EQ(GetWidgetTagConstructor(c.tag) == &NewProbe, c.accepted) << c.tag;
  }
  EXPECT_FALSE(RegisterWidgetTag(nullptr, &NewProbe));
}

TEST(WidgetTagTable, ScopeRestoresTheEarlierConstructor) {
  // Whatever is registered beforehand, null included, is the value expected at the end.
  ZuWidgetConstructor before = GetWidgetTagConstructor("Search");
  {
    ScopedWidgetTag outer("Search", &NewProbe);
    EXPECT_EQ(GetWidgetTagConstructor("Search"), &NewProbe);
    {
      ScopedWidgetTag inner("Search", &NewOtherProbe);
      EXPECT_EQ(GetWidgetTagConstructor("Search"), &NewOtherProbe);
    }
    // Ending the inner scope brings back the outer scope's constructor, not the one from before
    // both.
    EXPECT_EQ(GetWidgetTagConstructor("Search"), &NewProbe);
    auto tags = GetRegisteredWidgetTags();
    EXPECT_NE(std::find(tags.begin(), tags.end(), "Search"), tags.end());
  }
  EXPECT_EQ(GetWidgetTagConstructor("Search"), before);
}

TEST(WidgetTagTable, WidgetIsRegisteredByTheBase) {
  ZuWidgetConstructor ctor = GetWidgetTagConstructor("Widget");
  ASSERT_NE(ctor, nullptr);
  // The parent owns the widget made below and deletes it, so the test does not.
  ZuWidget parent(nullptr);
  ZuWidget* w = ctor(&parent);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetParent(), &parent);
  ASSERT_EQ(parent.GetChildCount(), 1);
  EXPECT_EQ(parent.GetChild(0), w);
  EXPECT_EQ(w->GetWidgetClass(), u"ZuWidget");
}
