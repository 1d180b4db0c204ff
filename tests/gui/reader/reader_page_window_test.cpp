// A reader page as an edit box placed by a layout, in a headless window: its Tab move, its context
// menu, data binding; and the rounded corners of pages in the reader, by pixels.
#include "gui/core/window_fixture.h"
#include "gui/core/zu_document_registry.h"
#include "gui/text/zu_text_element.h"
#include "reader_fixture.h"

namespace {

using factory_test::ScopedFramework;
using factory_test::TestPackage;

const char kMenu[] = R"(<Widget width="120" height="90"/>)";

// A widget that takes the Tab focus.
class FocusTarget : public ZuWidget {
 public:
  explicit FocusTarget(ZuWidget* parent) : ZuWidget(parent) {}
  void SetTabFocus() override { ++focused; }
  int focused = 0;
};

class PageWindowTest : public ::testing::Test {
 protected:
  PageWindowTest() : pkg_({{"PageMenu.xml", kMenu}}), host_(std::make_unique<velm::testing::WidgetTestHost>(400, 300)) {
    host_->SetAttribute("bk_color", "255,255,255,255");
  }
  ~PageWindowTest() override { host_.reset(); }
  ZuReaderPage* NewPage(const char16_t* id, int x, int y) {
    auto* page = new ZuReaderPage(host_.get(), IntQuad(), nullptr, host_->window(), 0, true, nullptr);
    page->element_id = id;
    page->SetPos(ZuRect().SetXYWH(x, y, 160, 60));
    return page;
  }

