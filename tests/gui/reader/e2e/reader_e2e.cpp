// End to end, headless: a generated Chinese book in GB18030 opened by storeLink's "open_txt", handed
// to the reader widget of a window built from a layout (scroll layout, reader, the find bar's ids and
// a left-button menu holding "COPY"), then read, scrolled, searched and copied from as a user would.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "base/clock.h"
#include "gui/core/window_fixture.h"
#include "gui/reader/zu_novel_widget.h"
#include "gui/reader/zu_reader_page.h"
#include "gui/reader/zu_reader_scroll_layout.h"
#include "gui/text/zu_text_element.h"
#include "storelink/data_obj.h"
#include "storelink/store_link.h"
#include "test_support.h"
#include "test_support/test_util.h"

using namespace factory_test;

namespace {

const char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window Size="900,700" Title="reader" id="root">
  <VLayout id="contentView" bk_color="255,255,255,255">
    <HLayout id="FindTextBar" height="34">
      <Edit id="EditSearchText" width="200" height="30"/>
      <Lable id="labelNotFindText" width="200" height="30"/>
    </HLayout>
    <ReaderScrollLayout id="ReaderViewScroll">
      <HLayout id="ReaderBox" padding="0,50,0,0">
        <ZuReaderWidget id="DefaultContet" lbtn_menu="ReaderMenu.xml"/>
      </HLayout>
    </ReaderScrollLayout>
  </VLayout>
</Window>)";

const char kMenu[] = R"(<Widget width="100" height="40" bk_color="255,240,240,240">
  <Button id="COPY" width="100" height="40" text="COPY"/>
</Widget>)";

sltest::Collector& Replies() {
  static sltest::Collector* c = new sltest::Collector();
  return *c;
}

bool StartStoreLink() {
  static bool started = [] {
    sltest::DataHome();
    std::filesystem::create_directories(GetObjectConfigDir());
    const std::string mine = GetObjectConfigDir() + "module.xml." + std::to_string(getpid());
    std::filesystem::copy_file(STORELINK_MODULE_XML, mine, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(mine, GetObjectConfigDir() + "module.xml");
    return StoreLinkInit();
  }();
  ResetStoreLinkClosingForTesting();
  return started;
}

std::u16string BookText() {
  static const char16_t kChars[] = u"天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨露结为霜";
  const size_t n = sizeof(kChars) / sizeof(kChars[0]) - 1;
  uint32_t seed = 11;
  std::u16string text;
  for (int line = 0; line < 600; ++line) {
    text += u"　　";
    const int len = 12 + static_cast<int>((seed >> 16) % 18);
    for (int i = 0; i < len; ++i) {
      seed = seed * 1103515245u + 12345u;
      text.push_back(kChars[(seed >> 16) % n]);
    }
    if (line == 120) text += u"金生丽水";
    text += u"\r\n";
  }
  return text;
}

int Count(const std::vector<uint32_t>& px, int w, const ZuRect& r, bool (*pred)(uint32_t)) {
  int n = 0;
  const int h = static_cast<int>(px.size()) / std::max(1, w);
  for (int y = std::max(0, r.top); y < std::min(h, r.bottom); ++y)
    for (int x = std::max(0, r.left); x < std::min(w, r.right); ++x)
      if (pred(px[static_cast<size_t>(y * w + x)] & 0xFFFFFF)) ++n;
  return n;
}
bool IsDark(uint32_t p) { return ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) < 3 * 110; }
bool IsYellow(uint32_t p) { return ((p >> 16) & 0xFF) > 230 && ((p >> 8) & 0xFF) > 230 && (p & 0xFF) < 40; }

class ReaderWindowTest : public ::testing::Test {
 protected:
  ReaderWindowTest() : pkg_({{"Main.xml", kLayout}, {"ReaderMenu.xml", kMenu}}) {
    client_.on_created = [this](HWND, ZuWidgetWindow* window) { window_ = window; };
    client_.Create(nullptr);
    Pump();
    hwnd_ = client_.hwnd;
  }
  ~ReaderWindowTest() override {
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    Pump();
  }
  void Pump() { velm::testing::PumpUntilIdle(); }
  void Run(int ms) {
    base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms));
    Pump();
  }
  std::vector<uint32_t> Pixels() {
    int w = 0, h = 0;
    std::vector<uint32_t> px = velm::testing::ReadPixels(hwnd_, &w, &h);
    width_ = w;
    return px;
  }
  void Save(const char* name) { velm::testing::SavePng(hwnd_, ::testing::TempDir() + "/" + name); }

  base::TestClock clock_;
  ScopedFramework fw_;
  TestPackage pkg_;
  RecordingClient client_;
  ZuWidgetWindow* window_ = nullptr;
  HWND hwnd_ = nullptr;
  int width_ = 0;
};

