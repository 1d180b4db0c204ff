// The pager in a window: a new strip, the windows of numbered buttons, the widths by page count,
// the buttons that raise "PageSelect" (and those that must not), the commands, a lone "PageButton",
// and a strip from a layout clicked and answered by the application.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gui/controls/zu_label.h"
#include "gui/core/window_fixture.h"
#include "gui/core/zu_widget_window_impl.h"
#include "gui/special/zu_page_widget.h"
#include "gui/support/widget_test_host.h"
#include "gui/text/fake_engine.h"
#include "gui/text/zu_number_widget.h"

using namespace factory_test;

namespace {

constexpr uint32_t kAccentRgb = 0x0C86F1;  // the accent colour word as the window shows it
constexpr uint32_t kIdleRgb = 0xCCCCCC;

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int k = 0; k < 24; k += 8) {
    const int d = static_cast<int>((a >> k) & 0xFF) - static_cast<int>((b >> k) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

struct PageLog {
  std::vector<std::string> seen;
  ZuPageSelectWidget* answer = nullptr;  // sets the page from inside the event when given
  void OnEvent(ZuObject*, ZuGuiArgs* args) {
    const std::string name = args->GetChildString("EventName");
    seen.push_back(name + ":" + args->GetChildString("Value") + "/" + args->GetChildString("ElementId"));
    if (answer && name == "PageSelect") {
      ZuGuiArgs set;
      set.SetChildString("Value", args->GetChildString("Value"));
      answer->ExecCommand(u"SetCurrentPage", &set);
    }
  }
};

class PagerTest : public ::testing::Test {
 protected:
  PagerTest() {
    host_ = std::make_unique<velm::testing::WidgetTestHost>(700, 60);
    pager_ = dynamic_cast<ZuPageSelectWidget*>(GetWidgetTagConstructor("PageWidget")(host_.get()));
    pager_->SetElementId(u"pages");
    pager_->SetPos(ZuRect(0, 0, 700, 40));
    auto* handler = MakeZuEventHandler<PageLog>(&log_, &PageLog::OnEvent);
    pager_->BindEvent(u"AllEvent", handler);
    handler->Release();
  }
  ~PagerTest() override { host_.reset(); }

  // The page numbers of the row's visible buttons.
  std::vector<int> Shown() {
    std::vector<int> out;
    for (int i = 0; i < 5; ++i)
      if (ZuPageButton* b = pager_->page_row()->Button(i); b && b->IsVisible()) out.push_back(b->GetPageNumber());
    return out;
  }
  void Relayout() {
    pager_->SetPos(ZuRect(0, 0, 700, 40));
    host_->RepaintAll();
  }
  void ClickOn(ZuWidget* w) {
    const ZuRect r = w->GetFrameRect();
    velm::testing::Click(host_->window(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    velm::testing::PumpUntilIdle();
  }
  void Set(const char16_t* command, const char* value) {
    ZuGuiArgs args;
    args.SetChildString("Value", value);
    pager_->ExecCommand(command, &args);
  }

  ScopedFramework fw_;
  velm::testing::ScopedFakeEngine engine_;  // the page input's text engine
  std::unique_ptr<velm::testing::WidgetTestHost> host_;
  ZuPageSelectWidget* pager_ = nullptr;
  PageLog log_;
};

TEST_F(PagerTest, NewStripShowsOnePageAndRaisesNothing) {
  ASSERT_NE(pager_, nullptr);
  ASSERT_EQ(pager_->GetChildCount(), 7);
  EXPECT_EQ(pager_->total_label()->GetText(), u"共1页, 到");
  EXPECT_EQ(Shown(), std::vector<int>{1});
  EXPECT_EQ(pager_->page_row()->current_button(), pager_->page_row()->Button(0));
  EXPECT_FALSE(pager_->first_button()->IsEnabled());
  EXPECT_FALSE(pager_->previous_button()->IsEnabled());
  EXPECT_FALSE(pager_->next_button()->IsEnabled());
  EXPECT_TRUE(pager_->go_button()->IsEnabled());
  EXPECT_EQ(pager_->page_input()->GetNumber(), 1);
  EXPECT_EQ(pager_->first_button()->label(), u"第一页");
  EXPECT_EQ(pager_->go_button()->label(), u"确定");

  // The children stand 3 pixels apart, all but the input 2 below the top.
  Relayout();
  const ZuRect first = pager_->first_button()->GetBounds();
  const ZuRect prev = pager_->previous_button()->GetBounds();
  EXPECT_EQ(first, ZuRect(0, 2, 50, 25));
  EXPECT_EQ(prev.left, 53);
  EXPECT_EQ(pager_->page_input()->GetBounds().top, 0);
  // The row: one 28-pixel button plus its gap; the strip adds 260 and the label and input widths.
  EXPECT_EQ(pager_->page_row()->GetFixedWidth(), 31);
  EXPECT_EQ(pager_->total_label()->GetFixedWidth(), 65);
  EXPECT_EQ(pager_->GetFixedWidth(), 31 + 260 + pager_->page_input()->GetFixedWidth() + 65);

  // "确定" with the current page in the input, the current numbered button, the disabled arrows.
  ClickOn(pager_->go_button());
  ClickOn(pager_->page_row()->Button(0));
  ClickOn(pager_->first_button());
  ClickOn(pager_->next_button());
  EXPECT_TRUE(log_.seen.empty());

  // Faces: the current page is drawn in the accent colour, a disabled label button in grey.
  const ZuRect cur = pager_->page_row()->Button(0)->GetFrameRect();
  EXPECT_TRUE(Near(host_->PixelAt(cur.left + 1, (cur.top + cur.bottom) / 2), kAccentRgb, 40));
  const ZuRect f = pager_->first_button()->GetFrameRect();
  EXPECT_TRUE(Near(host_->PixelAt(f.left + 1, (f.top + f.bottom) / 2), kIdleRgb, 30));
  const ZuPageButton::Face face = pager_->page_row()->Button(0)->CurrentFace();
  EXPECT_TRUE(face.bold);
  EXPECT_EQ(face.text, u"1");
  EXPECT_EQ(pager_->first_button()->CurrentFace().text_color, ZuPageButton::kIdleBorderColor);
  if (const char* dir = std::getenv("VELM_SPECIAL_PNG")) host_->SavePng(std::string(dir) + "/pager_new.png");
}

TEST_F(PagerTest, RowWindowsAndWidths) {
  pager_->SetTotalPage(7);
  pager_->SetCurrentPage(5);
  EXPECT_EQ(Shown(), (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(pager_->page_row()->current_button()->GetPageNumber(), 5);
  EXPECT_TRUE(pager_->page_row()->current_button()->CurrentFace().bold);
  EXPECT_FALSE(pager_->page_row()->Button(1)->CurrentFace().bold);
  EXPECT_EQ(pager_->page_row()->GetFixedWidth(), 3 * 28 + 9);
  EXPECT_EQ(pager_->page_input()->GetNumber(), 6);
  EXPECT_TRUE(pager_->next_button()->IsEnabled());
  pager_->SetCurrentPage(7);  // the last page: the input holds it and "下一页" is off
  EXPECT_EQ(pager_->page_input()->GetNumber(), 7);
  EXPECT_FALSE(pager_->next_button()->IsEnabled());
  EXPECT_TRUE(pager_->first_button()->IsEnabled());

  pager_->SetTotalPage(100);
  struct {
    int page;
    std::vector<int> shown;
  } windows[] = {{4, {1, 2, 3, 4, 5}}, {5, {5, 6, 7, 8, 9}}, {10, {10, 11, 12, 13, 14}}, {99, {95, 96, 97, 98, 99}}};
  for (const auto& w : windows) {
    pager_->SetCurrentPage(w.page);
    EXPECT_EQ(Shown(), w.shown) << w.page;
    EXPECT_EQ(pager_->page_row()->current_button()->GetPageNumber(), w.page);
  }
  // Two-digit pages are 31 wide.
  EXPECT_EQ(pager_->page_row()->GetFixedWidth(), 5 * (31 + 3));

  // Pages and counts outside the range change nothing.
  pager_->SetCurrentPage(0);
  pager_->SetCurrentPage(101);
  pager_->SetTotalPage(0);
  EXPECT_EQ(pager_->current_page(), 99);
  EXPECT_EQ(pager_->total_pages(), 100);

  // Label and input widths by the count; from 100000 on the label vanishes and buttons of such
  // pages keep their width.
  pager_->SetTotalPage(12345);
  EXPECT_EQ(pager_->total_label()->GetFixedWidth(), 85);
  EXPECT_EQ(pager_->page_input()->GetFixedWidth(), 66);
  EXPECT_EQ(pager_->total_label()->GetText(), u"共12345页, 到");
  pager_->SetTotalPage(5000);
  EXPECT_EQ(pager_->total_label()->GetFixedWidth(), 80);
  EXPECT_EQ(pager_->page_input()->GetFixedWidth(), 58);
  pager_->SetTotalPage(100004);
  pager_->SetCurrentPage(99999);
  EXPECT_EQ(Shown(), (std::vector<int>{99995, 99996, 99997, 99998, 99999}));
  pager_->SetCurrentPage(100003);
  EXPECT_EQ(pager_->total_label()->GetFixedWidth(), 0);
  EXPECT_EQ(pager_->page_input()->GetFixedWidth(), 58);  // kept from the last band that set it
  EXPECT_EQ(Shown(), (std::vector<int>{100000, 100001, 100002, 100003, 100004}));
  EXPECT_EQ(pager_->page_row()->Button(0)->GetFixedWidth(), 43);
  EXPECT_EQ(pager_->page_row()->current_button()->GetPageNumber(), 100003);
}

TEST_F(PagerTest, ClicksRaisePageSelectUntilTheApplicationAnswers) {
  pager_->SetTotalPage(12);
  Relayout();
  // A numbered button of another page, twice before the answer.
  ClickOn(pager_->page_row()->Button(2));
  ClickOn(pager_->page_row()->Button(2));
  EXPECT_EQ(log_.seen, (std::vector<std::string>{"PageSelect:3/pages", "PageSelect:3/pages"}));
  EXPECT_EQ(pager_->current_page(), 1);
  log_.seen.clear();

  // "下一页" asks for 2; once answered from inside the event, button 2 is drawn as current.
  log_.answer = pager_;
  ClickOn(pager_->next_button());
  EXPECT_EQ(log_.seen, (std::vector<std::string>{"PageSelect:2/pages"}));
  EXPECT_EQ(pager_->current_page(), 2);
  host_->RepaintAll();
  const ZuRect two = pager_->page_row()->Button(1)->GetFrameRect();
  const ZuRect one = pager_->page_row()->Button(0)->GetFrameRect();
  EXPECT_TRUE(Near(host_->PixelAt(two.left + 1, (two.top + two.bottom) / 2), kAccentRgb, 40));
  EXPECT_TRUE(Near(host_->PixelAt(one.left + 1, (one.top + one.bottom) / 2), kIdleRgb, 30));
  EXPECT_EQ(pager_->page_input()->GetNumber(), 3);
  log_.answer = nullptr;
  log_.seen.clear();

  // "上一页" and "第一页" are on now; "第一页" raises 1 even from page 2.
  Relayout();
  ClickOn(pager_->previous_button());
  ClickOn(pager_->first_button());
  EXPECT_EQ(log_.seen, (std::vector<std::string>{"PageSelect:1/pages", "PageSelect:1/pages"}));
  log_.seen.clear();

  // "确定": 0, above the count and the current page raise nothing; 9 does.
  struct {
    const char16_t* typed;
    bool raised;
  } go[] = {{u"0", false}, {u"13", false}, {u"2", false}, {u"", false}, {u"9", true}};
  for (const auto& g : go) {
    pager_->page_input()->SetText(g.typed);
    ClickOn(pager_->go_button());
    EXPECT_EQ(log_.seen.size(), g.raised ? 1u : 0u) << std::string(g.typed, g.typed + std::char_traits<char16_t>::length(g.typed));
    log_.seen.clear();
  }

  // Lowering the count below the current page re-shows nothing; the arrows' targets lie outside.
  pager_->SetCurrentPage(12);
  pager_->SetTotalPage(5);
  EXPECT_EQ(pager_->current_page(), 12);
  EXPECT_EQ(pager_->total_label()->GetText(), u"共5页, 到");
  Relayout();
  ClickOn(pager_->previous_button());
  EXPECT_TRUE(log_.seen.empty());
}

TEST_F(PagerTest, Commands) {
  Set(u"SetTotalPage", "20");
  Set(u"SetCurrentPage", "7");
  ZuGuiArgs get;
  pager_->ExecCommand(u"GetCurrentPage", &get);
  EXPECT_EQ(get.GetChildString("Value"), "7");
  Set(u"SetTotalPage", "abc");
  Set(u"SetTotalPage", "0");
  Set(u"SetCurrentPage", "");
  Set(u"SetCurrentPage", "x");
  EXPECT_EQ(pager_->total_pages(), 20);
  EXPECT_EQ(pager_->current_page(), 7);
  Set(u"SetCurrentPage", "15abc");  // the leading number
  EXPECT_EQ(pager_->current_page(), 15);
}

TEST_F(PagerTest, LonePageButtonDrawsItsLabelAndRaisesBtnClicked) {
  auto* b = dynamic_cast<ZuPageButton*>(GetWidgetTagConstructor("PageButton")(host_.get()));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->controller(), nullptr);
  EXPECT_EQ(b->GetFixedWidth(), 50);
  EXPECT_EQ(b->GetFixedHeight(), 23);
  b->SetElementId(u"lone");
  b->SetLabel(u"更多");
  b->SetPos(ZuRect().SetXYWH(10, 40, 50, 18));
  pager_->SetVisible(false);
  PageLog log;
  auto* handler = MakeZuEventHandler<PageLog>(&log, &PageLog::OnEvent);
  b->BindEvent(u"clicked", handler);
  handler->Release();
  EXPECT_EQ(b->CurrentFace().text, u"更多");
  EXPECT_EQ(b->CurrentFace().border, ZuPageButton::kIdleBorderColor);
  ClickOn(b);
  EXPECT_EQ(log.seen, std::vector<std::string>{"BtnClicked:/lone"});
  // Hovered after the click: the hover border and text colours.
  EXPECT_EQ(b->CurrentFace().border, ZuPageButton::kAccentColor);
  EXPECT_EQ(b->CurrentFace().text_color, 0xFF383838u);
  b->SetPageNumber(0);
  EXPECT_EQ(b->GetPageNumber(), 3);
}

// A strip from a layout, in a window made by the factory.
TEST(PagerWindow, NextPageClickAndAnswer) {
  ScopedFramework fw;
  velm::testing::ScopedFakeEngine engine;
  TestPackage pkg({{"Main.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<Window Size="640,80" Title="pager" id="root">
  <VLayout id="body" bk_color="255,255,255,255">
    <HLayout height="40"><PageWidget id="LogPageWidget"/></HLayout>
    <Widget/>
  </VLayout>
</Window>)"}});
  RecordingClient client;
  client.Create(nullptr);
  ASSERT_EQ(client.created, 1);
  HWND hwnd = client.hwnd;
  auto* impl = dynamic_cast<ZuWidgetWindowImpl*>(client.window);
  ASSERT_NE(impl, nullptr);
  auto* pager = dynamic_cast<ZuPageSelectWidget*>(impl->root()->FindElement(u"LogPageWidget"));
  ASSERT_NE(pager, nullptr);
  PageLog log;
  auto* handler = MakeZuEventHandler<PageLog>(&log, &PageLog::OnEvent);
  pager->BindEvent(u"AllEvent", handler);
  handler->Release();
  ZuGuiArgs total;
  total.SetChildString("Value", "3");
  pager->ExecCommand(u"SetTotalPage", &total);
  velm::testing::PumpUntilIdle();
  InvalidateRect(hwnd, nullptr, TRUE);
  velm::testing::PumpUntilIdle();

  const ZuRect next = pager->next_button()->GetFrameRect();
  velm::testing::Click(hwnd, (next.left + next.right) / 2, (next.top + next.bottom) / 2);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(log.seen, std::vector<std::string>{"PageSelect:2/LogPageWidget"});
  ZuGuiArgs set;
  set.SetChildString("Value", "2");
  pager->ExecCommand(u"SetCurrentPage", &set);
  InvalidateRect(hwnd, nullptr, TRUE);
  velm::testing::PumpUntilIdle();
  const ZuRect two = pager->page_row()->Button(1)->GetFrameRect();
  EXPECT_TRUE(Near(PixelAt(hwnd, two.left + 1, (two.top + two.bottom) / 2), kAccentRgb, 40));
  const ZuRect one = pager->page_row()->Button(0)->GetFrameRect();
  EXPECT_TRUE(Near(PixelAt(hwnd, one.left + 1, (one.top + one.bottom) / 2), kIdleRgb, 30));
  if (const char* dir = std::getenv("VELM_SPECIAL_PNG")) velm::testing::SavePng(hwnd, std::string(dir) + "/pager.png");
  DestroyWindow(hwnd);
}

}  // namespace