  ScopedFramework fw_;
  TestPackage pkg_;
  std::unique_ptr<velm::testing::WidgetTestHost> host_;
};

TEST_F(PageWindowTest, TabMovesTheFocusAndSelectsAllOfAnotherPage) {
  ZuReaderPage* first = NewPage(u"first", 10, 10);
  ZuReaderPage* second = NewPage(u"second", 10, 100);
  auto* other = new FocusTarget(host_.get());
  other->element_id = u"other";
  first->SetAttribute("text", "one");
  second->SetAttribute("text", "second page");
  first->SetAttribute("tab_id", "second");
  second->SetAttribute("tab_id", "other");
  host_->PaintNow();
  velm::testing::Click(host_->window(), 30, 30);
  velm::testing::PumpUntilIdle();
  ASSERT_TRUE(first->GetTextWidget()->HasFocus());
  velm::testing::KeyDown(host_->window(), VK_TAB);
  velm::testing::KeyUp(host_->window(), VK_TAB);
  velm::testing::PumpUntilIdle();
  EXPECT_FALSE(first->GetTextWidget()->HasFocus());
  ASSERT_TRUE(second->GetTextWidget()->HasFocus());
  int start = -1, end = -1;
  second->GetSelection(&start, &end);
  EXPECT_EQ(start, 0);
  EXPECT_GE(end, 11);
  // Any other widget takes the Tab focus its own way.
  velm::testing::KeyDown(host_->window(), VK_TAB);
  velm::testing::PumpUntilIdle();
  EXPECT_FALSE(second->GetTextWidget()->HasFocus());
  EXPECT_EQ(other->focused, 1);
  // A page gone before the move runs is no fault.
  second->GetTextWidget()->SetFocus();
  second->OnKeyDown(VK_TAB, nullptr);
  host_->DestroyChild(second);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(other->focused, 1);
}

TEST_F(PageWindowTest, EnterLetsTheTextElementsCaptureGoAndFiresTheKeyEvent) {
  ZuReaderPage* page = NewPage(u"page", 10, 10);
  page->SetAttribute("text", "one");
  host_->PaintNow();
  struct Keys {
    std::string value, name;
    void On(ZuObject*, ZuGuiArgs* bag) {
      value = bag->GetChildString("Value");
      name = bag->GetChildString("EventName");
    }
  } keys;
  ZuGuiEventHandler* handler = MakeZuEventHandler(&keys, &Keys::On);
  page->BindEvent(u"KeyEvent", handler);
  handler->Release();
  PointerHolder* holder = GetCaptureWidgetHolder();
  holder->Set(page->GetTextWidget());
  EXPECT_TRUE(page->OnKeyDown(VK_RETURN, nullptr));
  EXPECT_FALSE(holder->Holds(page->GetTextWidget()));
  EXPECT_EQ(keys.value, "Return");
  EXPECT_EQ(keys.name, "KeyEvent");
  // A capture held by another widget stays where it is.
  ZuWidget other(nullptr);
  holder->Set(&other);
  page->OnKeyDown(VK_RETURN, nullptr);
  EXPECT_TRUE(holder->Holds(&other));
  holder->Set(nullptr);
}

TEST_F(PageWindowTest, ContextMenuOpensAtTheCursorAndTurnsAtTheEdges) {
  ZuReaderPage* page = NewPage(u"page", 20, 20);
  page->SetPos(ZuRect().SetXYWH(20, 20, 360, 260));
  page->SetAttribute("context_menu", "PageMenu.xml");
  ZuWidget* menu = page->GetContextMenu();
  ASSERT_NE(menu, nullptr);
  host_->PaintNow();
  velm::testing::Click(host_->window(), 60, 50, 3);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(host_->GetContextLayer(), menu);
  EXPECT_EQ(menu->GetFrameRect(), ZuRect().SetXYWH(60, 50, 120, 90));
  host_->SetContextLayer(nullptr);
  // Near the bottom right corner it opens to the left of and above the cursor.
  velm::testing::Click(host_->window(), 350, 260, 3);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(menu->GetFrameRect(), ZuRect().SetXYWH(230, 170, 120, 90));
  host_->SetContextLayer(nullptr);
  // Outside the page nothing opens.
  velm::testing::Click(host_->window(), 5, 5, 3);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(host_->GetContextLayer(), nullptr);
}

// The registry's observer: answers every commit with the configured "succeed".
class CommitObserver : public ZuWidget {
 public:
  explicit CommitObserver(ZuWidget* parent) : ZuWidget(parent) {
    auto* handler = MakeZuEventHandler<CommitObserver>(this, &CommitObserver::OnCommit);
    BindEvent(u"DocumentEvent", handler);
    handler->Release();
  }
  void OnCommit(ZuObject*, ZuGuiArgs* request) {
    requests.push_back(request->GetChildString("data_type") + ":" + request->GetChildString("Value"));
    request->SetChildString("succeed", succeed ? "true" : "false");
  }
  bool succeed = false;
  std::vector<std::string> requests;
};

TEST_F(PageWindowTest, BindingTakesTheValueAndACommitIsKeptOrUndone) {
  auto* observer = new CommitObserver(host_.get());
  RemoteDocumentRegistry* registry = GetRemoteDocumentRegistry();
  registry->SetObserver(observer);
  auto* doc = new ZuGuiArgs();
  auto* keyed = new ZuGuiArgs();
  auto* source = new ZuGuiArgs();
  source->SetChildString("Value", "old");
  keyed->SetChild("name", source);
  doc->SetChild("user", keyed);
  registry->StoreDocument("profile", doc);
  ZuReaderPage* page = NewPage(u"page", 10, 10);
  ZuGuiArgs bind;
  bind.SetChildString("bind_document", "true");
  bind.SetChildString("document", "profile");
  bind.SetChildString("data_key", "user");
  bind.SetChildString("data_source", "name");
  bind.SetChildString("Value", "old");
  page->BindDocument("bind", &bind);
  EXPECT_EQ(page->GetText(), u"old");
  ASSERT_TRUE(page->EnsureLoaded());
  page->GetTextWidget()->SetText(u"oldX");
  // Refused: the stored text comes back.
  page->CommitData(nullptr);
  EXPECT_EQ(observer->requests, (std::vector<std::string>{"text:oldX"}));
  EXPECT_EQ(page->GetText(), u"old");
  // Taken: the document keeps the new text.
  observer->succeed = true;
  page->SetText(u"new");
  page->CommitData(nullptr);
  EXPECT_EQ(registry->FindDocument("profile")->GetChild("user")->GetChild("name")->GetChildString("Value"), "new");
  EXPECT_EQ(page->GetText(), u"new");
  // An unbound page commits nothing.
  NewPage(u"loose", 10, 100)->CommitData(nullptr);
  EXPECT_EQ(observer->requests.size(), 2u);
}

// The pages' corners are cut round: the corner pixel keeps the window's colour, the edge beside it
// takes the page's.
class PageCornerTest : public reader_test::ReaderFixture {};

TEST_F(PageCornerTest, PageCornersAreRounded) {
  SetBook(reader_test::ChineseBook(2));
  SetFont("12");
  reader_->MutableStyle().show_page = true;
  reader_->MutableStyle().color_background = true;
  reader_->MutableStyle().page_color = 0xFF0000FF;
  Paint();
  const ZuRect f = PageFrame(0);
  velm::testing::SavePng(host_->window(), ::testing::TempDir() + "/reader_page_corners.png");
  EXPECT_EQ(host_->PixelAt(f.left, f.top), 0xFFFFFFu);
  EXPECT_EQ(host_->PixelAt(f.right - 1, f.top), 0xFFFFFFu);
  EXPECT_EQ(host_->PixelAt(f.left + 5, f.top), 0xFF0000u);
  EXPECT_EQ(host_->PixelAt(f.left, f.top + 5), 0xFF0000u);
  EXPECT_EQ(host_->PixelAt(f.left + 5, f.top + 5), 0xFF0000u);
}

}  // namespace