TEST_F(ReaderWindowTest, OpenReadScrollFindAndCopy) {
  ASSERT_TRUE(StartStoreLink());
  ASSERT_NE(window_, nullptr);
  NativeWidget* root = RootOf(window_);
  ASSERT_NE(root, nullptr);
  auto* reader = dynamic_cast<ZuNovelWidget*>(root->FindElement(u"DefaultContet"));
  ASSERT_NE(reader, nullptr);
  ZuReaderScrollVerticalLayout* layout = reader->GetScrollLayout();
  ASSERT_NE(layout, nullptr);

  // The book, opened as the application opens it.
  const std::string dir = sltest::TempDir();
  sltest::WriteFile(dir + "/book.txt", sltest::Encode(BookText(), "GB18030"));
  ZuGuiArgs open;
  open.SetChildWString("filew", sltest::U16(dir + "/book.txt"));
  StoreLinkExecCmd(nullptr, "obj_document", "open_txt", &open, Replies().NewListener());
  std::unique_ptr<ZuGuiArgs> reply = Replies().Next();
  ZuGuiArgs* pages = reply->GetChild("pages");
  ASSERT_NE(pages, nullptr);
  auto* book = static_cast<ZuRawData<std::u16string>*>(pages->GetUserData());
  ASSERT_NE(book, nullptr);
  // The reply's node goes to the reader through the window handle; the listener's reference is
  // given back once the command ran.
  ZuGuiArgs font;
  font.SetChildWString("font_name", u"宋体");
  font.SetChildString("font_size", "12");
  window_->ExecCmd(nullptr, u"DefaultContet", u"SetFont", &font);
  window_->ExecCmd(nullptr, u"DefaultContet", u"Set", pages);
  book->Release();
  Pump();
  root->Relayout();
  InvalidateRect(hwnd_, nullptr, FALSE);
  Pump();
  ASSERT_GT(reader->PageCount(), 10);
  Save("reader_e2e_first.png");

  // The first page: text and "- 1 -" once its bottom is scrolled into view.
  std::vector<uint32_t> px = Pixels();
  const ZuRect text = reader->PageAt(0)->GetTextWidget()->GetFrameRect();
  EXPECT_GT(Count(px, width_, ZuRect(text.left, text.top, text.right, text.top + 60), IsDark), 100);
  EXPECT_LE(reader->LoadedPageCount(), 3);

  // Wheel notches move the view, 100 pixels each.
  const ZuRect lf = layout->GetFrameRect();
  velm::testing::MouseMove(hwnd_, lf.left + 200, lf.top + 200);
  Pump();
  velm::testing::Wheel(hwnd_, -2);
  Pump();
  Run(600);
  EXPECT_EQ(layout->GetScrollPos(), 200);
  InvalidateRect(hwnd_, nullptr, FALSE);
  Pump();
  ZuRect band = reader->PageAt(0)->PageNumberBand();
  const ZuRect pf = reader->PageAt(0)->GetFrameRect();
  band.Offset(pf.left - reader->PageAt(0)->GetBounds().left, pf.top - reader->PageAt(0)->GetBounds().top);
  px = Pixels();
  EXPECT_GT(Count(px, width_, band, IsDark), 5);
  Save("reader_e2e_scrolled.png");

  // A word typed into the find box plus Enter is found and highlighted.
  auto* edit = root->FindElement(u"EditSearchText");
  ASSERT_NE(edit, nullptr);
  const ZuRect ef = edit->GetFrameRect();
  velm::testing::MouseMove(hwnd_, ef.left + 20, ef.top + 10);
  velm::testing::Click(hwnd_, ef.left + 20, ef.top + 10);
  Pump();
  velm::testing::TypeText(hwnd_, "金生丽水");
  Pump();
  velm::testing::KeyDown(hwnd_, VK_RETURN);
  velm::testing::KeyUp(hwnd_, VK_RETURN);
  Pump();
  ASSERT_NE(reader->SelectionPage(), nullptr);
  EXPECT_EQ(reader->SelectionPage()->GetSelectedText(), u"金生丽水");
  InvalidateRect(hwnd_, nullptr, FALSE);
  Pump();
  px = Pixels();
  EXPECT_GT(Count(px, width_, layout->GetFrameRect(), IsYellow), 50);
  Save("reader_e2e_found.png");

  // A drag from page 1 into page 2, then "COPY" in the menu that pops up.
  layout->SetScrollPos(static_cast<int>(reader->PagePitch()) - 300);
  InvalidateRect(hwnd_, nullptr, FALSE);
  Pump();
  ZuReaderPage* p1 = reader->PageAt(0);
  ZuReaderPage* p2 = reader->PageAt(1);
  ASSERT_TRUE(p1->IsLoaded());
  ASSERT_TRUE(p2->IsLoaded());
  const ZuRect t1 = p1->GetTextWidget()->GetFrameRect();
  const ZuRect t2 = p2->GetTextWidget()->GetFrameRect();
  const int x1 = t1.left + 40, y1 = t1.bottom - 60;
  const int x2 = t2.left + 60, y2 = t2.top + 30;
  velm::testing::MouseMove(hwnd_, x1, y1);
  velm::testing::MouseDown(hwnd_, x1, y1);
  Pump();
  velm::testing::MouseMove(hwnd_, x1 + 10, y1 + 20);
  Pump();
  velm::testing::MouseMove(hwnd_, x2, y2);
  Pump();
  Run(60);
  const std::u16string s1 = p1->GetSelectedText(), s2 = p2->GetSelectedText();
  velm::testing::MouseUp(hwnd_, x2, y2);
  Pump();
  ASSERT_FALSE(s1.empty());
  ASSERT_FALSE(s2.empty());
  EXPECT_EQ(p1->GetText().substr(p1->GetText().size() - s1.size()), s1);
  EXPECT_EQ(p2->GetText().substr(0, s2.size()), s2);
  ASSERT_TRUE(reader->IsMenuShown());
  InvalidateRect(hwnd_, nullptr, FALSE);
  Pump();
  Save("reader_e2e_menu.png");
  ZuWidget* copy = root->GetContextLayer() ? root->GetContextLayer()->FindElement(u"COPY") : nullptr;
  ASSERT_NE(copy, nullptr);
  const ZuRect cf = copy->GetFrameRect();
  velm::testing::MouseMove(hwnd_, cf.left + 10, cf.top + 10);
  velm::testing::Click(hwnd_, cf.left + 10, cf.top + 10);
  Pump();
  EXPECT_EQ(root->GetClipboardText(), s1 + s2 + u"\n");

  // Another drag, then Ctrl+C while its pop-up shows: the same copy, and the pop-up goes.
  velm::testing::MouseMove(hwnd_, x1, y1);
  velm::testing::MouseDown(hwnd_, x1, y1);
  Pump();
  velm::testing::MouseMove(hwnd_, x1 + 10, y1 + 20);
  Pump();
  velm::testing::MouseMove(hwnd_, x2, y2 + 20);
  Pump();
  Run(60);
  const std::u16string u1 = p1->GetSelectedText(), u2 = p2->GetSelectedText();
  velm::testing::MouseUp(hwnd_, x2, y2 + 20);
  Pump();
  ASSERT_FALSE(u2.empty());
  ASSERT_NE(u1 + u2, s1 + s2);
  ASSERT_TRUE(reader->IsMenuShown());
  ASSERT_NE(root->GetContextLayer(), nullptr);
  for (auto [vk, down] : {std::pair{VK_CONTROL, true}, {'C', true}, {'C', false}, {VK_CONTROL, false}}) {
    if (down) velm::testing::KeyDown(hwnd_, vk);
    else velm::testing::KeyUp(hwnd_, vk);
    Pump();
  }
  EXPECT_EQ(root->GetClipboardText(), u1 + u2 + u"\n");
  EXPECT_EQ(root->GetContextLayer(), nullptr);
}

// A book of mixed lines as novels have them: Chinese prose with Latin words and digits, blank lines
// between paragraphs, and lines close to the width at which storeLink cuts them.
std::u16string MixedBookText() {
  static const char16_t kChars[] = u"天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳，。！？";
  static const char16_t* const kWords[] = {u"Tavo", u"reader", u"2024", u"ABC xyz", u"Qq-Jj"};
  const size_t n = sizeof(kChars) / sizeof(kChars[0]) - 1;
  uint32_t seed = 5;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16); };
  std::u16string text;
  for (int line = 0; line < 160; ++line) {
    if (line % 9 == 4) {
      text += u"\r\n";  // a blank line between paragraphs
      continue;
    }
    text += u"　　";
    const int len = line % 7 == 3 ? 44 : 8 + static_cast<int>(next() % 30);
    for (int i = 0; i < len; ++i) {
      if (next() % 11 == 0) text += kWords[next() % 5];
      else text.push_back(kChars[next() % n]);
    }
    text += u"\r\n";
  }
  return text;
}

// Every line of a book stands on its page, whole, at every zoom, face and size: the view measures
// with the face it draws, so no line wraps and the last one ends above the page number's band.
TEST_F(ReaderWindowTest, EveryLineStandsOnItsPageAtEveryZoomFaceAndSize) {
  ASSERT_TRUE(StartStoreLink());
  ASSERT_NE(window_, nullptr);
  NativeWidget* root = RootOf(window_);
  auto* reader = dynamic_cast<ZuNovelWidget*>(root->FindElement(u"DefaultContet"));
  ASSERT_NE(reader, nullptr);
  ZuReaderScrollVerticalLayout* layout = reader->GetScrollLayout();
  ASSERT_NE(layout, nullptr);
  const std::string dir = sltest::TempDir();
  sltest::WriteFile(dir + "/mixed.txt", sltest::Encode(MixedBookText(), "UTF-8"));
  ZuGuiArgs open;
  open.SetChildWString("filew", sltest::U16(dir + "/mixed.txt"));
  StoreLinkExecCmd(nullptr, "obj_document", "open_txt", &open, Replies().NewListener());
  std::unique_ptr<ZuGuiArgs> reply = Replies().Next();
  ZuGuiArgs* pages = reply->GetChild("pages");
  ASSERT_NE(pages, nullptr);
  auto* book = static_cast<ZuRawData<std::u16string>*>(pages->GetUserData());
  ASSERT_NE(book, nullptr);
  window_->ExecCmd(nullptr, u"DefaultContet", u"Set", pages);
  book->Release();
  Pump();
  ASSERT_GE(reader->PageCount(), 3);

  // The rows a page's text makes: one per line (storeLink's lines are paragraphs here), and the
  // first page's text does not begin with a line break the way the later ones do.
  auto rows_of = [](const std::u16string& text) {
    int rows = 1;
    for (char16_t c : text) rows += c == u'\r' ? 1 : 0;
    return text.empty() || text.back() != u'\r' ? rows : rows - 1;
  };
  // Empty: the face the settings leave when no font was chosen.
  const char16_t* const faces[] = {u"", u"宋体", u"WenQuanYi Micro Hei", u"DejaVu Sans"};
  const char* const sizes[] = {"9", "16", "24"};
  const int zooms[] = {20, 50, 75, 100, 110, 150, 200, 400};
  for (const char16_t* face : faces) {
    for (const char* size : sizes) {
      ZuGuiArgs zoom100;
      zoom100.SetChildString("Value", "100");
      window_->ExecCmd(nullptr, u"DefaultContet", u"SetZomm", &zoom100);
      ZuGuiArgs font;
      font.SetChildWString("font_name", face);
      font.SetChildString("font_size", size);
      window_->ExecCmd(nullptr, u"DefaultContet", u"SetFont", &font);
      for (int zoom : zooms) {
        ZuGuiArgs z;
        z.SetChildString("Value", std::to_string(zoom));
        window_->ExecCmd(nullptr, u"DefaultContet", u"SetZomm", &z);
        Pump();
        const std::string what = "face \"" + WideToNarrow(face) + "\" size " + size + " zoom " + std::to_string(zoom);
        for (int index : {0, reader->PageCount() - 1}) {
          // The page's bottom in view: its last rows are laid out and drawn.
          layout->SetScrollPos(50 + static_cast<int>(reader->PagePitch() * (index + 1)) - layout->GetHeight() + 20);
          root->Relayout();
          InvalidateRect(hwnd_, nullptr, FALSE);
          Pump();
          ZuReaderPage* page = reader->PageAt(index);
          ASSERT_NE(page, nullptr);
          ZuTextElement* element = page->GetTextWidget();
          ASSERT_NE(element, nullptr) << what;
          const int rows = element->GetLineCount();
          EXPECT_EQ(rows, rows_of(page->GetText())) << what << ": a line wrapped on page " << index + 1;
          auto row_top = [&](int row) {
            LRESULT start = 0, at = 0;
            element->SendTextMessage(EM_LINEINDEX, row, 0, &start);
            element->SendTextMessage(EM_POSFROMCHAR, start, 0, &at);
            return static_cast<int>(static_cast<short>(HIWORD(at)));
          };
          const int last_top = row_top(rows - 1);
          const int row_height = last_top - row_top(rows - 2);
          ASSERT_GT(row_height, 0) << what;
          // The band of the page number: the page's scaled bottom margin.
          const ZuRect frame = page->GetFrameRect();
          const int band_top = frame.bottom - page->PageNumberBand().Height();
          EXPECT_LE(last_top + row_height, band_top)
              << what << ": the last line of page " << index + 1 << " runs past the text";
        }
      }
    }
  }
}

}  // namespace
