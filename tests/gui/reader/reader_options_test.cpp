// Commands of colours and shadows, the option frames, the page-picture panel, the shadow cache and
// the cases of the behaviour kept apart from a literal reading.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/waitable_event.h"

#include "common/zu_string_util.h"
#include "gdiplus.h"
#include "gui/controls/zu_button.h"
#include "gui/controls/zu_check_box.h"
#include "gui/controls/zu_slider_widget.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/lists/zu_simple_tab.h"
#include "gui/reader/zu_page_image_oprate.h"
#include "gui/reader/zu_page_picture.h"
#include "gui/special/zu_color_palette.h"
#include "win/codec_image.h"
#include "reader_fixture.h"

namespace {

using reader_test::ReaderFixture;

class OptionsTest : public ReaderFixture {
 protected:
  // A two-page book dressed in a picture with an arrangement (one's own).
  void DressInPicture(const std::u16string& path, const char* arrangement) {
    SetBook(reader_test::ChineseBook(2));
    ZuGuiArgs a;
    a.SetChildWString("image_path", path);
    a.SetChildString("save_string", arrangement);
    a.SetChildString("show_page", "true");
    reader_->ExecCommand(u"SetPageImage", &a);
    reader_test::WaitForPagePicture(reader_);
  }
};

// A PNG of one colour (straight ARGB as GDI+ takes it) in a temporary folder.
std::u16string WritePng(const std::string& name, int w, int h, Gdiplus::ARGB color) {
  const std::string path = ::testing::TempDir() + "/" + name;
  Gdiplus::Bitmap bitmap(w, h, Gdiplus::PixelFormat32bppARGB);
  {
    Gdiplus::Graphics g(&bitmap);
    Gdiplus::SolidBrush brush{Gdiplus::Color(color)};
    g.FillRectangle(&brush, Gdiplus::Rect(0, 0, w, h));
  }
  CLSID clsid{};
  ZuWidget::GetImageEncoderClsid(u"image/png", &clsid);
  const std::u16string wide(path.begin(), path.end());
  bitmap.Save(wide.c_str(), &clsid, nullptr);
  return wide;
}

TEST_F(OptionsTest, SelectionAndShadowValues) {
  ZuGuiArgs arg;
  arg.SetChildWString("TRANS", u"0");
  arg.SetChildString("SelRValue", "12");
  reader_->ExecCommand(u"SetTextArg", &arg);
  EXPECT_EQ(reader_->SelectionFillColor() >> 24, 51u);
  EXPECT_EQ(reader_->SelectionFillColor() & 0xFF, 12u);

  ZuGuiArgs image;
  image.SetChildString("textshadow_color", "255,10,20,30");
  image.SetChildString("textshadow_trans", "60");
  image.SetChildString("textshadow_radius", "7");
  reader_->ExecCommand(u"SetPageImage", &image);
  reader_test::WaitForPagePicture(reader_);
  ZuGuiArgs shadow;
  reader_->ExecCommand(u"GetCurrentShadow", &shadow);
  EXPECT_EQ(shadow.GetChildString("AValue"), "60");
  EXPECT_EQ(shadow.GetChildString("RValue"), "10");
  EXPECT_EQ(shadow.GetChildString("BValue"), "30");
  EXPECT_EQ(shadow.GetChildString("ShadowRadius"), "7");
  EXPECT_EQ(reader_->ShadowColor() >> 24, 153u);

  // Percents far past 100 keep the low byte of 255 * percent / 100, as 150 gives 126.
  struct Case {
    const char* percent;
    uint32_t alpha;
  } cases[] = {{"150", 126u}, {"99999999999", static_cast<uint32_t>(5476083299LL & 0xFF)}};
  for (const Case& c : cases) {
    ZuGuiArgs sel, img;
    sel.SetChildString("TRANS", c.percent);
    reader_->ExecCommand(u"SetTextArg", &sel);
    EXPECT_EQ(reader_->SelectionFillColor() >> 24, c.alpha) << c.percent;
    img.SetChildString("textshadow_color", "255,10,20,30");
    img.SetChildString("textshadow_trans", c.percent);
    reader_->ExecCommand(u"SetPageImage", &img);
    reader_test::WaitForPagePicture(reader_);
    EXPECT_EQ(reader_->ShadowColor() >> 24, c.alpha) << c.percent;
  }
}

TEST_F(OptionsTest, NumberTextsKeepDefaultsForMissingNumbers) {
  struct Case {
    const char* save;
    int expected[9];
  } cases[] = {
      {"5,6", {5, 6, 3000, 3000, 1000, 1000, 0, 0, 0}},
      {"1,2,3,4,5,6,7,8,9,10,11", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {",,x,4", {0, 0, 3000, 4, 1000, 1000, 0, 0, 0}},
      {"-3,99999999999999", {-3, 2147483647, 3000, 3000, 1000, 1000, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ZuGuiArgs a;
    a.SetChildString("save_string", c.save);
    reader_->ExecCommand(u"SetPageImage", &a);
    reader_test::WaitForPagePicture(reader_);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(reader_->ImageGeometry().values[i], c.expected[i]) << c.save << " #" << i;
  }
  // Without a "save_string" the arrangement starts from the defaults again.
  ZuGuiArgs none;
  reader_->ExecCommand(u"SetPageImage", &none);
  reader_test::WaitForPagePicture(reader_);
  EXPECT_EQ(reader_->ImageGeometry().values[0], 0);
  EXPECT_EQ(reader_->ImageGeometry().values[2], 3000);
  // A shadow text with too few numbers reads the rest as 0.
  ZuGuiArgs shadow;
  shadow.SetChildString("textshadow_color", "255,40");
  reader_->ExecCommand(u"SetPageImage", &shadow);
  reader_test::WaitForPagePicture(reader_);
  EXPECT_EQ(reader_->ShadowColor() & 0x00FFFFFFu, 40u);
}

// The option bar's check boxes the page commands bind to, in the window's "contentView".
struct OptionBarBoxes {
  explicit OptionBarBoxes(ZuWidget* root) {
    auto* content = new ZuWidget(root);
    content->element_id = u"contentView";
    page_view = new ZuCheckBox(content);
    page_view->element_id = u"checkPAGEVIEW";
    shadow = new ZuCheckBox(content);
    shadow->element_id = u"checkTEXTSHADOW";
    hdrag = new ZuCheckBox(content);
    hdrag->element_id = u"checkHDRAG";
  }
  ZuCheckBox* page_view = nullptr;
  ZuCheckBox* shadow = nullptr;
  ZuCheckBox* hdrag = nullptr;
};

void ExpectHorizontalDragRestored(ZuWidget* root, ZuNovelWidget* reader, const char16_t* command) {
  OptionBarBoxes boxes(root);
  ZuGuiArgs a;
  a.SetChildString("horizon_drag", "true");
  a.SetChildString("show_page", "true");
  reader->ExecCommand(command, &a);
  EXPECT_TRUE(reader->Style().horizontal_drag);
  EXPECT_TRUE(boxes.hdrag->IsChecked());
  EXPECT_TRUE(boxes.page_view->IsChecked());
  // Unticked, the view follows the box.
  boxes.hdrag->SetCheck(false);
  EXPECT_FALSE(reader->Style().horizontal_drag);
}

TEST_F(OptionsTest, HorizontalDragIsRestoredWithAPageColour) {
  // The shipped default background: the stored choice must come back with it too.
  ExpectHorizontalDragRestored(host_.get(), reader_, u"SetPageColor");
}

TEST_F(OptionsTest, HorizontalDragIsRestoredWithAPagePicture) {
  ExpectHorizontalDragRestored(host_.get(), reader_, u"SetPageImage");
}

// Started with the page background off, an apply of a picture or a colour (which stores SHOWPAGE
// "true" and says "show_page") shows that background and ticks the box, as a restart would; the
// boxes stay bound as they were (unticking still reaches the view).
struct ShowPageCase {
  const char16_t* first;
  const char16_t* apply;
};
class ShowPageApplyTest : public OptionsTest, public ::testing::WithParamInterface<ShowPageCase> {};

TEST_P(ShowPageApplyTest, AnApplyThatShowsThePageTicksTheBox) {
  // The picture and the colour are the same green, so the page shows it either way.
  const std::u16string png = WritePng("applied.png", 16, 16, 0xFF40A060u);
  OptionBarBoxes boxes(host_.get());
  SetBook(reader_test::ChineseBook(2));
  SetFont("12");
  auto exec = [&](const char16_t* command, const char* show_page) {
    ZuGuiArgs a;
    a.SetChildWString("image_path", png);
    a.SetChildString("TRANS", "100");
    if (std::u16string(command) == u"SetPageColor") {
      a.SetChildString("R", "64");
      a.SetChildString("G", "160");
      a.SetChildString("B", "96");
    }
    if (show_page) a.SetChildString("show_page", show_page);
    reader_->ExecCommand(command, &a);
    reader_test::WaitForPagePicture(reader_);
    Paint();
  };
  const ZuRect page = PageFrame(0);
  const int px = page.left + page.Width() / 2, py = page.top + 8;
  exec(GetParam().first, "false");
  ASSERT_FALSE(reader_->Style().show_page);
  ASSERT_FALSE(boxes.page_view->IsChecked());
  ASSERT_NE(host_->PixelAt(px, py), 0x40A060u);
  exec(GetParam().apply, "true");
  EXPECT_TRUE(reader_->Style().show_page);
  EXPECT_TRUE(boxes.page_view->IsChecked());
  EXPECT_EQ(host_->PixelAt(px, py), 0x40A060u);
  // A later command without the key leaves the switch as it is.
  exec(GetParam().apply, nullptr);
  EXPECT_TRUE(reader_->Style().show_page);
  EXPECT_TRUE(boxes.page_view->IsChecked());
  EXPECT_EQ(host_->PixelAt(px, py), 0x40A060u);
  boxes.page_view->SetCheck(false);
  EXPECT_FALSE(reader_->Style().show_page);
}

INSTANTIATE_TEST_SUITE_P(Applies, ShowPageApplyTest,
                         ::testing::Values(ShowPageCase{u"SetPageColor", u"SetPageImage"},
                                           ShowPageCase{u"SetPageImage", u"SetPageColor"},
                                           ShowPageCase{u"SetPageImage", u"SetPageImage"},
                                           ShowPageCase{u"SetPageColor", u"SetPageColor"}),
                         [](const ::testing::TestParamInfo<ShowPageCase>& info) {
                           return WideToNarrow(std::u16string(info.param.first) + u"Then" + info.param.apply, 0);
                         });

TEST_F(OptionsTest, KeepingTheShadowFrameTurnsTheShadowOn) {
  OptionBarBoxes boxes(host_.get());
  ZuGuiArgs a;
  a.SetChildString("show_textshadow", "false");
  reader_->ExecCommand(u"SetPageColor", &a);
  ASSERT_FALSE(reader_->Style().text_shadow);
  auto* frame = new ZuWidget(nullptr);
  auto* save = new ZuButton(frame);
  save->element_id = u"SaveShadowColor";
  auto* cancel = new ZuButton(frame);
  cancel->element_id = u"CancelShadowColor";
  // Cancelled, the shadow stays as it was.
  reader_->OnFrameOption(u"text-shadow-option", frame);
  reader_->OnClicked(cancel, 0);
  reader_->OnFrameClosed(u"text-shadow-option", frame);
  EXPECT_FALSE(reader_->Style().text_shadow);
  EXPECT_FALSE(boxes.shadow->IsChecked());
  // Kept ("确定"), it is drawn from then on and the box is ticked.
  reader_->OnFrameOption(u"text-shadow-option", frame);
  reader_->OnClicked(save, 0);
  reader_->OnFrameClosed(u"text-shadow-option", frame);
  EXPECT_TRUE(reader_->Style().text_shadow);
  EXPECT_TRUE(boxes.shadow->IsChecked());
  delete frame;
}

TEST_F(OptionsTest, ShadowFrameSlidersAndPalette) {
  ZuGuiArgs image;
  image.SetChildString("textshadow_color", "255,50,50,50");
  image.SetChildString("textshadow_trans", "60");
  image.SetChildString("textshadow_radius", "7");
  reader_->ExecCommand(u"SetPageImage", &image);
  reader_test::WaitForPagePicture(reader_);
  auto* frame = new ZuWidget(nullptr);
  auto* trans = new ZuSliderWidget(frame, nullptr, ZuRect(), 100);
  trans->element_id = u"SliderTransShadow";
  auto* radius = new ZuSliderWidget(frame, nullptr, ZuRect(), 18);
  radius->SetAttribute("range", "2,20");
  radius->element_id = u"SliderRadiusShadow";
  auto* palette = new ZuColorPalette(frame);
  palette->element_id = u"ColorSelShadow";
  reader_->OnFrameOption(u"text-shadow-option", frame);
  EXPECT_EQ(radius->GetPosition(), 5);
  EXPECT_EQ(trans->GetPosition(), 60);
  // Pure black is stored as 1, 1, 1 with the alpha kept.
  reader_->OnPaletteColorChanged(u"ColorSelShadow", palette, 0xFF000000u);
  EXPECT_EQ(reader_->ShadowColor(), 0x99010101u);
  radius->SetPosition(0);
  EXPECT_EQ(reader_->ShadowRadius(), 2);
  reader_->OnFrameClosed(u"text-shadow-option", frame);
  delete frame;
}

TEST_F(OptionsTest, SaveImageWithoutTheFrameOrAPicture) {
  ZuGuiArgs a;
  a.SetChildWString("path", u"/nonexistent/never.png");
  reader_->ExecCommand(u"SaveiMage", &a);
  EXPECT_EQ(a.FindChild("SaveString"), nullptr);
  EXPECT_EQ(a.FindChild("Error"), nullptr);
  auto* frame = new ZuWidget(nullptr);
  auto* display = new ZuPageImageOprate(frame, ZuRect(), 0);
  display->element_id = u"CustomImageDisplay";
  reader_->OnFrameOption(u"page-option", frame);
  const std::string out = ::testing::TempDir() + "/saved_never.png";
  std::filesystem::remove(out);
  ZuGuiArgs b;
  b.SetChildWString("path", std::u16string(out.begin(), out.end()));
  reader_->ExecCommand(u"SaveiMage", &b);
  EXPECT_EQ(b.GetChildString("Error"), "NoPicture");
  EXPECT_FALSE(b.GetChildWString("SaveString").empty());
  EXPECT_FALSE(std::filesystem::exists(out));
  reader_->OnFrameClosed(u"page-option", frame);
  delete frame;
}

TEST_F(OptionsTest, PanelSaveBeforeSetAndSettingsRoundTrip) {
  ZuPageImageOprate panel(nullptr, ZuRect().SetXYWH(0, 0, 200, 100), 0);
  const std::string out = ::testing::TempDir() + "/panel_none.png";
  std::filesystem::remove(out);
  ZuGuiArgs save;
  save.SetChildWString("Value", std::u16string(out.begin(), out.end()));
  panel.ExecCommand(u"Save", &save);
  EXPECT_EQ(save.GetChildString("Error"), "NoPicture");
  EXPECT_FALSE(std::filesystem::exists(out));

  const int numbers[9] = {12, -7, 2500, 4000, 13000, 9000, 10, 20, 30};
  panel.ApplySettings(numbers, 12, -7);
  EXPECT_EQ(panel.FormatSettings(0.9), u"12,-7,2500,4000,13000,9000,10,20,30");
  ZuPageImageOprate other(nullptr, ZuRect(), 0);
  int back[9] = {};
  const std::u16string text = panel.FormatSettings(0.9);
  std::string narrow(text.begin(), text.end());
  int i = 0;
  for (size_t pos = 0; i < 9; ++i) {
    back[i] = std::atoi(narrow.c_str() + pos);
    pos = narrow.find(',', pos);
    if (pos == std::string::npos) break;
    ++pos;
  }
  other.ApplySettings(back, back[0], back[1]);
  EXPECT_EQ(other.FormatSettings(0.9), text);
}

TEST_F(OptionsTest, PanelBandsAtOffsetsZeroAndOne) {
  const std::u16string png = WritePng("band.png", 400, 200, 0xFF336699u);
  ZuPageImageOprate panel(nullptr, ZuRect().SetXYWH(0, 0, 300, 200), 0);
  ASSERT_TRUE(panel.LoadImage(png, ZuRect().SetXYWH(0, 0, 200, 0)));
  const int at0[9] = {0, 0, 3000, 3000, 10000, 10000, 0, 0, 0};
  panel.ApplySettings(at0, 0, 0);
  auto g = panel.ComputeGeometry(100, 1.0);
  EXPECT_EQ(panel.ComputeBands(g, 300, 200, g.W).size(), 2u);  // right and bottom only
  panel.ApplySettings(at0, 1, 1);
  g = panel.ComputeGeometry(100, 1.0);
  const auto bands = panel.ComputeBands(g, 300, 200, 1 + g.W);
  ASSERT_EQ(bands.size(), 4u);  // right, left, bottom, top
  EXPECT_EQ(bands[1].rect.left, 1);
  EXPECT_EQ(bands[3].rect.top, 1);
  // A picture drawn with an empty image rectangle takes a tenth of its width.
  EXPECT_EQ(panel.ComputeGeometry(0, 1.0).W, 40);
}

// A chosen or stored file that is no picture, or too large to be read as one, is said to the
// caller: the picture panel's "Set" and the reader's "SetPageImage" answer "Error" "NoPicture", and
// the panel keeps the picture it showed. A picture followed by a hole past the bound (made as a
// hostile file is, with truncate) is refused unread: it was read whole and its picture shown.
TEST_F(OptionsTest, APictureThatCannotBeReadIsSaidToTheCaller) {
  const std::u16string good = WritePng("good.png", 20, 10, 0xFF112233u);
  const std::u16string huge = WritePng("huge.png", 20, 10, 0xFF445566u);
  const std::string huge_path(huge.begin(), huge.end());
  ASSERT_EQ(truncate(huge_path.c_str(), static_cast<off_t>(velm::codec::kMaxFileBytes + 1)), 0);
  const std::string junk_path = ::testing::TempDir() + "/junk.png";
  { std::ofstream(junk_path, std::ios::binary) << "not a picture"; }
  const std::u16string junk(junk_path.begin(), junk_path.end());

  ZuPageImageOprate panel(nullptr, ZuRect().SetXYWH(0, 0, 300, 200), 0);
  ZuGuiArgs shown;
  shown.SetChildWString("Value", good);
  panel.ExecCommand(u"Set", &shown);
  EXPECT_EQ(shown.GetChildString("Error"), "");
  reader_test::WaitForPanelPicture(&panel);
  ASSERT_TRUE(panel.HasPicture());
  for (const std::u16string& path : {huge, junk}) {
    ZuGuiArgs refused;
    refused.SetChildWString("Value", path);
    panel.ExecCommand(u"Set", &refused);
    EXPECT_EQ(refused.GetChildString("Error"), "NoPicture");
    // Still the good picture's colour: nothing of the refused file was taken.
    EXPECT_EQ(panel.GetReviseColor() & 0x00FFFFFFu, 0x00332211u);
  }

  SetBook(reader_test::ChineseBook(2));
  ZuGuiArgs page;
  page.SetChildWString("image_path", good);
  reader_->ExecCommand(u"SetPageImage", &page);
  reader_test::WaitForPagePicture(reader_);
  EXPECT_EQ(page.GetChildString("Error"), "");
  for (const std::u16string& path : {huge, junk}) {
    ZuGuiArgs refused;
    refused.SetChildWString("image_path", path);
    reader_->ExecCommand(u"SetPageImage", &refused);
    reader_test::WaitForPagePicture(reader_);
    EXPECT_EQ(refused.GetChildString("Error"), "NoPicture");
  }
  std::filesystem::remove(huge_path);
  std::filesystem::remove(junk_path);
}

TEST_F(OptionsTest, SampledBackgroundIsInTheFrameworksByteOrder) {
  // Red 0x11, green 0x22, blue 0x33: the framework colour holds red in its low byte.
  const std::u16string png = WritePng("sample.png", 20, 10, 0xFF112233u);
  ZuPageImageOprate panel(nullptr, ZuRect().SetXYWH(0, 0, 300, 200), 0);
  ASSERT_TRUE(panel.LoadImage(png, ZuRect().SetXYWH(0, 0, 100, 0)));
  EXPECT_EQ(panel.GetReviseColor() & 0x00FFFFFFu, 0x00332211u);
}

TEST_F(OptionsTest, HugeZoomDrawsFromTheSource) {
  DressInPicture(WritePng("zoom.png", 64, 32, 0xFF808080u), "0,0,3000,3000,90000000,10000,1,2,3");
  ZuPageImageOprate* panel = reader_->EmbeddedPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_GT(panel->GetZoomFactor(), 8000);
  ZuMemoryDC mem;
  ASSERT_TRUE(mem.Create(nullptr, 300, 300));
  WidgetPainter painter(nullptr);
  panel->DrawToPage(&painter, mem.GetDC(), ZuRect().SetXYWH(0, 0, 300, 300), 1.0, true);
  EXPECT_FALSE(panel->HasScaledCopy());
  EXPECT_FALSE(panel->CopyPending());
  // At an ordinary zoom the copy is made (off the UI thread) and kept.
  const int normal[9] = {0, 0, 3000, 3000, 10000, 10000, 0, 0, 0};
  panel->ApplySettings(normal, 0, 0);
  panel->DrawToPage(&painter, mem.GetDC(), ZuRect().SetXYWH(0, 0, 300, 300), 1.0, true);
  reader_test::PumpWhile([&] { return panel->CopyPending(); });
  EXPECT_TRUE(panel->HasScaledCopy());
}

// A picture drawn many times the page's size is copied only where the page shows it: the page
// shows the picture's middle, where its two halves meet, at the place the arrangement gives it.
TEST_F(OptionsTest, AFarLargerPictureIsCopiedWhereThePageShowsIt) {
  const std::string path = ::testing::TempDir() + "/halves.png";
  {
    Gdiplus::Bitmap halves(64, 32, Gdiplus::PixelFormat32bppARGB);
    Gdiplus::Graphics g(&halves);
    Gdiplus::SolidBrush red{Gdiplus::Color(255, 200, 40, 40)}, blue{Gdiplus::Color(255, 40, 60, 200)};
    g.FillRectangle(&red, Gdiplus::Rect(0, 0, 32, 32));
    g.FillRectangle(&blue, Gdiplus::Rect(32, 0, 32, 32));
    CLSID clsid{};
    ZuWidget::GetImageEncoderClsid(u"image/png", &clsid);
    const std::u16string wide(path.begin(), path.end());
    ASSERT_EQ(halves.Save(wide.c_str(), &clsid, nullptr), Gdiplus::Ok);
  }
  DressInPicture(std::u16string(path.begin(), path.end()), "0,0,3000,3000,200000,10000,1,2,3");
  ZuPageImageOprate* panel = reader_->EmbeddedPanel();
  ASSERT_NE(panel, nullptr);
  WidgetPainter painter(nullptr);
  const double base = static_cast<int>(panel->GetImageRect().Width() * 300.0 / panel->GetWidth());
  const int W = static_cast<int>(panel->ComputeGeometry(base, 1.0).W), H = static_cast<int>(panel->ComputeGeometry(base, 1.0).H);
  ASSERT_GT(static_cast<double>(W) * H, 4.0 * 300 * 300);
  for (const int shift : {0, 37}) {
    SCOPED_TRACE(shift);
    const int middle[9] = {0, 0, 0, 0, 200000, 10000, 1, 2, 3};
    const int x = 150 - W / 2 + shift;
    panel->ApplySettings(middle, x, 150 - H / 2);
    ZuMemoryDC mem;
    ASSERT_TRUE(mem.Create(nullptr, 300, 300));
    // The copy of the part shown is made off the UI thread; drawn again once it has come.
    panel->DrawToPage(&painter, mem.GetDC(), ZuRect().SetXYWH(0, 0, 300, 300), 1.0, true);
    reader_test::PumpWhile([&] { return panel->CopyPending(); });
    panel->DrawToPage(&painter, mem.GetDC(), ZuRect().SetXYWH(0, 0, 300, 300), 1.0, true);
    ASSERT_TRUE(panel->HasScaledCopy());
    // Along the middle row: red, then blue from where the halves meet.
    const uint32_t* row = mem.GetPixels() + 150 * 300;
    int meet = 0;
    while (meet < 299 && ((row[meet] >> 16) & 0xFF) >= (row[meet] & 0xFF)) ++meet;
    EXPECT_NEAR(meet, x + W / 2, 3);
    EXPECT_GT((row[10] >> 16) & 0xFF, 150u);
    EXPECT_GT(row[290] & 0xFF, 150u);
  }
}

TEST_F(OptionsTest, PagePictureIsSharedAndFreedOnce) {
  const std::u16string png = WritePng("shared.png", 32, 32, 0xFFFF0000u);
  const int before = SharedPageBitmap::LiveCountForTesting();
  SetBook(reader_test::ChineseBook(2));
  ZuGuiArgs a;
  a.SetChildWString("image_path", png);
  // An arranged picture (one's own) is drawn by the embedded panel, which shares it.
  a.SetChildString("save_string", "0,0,3000,3000,10000,10000,0,0,0");
  reader_->ExecCommand(u"SetPageImage", &a);
  reader_test::WaitForPagePicture(reader_);
  EXPECT_EQ(SharedPageBitmap::LiveCountForTesting(), before + 1);
  EXPECT_TRUE(reader_->EmbeddedPanel()->HasSource());
  reader_->ExecCommand(u"SetPageImage", &a);  // the second picture replaces the first
  reader_test::WaitForPagePicture(reader_);
  EXPECT_EQ(SharedPageBitmap::LiveCountForTesting(), before + 1);
  host_.reset();
  EXPECT_EQ(SharedPageBitmap::LiveCountForTesting(), before);
}

// The page options open over a page picture of one's own without reading its file again: the
// panel shows the picture the pages already hold, and gets its background from it as from the file.
TEST_F(OptionsTest, ThePageOptionsShareThePagesPictureInsteadOfDecodingItAgain) {
  const std::u16string png = WritePng("own.png", 64, 48, 0xFF2040C0u);
  DressInPicture(png, "0,0,3000,3000,10000,10000,0,0,0");
  const int live = SharedPageBitmap::LiveCountForTesting();
  auto* frame = new ZuWidget(nullptr);
  auto* display = new ZuPageImageOprate(frame, ZuRect().SetXYWH(0, 0, 20, 20), 0);
  display->element_id = u"CustomImageDisplay";
  reader_->OnFrameOption(u"page-option", frame);
  EXPECT_TRUE(display->HasPicture());
  EXPECT_TRUE(display->HasSource());
  EXPECT_EQ(SharedPageBitmap::LiveCountForTesting(), live) << "the picture was decoded again";
  EXPECT_EQ(display->GetSourceRect().Width(), 64);
  EXPECT_EQ(display->GetSourceRect().Height(), 48);
  EXPECT_EQ(display->GetReviseColor() & 0x00FFFFFFu, 0x00C04020u) << std::hex << display->GetReviseColor();
  {
    // The same file chosen in the panel gives the same panel.
    ZuPageImageOprate loaded(nullptr, ZuRect().SetXYWH(0, 0, 20, 20), 0);
    ASSERT_TRUE(loaded.LoadImage(png, ZuRect().SetXYWH(0, 0, 100, 0)));
    EXPECT_EQ(loaded.GetReviseColor(), display->GetReviseColor());
    EXPECT_EQ(loaded.GetSourceRect(), display->GetSourceRect());
  }
  reader_->OnFrameClosed(u"page-option", frame);
  delete frame;
  EXPECT_EQ(SharedPageBitmap::LiveCountForTesting(), live);
}

// The chosen picture is written where it is asked to be; a write that fails is said, never taken
// for a saved picture (the settings would name a file that does not exist).
TEST_F(OptionsTest, SavingTheChosenPictureSaysWhetherTheFileWasWritten) {
  const std::u16string png = WritePng("chosen.png", 40, 30, 0xFF30A050u);
  auto* frame = new ZuWidget(nullptr);
  auto* display = new ZuPageImageOprate(frame, ZuRect().SetXYWH(0, 0, 20, 20), 0);
  display->element_id = u"CustomImageDisplay";
  reader_->OnFrameOption(u"page-option", frame);
  ASSERT_TRUE(display->LoadImage(png, ZuRect().SetXYWH(0, 0, 100, 0)));
  const std::string dir = ::testing::TempDir() + "/saved_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const struct {
    std::string path;
    bool written;
  } cases[] = {{dir + "/kept.png", true}, {dir + "/no_such_folder/kept.png", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ZuGuiArgs a;
    a.SetChildWString("path", std::u16string(c.path.begin(), c.path.end()));
    reader_->ExecCommand(u"SaveiMage", &a);
    EXPECT_FALSE(a.GetChildWString("SaveString").empty());
    EXPECT_EQ(a.GetChildString("Error").empty(), c.written) << a.GetChildString("Error");
    EXPECT_EQ(std::filesystem::exists(c.path), c.written);
  }
  std::filesystem::remove_all(dir);
  reader_->OnFrameClosed(u"page-option", frame);
  delete frame;
}

// The share of the pixels of a 32-bit DIB section within `tolerance` of a colour (0xRRGGBB).
double ShareOf(HBITMAP bitmap, uint32_t rgb, int tolerance = 6) {
  BITMAP bm{};
  if (!GetObjectW(bitmap, sizeof bm, &bm) || !bm.bmBits || bm.bmBitsPixel != 32) return -1;
  const auto* px = static_cast<const uint32_t*>(bm.bmBits);
  const size_t n = static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(std::abs(bm.bmHeight));
  size_t near = 0;
  for (size_t i = 0; i < n; ++i) {
    bool ok = true;
    for (int k = 0; k < 24; k += 8) ok = ok && std::abs(int((px[i] >> k) & 0xFF) - int((rgb >> k) & 0xFF)) <= tolerance;
    near += ok ? 1 : 0;
  }
  return n ? double(near) / double(n) : -1;
}

TEST_F(OptionsTest, APictureWithoutArrangementFillsThePage) {
  // The built-in pictures come without an arrangement: each fills the page as its thumbnail
  // shows it, at every zoom, not at a tenth of its size on black.
  const std::u16string png = WritePng("plain.png", 30, 40, 0xFF2080C0u);
  SetBook(reader_test::ChineseBook(2));
  SetFont("12");
  for (const char* zoom : {"100", "150", "75"}) {
    ZuGuiArgs z;
    z.SetChildString("Value", zoom);
    reader_->ExecCommand(u"SetZomm", &z);
    ZuGuiArgs a;
    a.SetChildWString("image_path", png);
    a.SetChildString("show_page", "true");
    reader_->ExecCommand(u"SetPageImage", &a);
    reader_test::WaitForPagePicture(reader_);
    const SkinImage* rendered = reader_->Style().rendered_background;
    ASSERT_NE(rendered, nullptr);
    ZuRect page = reader_->PageAt(0)->GetBounds();
    reader_->CheckPageLayout(1, &page);
    EXPECT_EQ(rendered->width, page.Width()) << zoom;
    EXPECT_EQ(rendered->height, page.Height()) << zoom;
    EXPECT_GT(ShareOf(rendered->bitmap, 0x2080C0u), 0.99) << zoom;
  }
  // With an arrangement the picture is drawn as arranged: here its defaults, a tenth of the
  // picture on black.
  ZuGuiArgs b;
  b.SetChildWString("image_path", png);
  b.SetChildString("save_string", "0,0,3000,3000,1000,1000,0,0,0");
  reader_->ExecCommand(u"SetPageImage", &b);
  reader_test::WaitForPagePicture(reader_);
  EXPECT_GT(ShareOf(reader_->Style().rendered_background->bitmap, 0x000000u), 0.5);
}

// A page-option frame as the package builds it: a picture tab and a colour tab; on the picture
// tab the built-in pictures (with their own four margin sliders) beside the picture of one's own.
struct PageOptionFrame {
  ZuWidget* frame = nullptr;
  ZuSimlpleTab* tab = nullptr;
  ZuSimlpleTab* source = nullptr;
  ZuSimlpleTab* inner = nullptr;
  ZuWidget* inner_frame = nullptr;
  ZuWidget* own_frame = nullptr;
  ZuWidget* color_frame = nullptr;
  ZuSliderWidget* Slider(ZuWidget* in, const char16_t* id, int value) {
    auto* s = new ZuSliderWidget(in);
    s->element_id = id;
    s->SetAttribute("range", "0,100");
    ZuGuiArgs set;
    set.SetChildString("Value", std::to_string(value));
    s->ExecCommand(u"Set", &set);
    return s;
  }
  ZuSimlpleTab* Tabs(const char16_t* id, int count) {
    auto* t = new ZuSimlpleTab(frame);
    t->element_id = id;
    for (int i = 0; i < count; ++i) t->AddTab();
    return t;
  }
  PageOptionFrame() {
    frame = new ZuWidget(nullptr);
    tab = Tabs(u"page-option-tab", 2);
    source = Tabs(u"image-source-tab", 2);
    inner = Tabs(u"InnerImageTab", 6);
    inner_frame = new ZuWidget(frame);
    inner_frame->element_id = u"frameInnerImage";
    own_frame = new ZuWidget(frame);
    own_frame->element_id = u"frameCostomImage";
    color_frame = new ZuWidget(frame);
    color_frame->element_id = u"frameCostomColor";
    Slider(inner_frame, u"SliderL", 12);
    Slider(inner_frame, u"SliderR", 34);
    Slider(inner_frame, u"SliderU", 21);
    Slider(inner_frame, u"SliderB", 43);
    Slider(inner_frame, u"SliderTrans", 100);
    Slider(own_frame, u"SliderL2", 25);
    Slider(own_frame, u"SliderU2", 15);
    Slider(own_frame, u"SliderB2", 35);
    Slider(own_frame, u"SliderTrans2", 100);
    auto* display = new ZuPageImageOprate(own_frame, ZuRect(), 0);
    display->element_id = u"CustomImageDisplay";
  }
  void Select(ZuSimlpleTab* t, int n) {
    ZuGuiArgs set;
    set.SetChildString("Value", std::to_string(n));
    t->ExecCommand(u"Set", &set);
  }
};

TEST_F(OptionsTest, PagePreviewShowsTheChosenBuiltInPictureWithItsMargins) {
  // The built-in pictures lie beside the program; this one beside the test program.
  const std::filesystem::path folder = std::filesystem::path(WideToNarrow(GetModuleDirectoryW(), 0)) / "pageres" / "page";
  std::filesystem::create_directories(folder);
  const std::u16string png = WritePng("builtin3.png", 30, 40, 0xFF40A060u);
  const std::filesystem::path mine = folder / ("3.png." + std::to_string(getpid()));
  std::filesystem::copy_file(WideToNarrow(png, 0), mine, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::rename(mine, folder / "3.png");

  SetBook(reader_test::ChineseBook(2));
  SetFont("12");
  const int W = static_cast<int>(reader_->PageTextWidth()), T = reader_->PageTextHeight();
  PageOptionFrame f;
  reader_->OnFrameOption(u"page-option", f.frame);
  ASSERT_TRUE(reader_->IsPageImageMode());
  // Built-in pictures: their own four margins.
  EXPECT_EQ(reader_->GetPageWidth(), 12 + 34 + W);
  EXPECT_EQ(reader_->GetPageHeight(), 21 + 43 + T);
  ZuRect page;
  reader_->CheckPageLayout(1, &page);
  EXPECT_EQ(page.Width(), 12 + 34 + W);
  EXPECT_EQ(reader_->GetPageStyle().MarginL(), 12);
  EXPECT_EQ(reader_->GetPageStyle().MarginR(), 34);
  // The chosen picture fills the preview page.
  f.Select(f.inner, 3);
  ZuMemoryDC mem;
  ASSERT_TRUE(mem.Create(nullptr, 200, 300));
  WidgetPainter painter(nullptr);
  reader_->PaintPagePreview(&painter, mem.GetDC(), ZuRect().SetXYWH(0, 0, 200, 300));
  EXPECT_GT(ShareOf(mem.GetBitmap(), 0x40A060u), 0.99);
  // A picture of one's own: its left margin on both sides.
  f.Select(f.source, 2);
  EXPECT_EQ(reader_->GetPageWidth(), 2 * 25 + W);
  EXPECT_EQ(reader_->GetPageHeight(), 15 + 35 + T);
  reader_->OnFrameClosed(u"page-option", f.frame);
  EXPECT_FALSE(reader_->IsPageImageMode());
  delete f.frame;
}

TEST_F(OptionsTest, PageColorKeepsTheImagePathAsGiven) {
  const std::u16string png = WritePng("keep.png", 16, 16, 0xFF00FF00u);
  ZuGuiArgs c;
  c.SetChildWString("image_path", png);
  c.SetChildString("TRANS", "0");
  reader_->ExecCommand(u"SetPageColor", &c);
  EXPECT_EQ(reader_->Style().page_color >> 24, 0u);
  EXPECT_TRUE(reader_->Style().color_background);
  // The page-option frame loads exactly that file.
  auto* frame = new ZuWidget(nullptr);
  auto* display = new ZuPageImageOprate(frame, ZuRect(), 0);
  display->element_id = u"CustomImageDisplay";
  reader_->OnFrameOption(u"page-option", frame);
  reader_test::WaitForPanelPicture(display);
  EXPECT_TRUE(display->HasPicture());
  reader_->OnFrameClosed(u"page-option", frame);
  delete frame;
}

TEST_F(OptionsTest, ADestroyedReaderLeavesTheNotifier) {
  NewFrameNotifier* notifier = GetNewFrameNotifier();
  ASSERT_NE(notifier, nullptr);
  host_.reset();
  auto* frame = new ZuWidget(nullptr);
  notifier->NotifyFrameCreated(u"text-shadow-option", frame);
  notifier->NotifyFrameClosed(u"text-shadow-option", frame);
  delete frame;
}

// ---- Shadows -------------------------------------------------------------------------------------

class ShadowTest : public ReaderFixture {
 protected:
  void SetUp() override {
    SetBook(reader_test::ChineseBook(2));
    SetFont("12");
    reader_->MutableStyle().text_shadow = true;
    ASSERT_TRUE(mem_.Create(nullptr, 400, 100));
  }
  bool Draw(const std::u16string& run) {
    RECT clip = {10, 10, 390, 40};
    reader_->SetPaintClipForTesting(ZuRect(0, 0, 400, 100));
    return reader_->DrawText(0, 0, mem_.GetDC(), 10, 10, 0, &clip, reinterpret_cast<const WCHAR*>(run.c_str()),
                             static_cast<int>(run.size()), nullptr);
  }
  void SetShadow(const char* rgb, const char* radius) {
    ZuGuiArgs a;
    a.SetChildString("textshadow_color", std::string("255,") + rgb);
    a.SetChildString("textshadow_trans", "100");
    a.SetChildString("textshadow_radius", radius);
    // The first "SetPageImage" sets the shadow (no "checkPAGEVIEW" here, so every call does).
    reader_->ExecCommand(u"SetPageImage", &a);
    reader_test::WaitForPagePicture(reader_);
    reader_->MutableStyle().text_shadow = true;
  }
  ZuMemoryDC mem_;
};

TEST_F(ShadowTest, RadiusTwoAddsFourAndTheCacheHolds301) {
  SetShadow("90,90,90", "2");
  reader_->ClearShadowCache();
  ASSERT_TRUE(Draw(u"天地玄黄"));
  const ShadowCacheEntry* first = reader_->ShadowCacheFront();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->bitmap->GetWidth(), first->width + 4);
  EXPECT_EQ(first->bitmap->GetHeight(), first->height + 4);
  const std::u16string first_key = first->key;
  EXPECT_EQ(first_key, u"天地玄黄\n");
  for (int i = 1; i < 301; ++i) ASSERT_TRUE(Draw(u"天" + std::u16string(static_cast<size_t>(i % 20 + 1), u'地') + std::u16string(1, static_cast<char16_t>(u'a' + i / 20))));
  EXPECT_EQ(reader_->ShadowCacheSize(), 301u);
  EXPECT_EQ(reader_->ShadowCacheFront()->key, first_key);
  ASSERT_TRUE(Draw(u"宇宙洪荒"));  // the 302nd distinct run
  EXPECT_EQ(reader_->ShadowCacheSize(), 301u);
  EXPECT_NE(reader_->ShadowCacheFront()->key, first_key);
  // A run drawn again comes from the cache.
  const int made = reader_->ShadowBitmapsMade();
  ASSERT_TRUE(Draw(u"宇宙洪荒"));
  EXPECT_EQ(reader_->ShadowBitmapsMade(), made);
}

TEST_F(ShadowTest, ABlackShadowHasTheShapeOfAGreyOne) {
  auto mask = [this](const char* rgb) {
    SetShadow(rgb, "3");
    reader_->ClearShadowCache();
    EXPECT_TRUE(Draw(u"天地"));
    const ShadowCacheEntry* e = reader_->ShadowCacheFront();
    std::vector<uint8_t> alpha;
    if (!e || !e->bitmap) return alpha;
    const auto* p = reinterpret_cast<const uint8_t*>(e->bitmap->GetPixels());
    for (size_t i = 0; i < static_cast<size_t>(e->bitmap->GetWidth()) * e->bitmap->GetHeight(); ++i) alpha.push_back(p[i * 4 + 3]);
    return alpha;
  };
  const std::vector<uint8_t> grey = mask("128,128,128");
  const std::vector<uint8_t> black = mask("0,0,0");
  ASSERT_FALSE(grey.empty());
  EXPECT_EQ(black, grey);
  int covered = 0;
  for (uint8_t a : black) covered += a > 0;
  EXPECT_GT(covered, 50);
}

}  // namespace

// A page picture is decoded off the UI thread: while its decode is held, the command has answered,
// the pages show the colour they had and the view takes keys; once decoded, the picture is shown.
// (It was decoded inside the command: an 8192 x 8192 picture held the window for a minute and more.)
TEST_F(OptionsTest, APagePictureIsDecodedWhileTheViewPaintsAndTakesKeys) {
  const std::u16string png = WritePng("decoded_later.png", 40, 60, 0xFFC02020u);
  OptionBarBoxes boxes(host_.get());
  SetBook(reader_test::ChineseBook(12));
  SetFont("12");
  ZuGuiArgs colour;
  colour.SetChildString("show_page", "true");
  colour.SetChildString("R", "40");
  colour.SetChildString("G", "90");
  colour.SetChildString("B", "200");
  colour.SetChildString("TRANS", "100");
  reader_->ExecCommand(u"SetPageColor", &colour);
  Paint();
  const ZuRect page = PageFrame(0);
  const int px = page.left + page.Width() / 2, py = page.top + 8;
  ASSERT_EQ(host_->PixelAt(px, py), 0x285AC8u);

  {
    reader_test::HeldPictureWork held;
    ZuGuiArgs picture;
    picture.SetChildWString("image_path", png);
    picture.SetChildString("show_page", "true");
    picture.SetChildString("TRANS", "100");
    reader_->ExecCommand(u"SetPageImage", &picture);
    ASSERT_TRUE(held.Entered());
    EXPECT_FALSE(held.OnUiThread()) << "the picture was decoded on the UI thread";
    EXPECT_EQ(picture.GetChildString("Error"), "");
    EXPECT_TRUE(reader_->PagePicturePending());
    // Meanwhile: the colour the pages had, and keys turn pages.
    Paint();
    EXPECT_EQ(host_->PixelAt(px, py), 0x285AC8u);
    EXPECT_TRUE(PageDownTurnsThePage());
    held.Release();
    reader_test::WaitForPagePicture(reader_);
  }
  EXPECT_FALSE(reader_->PagePicturePending());
  ASSERT_NE(reader_->Style().rendered_background, nullptr);
  EXPECT_GT(ShareOf(reader_->Style().rendered_background->bitmap, 0xC02020u), 0.99);
  layout_->SetScrollPos(0);
  Paint();
  EXPECT_EQ(host_->PixelAt(px, py), 0xC02020u);
}

// The view's end while its picture is decoded: the answer finds it gone and the picture is freed.
// A colour chosen meanwhile, or a second picture, is not undone by the first one's late answer.
TEST_F(OptionsTest, ALatePictureAnswerChangesNothingItsViewNoLongerWants) {
  const std::u16string first = WritePng("late_first.png", 20, 20, 0xFF20C020u);
  const std::u16string second = WritePng("late_second.png", 20, 20, 0xFF2020C0u);
  const int live = SharedPageBitmap::LiveCountForTesting();
  SetBook(reader_test::ChineseBook(2));
  auto set_picture = [&](const std::u16string& path) {
    ZuGuiArgs a;
    a.SetChildWString("image_path", path);
    a.SetChildString("show_page", "true");
    reader_->ExecCommand(u"SetPageImage", &a);
  };
  {
    // A colour after the picture: the colour stays.
    reader_test::HeldPictureWork held;
    set_picture(first);
    ASSERT_TRUE(held.Entered());
    ZuGuiArgs colour;
    colour.SetChildString("R", "1");
    reader_->ExecCommand(u"SetPageColor", &colour);
    EXPECT_FALSE(reader_->PagePicturePending());
  }
  for (int i = 0; i < 200 && SharedPageBitmap::LiveCountForTesting() != live; ++i) {
    base::test::RunUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  base::test::RunUntilIdle();
  EXPECT_TRUE(reader_->Style().color_background);
  EXPECT_EQ(SharedPageBitmap::LiveCountForTesting(), live);
  {
    // A second picture after the first: the second is shown.
    reader_test::HeldPictureWork held;
    set_picture(first);
    ASSERT_TRUE(held.Entered());
    set_picture(second);
    held.Release();
    reader_test::WaitForPagePicture(reader_);
  }
  base::test::RunUntilIdle();
  ASSERT_NE(reader_->Style().rendered_background, nullptr);
  EXPECT_GT(ShareOf(reader_->Style().rendered_background->bitmap, 0x2020C0u), 0.99);
  {
    // The view gone before the answer.
    reader_test::HeldPictureWork held;
    set_picture(first);
    ASSERT_TRUE(held.Entered());
    host_.reset();
  }
  for (int i = 0; i < 2000 && SharedPageBitmap::LiveCountForTesting() != live; ++i) {
    base::test::RunUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(SharedPageBitmap::LiveCountForTesting(), live);
}

// A picture larger than any page needs (past 16 Mi pixels) is kept shrunk once, off the UI thread,
// its sides in proportion, to the size the pages draw it at: the full-size picture (up to 256 MiB)
// is not held while it shows, nor shrunk again at each rendering. Its arrangement is the file's:
// the drawn size keeps its floor of a tenth of the file's width.
TEST_F(OptionsTest, APictureLargerThanPagesNeedIsKeptShrunkWithTheFilesArrangement) {
  const int w = 4400, h = 4000;  // 17.6 Mi pixels
  std::vector<uint32_t> argb(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) argb[static_cast<size_t>(y) * w + x] = x < w / 2 ? 0xFFC81E1Eu : 0xFF1E3CC8u;
  std::vector<uint8_t> png;
  ASSERT_TRUE(velm::codec::EncodePng(w, h, argb.data(), &png));
  argb = std::vector<uint32_t>();
  const std::string path = ::testing::TempDir() + "/large_page_picture.png";
  { std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size())); }
  DressInPicture(std::u16string(path.begin(), path.end()), "0,0,3000,3000,1000,1000,0,0,0");
  reader_test::WaitForPagePicture(reader_);
  ZuPageImageOprate* panel = reader_->EmbeddedPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->HasSource());
  const ZuRect kept = panel->GetSourceRect();
  EXPECT_LE(static_cast<int64_t>(kept.Width()) * kept.Height(), page_picture::kKeptPixels);
  // The arrangement draws it 440 x 400 (the floor): it is kept at that size.
  EXPECT_EQ(kept.Width(), w / 10);
  EXPECT_EQ(kept.Height(), h / 10);
  // Drawn far smaller than a tenth of its width: the floor is the file's 440, not the kept copy's.
  EXPECT_EQ(static_cast<int>(panel->ComputeGeometry(10, 1.0).W), w / 10);
  // Both halves on the page, where the arrangement puts them.
  ASSERT_NE(reader_->Style().rendered_background, nullptr);
  BITMAP bm{};
  ASSERT_TRUE(GetObjectW(reader_->Style().rendered_background->bitmap, sizeof bm, &bm));
  // The picture is drawn 440 x 400 from the page's corner: red to 220, blue from there (the page
  // fades its last 30 % out).
  ASSERT_TRUE(bm.bmBits != nullptr && bm.bmWidth > 340 && std::abs(bm.bmHeight) > 200) << bm.bmWidth << "x" << bm.bmHeight;
  const auto* px = static_cast<const uint32_t*>(bm.bmBits);
  const int row = bm.bmHeight > 0 ? bm.bmHeight - 1 - 100 : 100;  // 100 pixels from the top
  const uint32_t left = px[static_cast<size_t>(row) * bm.bmWidth + 50];
  const uint32_t right = px[static_cast<size_t>(row) * bm.bmWidth + 235];  // before the right fade
  EXPECT_GT((left >> 16) & 0xFF, 150u) << std::hex << left;
  EXPECT_GT(right & 0xFF, 150u) << std::hex << right;
  std::filesystem::remove(path);
}

namespace {

// The "Saved" events a panel fires to its frame: each event's path, settings text and error.
struct SavedEvents : ZuGuiEventHandler {
  struct Event {
    std::u16string path, settings;
    std::string error;
  };
  std::vector<Event> events;
  void Invoke(ZuObject*, ZuGuiArgs* args) override {
    if (!args || args->GetChildString("EventName") != "Saved") return;
    events.push_back({args->GetChildWString("path"), args->GetChildWString("SaveString"), args->GetChildString("Error")});
  }
};

// The picture a file holds, straight 0xAARRGGBB (empty when none).
std::vector<uint32_t> PixelsOf(const std::string& path, int* w, int* h) {
  velm::codec::Image image;
  if (!velm::codec::DecodeFile(path, &image) || image.frames.empty()) return {};
  *w = image.width;
  *h = image.height;
  return image.frames[0].pixels;
}

}  // namespace

// A picture chosen in the page options' panel is decoded off the UI thread: "Set" answers at once,
// the view turns pages meanwhile, and the panel shows the picture once it has been decoded. (It was
// decoded inside "Set": a photo held the window for seconds, the largest picture for a minute.)
TEST_F(OptionsTest, APictureChosenInThePanelIsDecodedWhileTheViewTakesKeys) {
  const std::u16string png = WritePng("chosen_later.png", 64, 48, 0xFF2040C0u);
  SetBook(reader_test::ChineseBook(12));
  SetFont("12");
  Paint();
  auto* frame = new ZuWidget(nullptr);
  auto* display = new ZuPageImageOprate(frame, ZuRect().SetXYWH(0, 0, 20, 20), 0);
  display->element_id = u"CustomImageDisplay";
  reader_->OnFrameOption(u"page-option", frame);
  {
    reader_test::HeldPictureWork held;
    ZuGuiArgs chosen;
    chosen.SetChildWString("Value", png);
    display->ExecCommand(u"Set", &chosen);
    ASSERT_TRUE(held.Entered()) << "the chosen picture was not decoded on the picture thread";
    EXPECT_FALSE(held.OnUiThread());
    EXPECT_EQ(chosen.GetChildString("Error"), "");
    EXPECT_FALSE(display->HasPicture());
    EXPECT_TRUE(PageDownTurnsThePage());
    held.Release();
    reader_test::PumpWhile([&] { return !display->HasPicture(); });
  }
  EXPECT_TRUE(display->HasPicture());
  EXPECT_EQ(display->GetSourceRect().Width(), 64);
  EXPECT_EQ(display->GetSourceRect().Height(), 48);
  EXPECT_EQ(display->GetReviseColor() & 0x00FFFFFFu, 0x00C04020u) << std::hex << display->GetReviseColor();
  // A file that holds no picture is said at once, and the panel keeps its picture.
  const std::string text = ::testing::TempDir() + "/not_a_picture.png";
  { std::ofstream(text) << "no picture here"; }
  ZuGuiArgs wrong;
  wrong.SetChildWString("Value", std::u16string(text.begin(), text.end()));
  display->ExecCommand(u"Set", &wrong);
  EXPECT_EQ(wrong.GetChildString("Error"), "NoPicture");
  EXPECT_EQ(display->GetSourceRect().Width(), 64);
  reader_->OnFrameClosed(u"page-option", frame);
  delete frame;
}

// The panel's events to its frame, each "EventName:path".
struct PanelEvents : ZuGuiEventHandler {
  std::vector<std::string> events;
  void Invoke(ZuObject*, ZuGuiArgs* args) override {
    if (args) events.push_back(args->GetChildString("EventName") + ":" + WideToNarrow(args->GetChildWString("path"), 0));
  }
};

// A picture chosen in the panel that turns out broken once read (its file cut short, or replaced
// by a cut copy since it was chosen): the panel keeps the picture it showed, says so to its frame
// ("LoadFailed"), and an 应用 asked for meanwhile is not made with the earlier picture as if it
// were the one chosen (no file written, no "Saved").
TEST_F(OptionsTest, AChosenPictureBrokenOnceReadKeepsThePanelAndSaysSo) {
  const std::u16string shown = WritePng("kept.png", 64, 48, 0xFF2040C0u);
  const std::string whole = ::testing::TempDir() + "/broken_whole.png";
  {
    std::vector<uint32_t> px(600 * 400);
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(velm::codec::EncodePng(600, 400, px.data(), &bytes));
    bytes.resize(bytes.size() / 2);
    std::ofstream(whole, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const std::u16string broken = NarrowToWide(whole, 0);
  SetBook(reader_test::ChineseBook(2));
  auto* frame = new ZuWidget(nullptr);
  auto* display = new ZuPageImageOprate(frame, ZuRect().SetXYWH(0, 0, 20, 20), 0);
  display->element_id = u"CustomImageDisplay";
  reader_->OnFrameOption(u"page-option", frame);
  ASSERT_TRUE(display->LoadImage(shown, ZuRect().SetXYWH(0, 0, 100, 0)));
  auto* events = new PanelEvents;  // the creation reference is the test's
  display->GetAllEventHandlers().AddHandler(events);
  const std::string saved = ::testing::TempDir() + "/broken_applied_" + std::to_string(::getpid()) + ".png";
  std::filesystem::remove(saved);
  {
    reader_test::HeldPictureWork held;
    ZuGuiArgs chosen;
    chosen.SetChildWString("Value", broken);
    display->ExecCommand(u"Set", &chosen);
    EXPECT_EQ(chosen.GetChildString("Error"), "") << "its first bytes are a picture's";
    ASSERT_TRUE(held.Entered());
    // 应用 while it is read: the write waits for the picture chosen.
    ZuGuiArgs apply;
    apply.SetChildWString("path", NarrowToWide(saved, 0));
    apply.SetChildString("async", "true");
    reader_->ExecCommand(u"SaveiMage", &apply);
    EXPECT_EQ(apply.GetChildString("Saving"), "true");
    held.Release();
    reader_test::PumpWhile([&] { return display->LoadPending(); });
  }
  reader_test::PumpWhile([&, until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300)] {
    return std::chrono::steady_clock::now() < until;
  });
  EXPECT_EQ(events->events, std::vector<std::string>{"LoadFailed:" + whole});
  EXPECT_TRUE(display->HasPicture());
  EXPECT_EQ(display->GetSourceRect().Width(), 64);
  EXPECT_EQ(display->GetSourceRect().Height(), 48);
  EXPECT_FALSE(display->SavePending());
  EXPECT_FALSE(std::filesystem::exists(saved)) << "the earlier picture was written as the one chosen";
  reader_->OnFrameClosed(u"page-option", frame);
  delete frame;
  events->Release();
  std::filesystem::remove(whole);
}

// The copies the panel and the preview draw from are made on a thread of their own: the page is
// drawn at once while its copy is being made (the picture is never scaled on the UI thread), and
// at another size the copy made last is drawn, stretched, until the copy at the new size has come.
TEST_F(OptionsTest, ThePanelsCopiesAreMadeOffTheUiThreadAndTheLastIsDrawnMeanwhile) {
  const std::u16string png = WritePng("copied.png", 64, 48, 0xFF2040C0u);
  ZuPageImageOprate panel(nullptr, ZuRect().SetXYWH(0, 0, 300, 200), 0);
  ASSERT_TRUE(panel.LoadImage(png, ZuRect().SetXYWH(0, 0, 300, 0)));
  panel.SetReviseColor(0xFFFFFFFFu);  // a white background, so that the picture shows against it
  WidgetPainter painter(nullptr);
  // The colour at the middle of a page of that size drawn now (0xRRGGBB).
  auto middle = [&](int side) {
    ZuMemoryDC mem;
    if (!mem.Create(nullptr, side, side)) return 0u;
    panel.DrawToPage(&painter, mem.GetDC(), ZuRect().SetXYWH(0, 0, side, side), 1.0, true);
    // Bottom-up rows: the row `side / 3` from the top, inside the picture and clear of its fades.
    return mem.GetPixels()[static_cast<size_t>(side - 1 - side / 3) * side + side / 2] & 0xFFFFFFu;
  };
  {
    reader_test::HeldPictureWork held(&page_picture::SetCopyHookForTesting);
    EXPECT_EQ(middle(300), 0xFFFFFFu) << "the copy was made on the UI thread";
    ASSERT_TRUE(held.Entered()) << "no copy was asked for";
    EXPECT_FALSE(held.OnUiThread());
    EXPECT_FALSE(panel.HasScaledCopy());
    held.Release();
    reader_test::PumpWhile([&] { return panel.CopyPending(); });
  }
  ASSERT_TRUE(panel.HasScaledCopy());
  EXPECT_EQ(middle(300), 0x2040C0u);
  {
    reader_test::HeldPictureWork held(&page_picture::SetCopyHookForTesting);
    EXPECT_EQ(middle(340), 0x2040C0u) << "nothing was drawn while the copy at the new size was made";
    ASSERT_TRUE(held.Entered());
    held.Release();
    reader_test::PumpWhile([&] { return panel.CopyPending(); });
  }
  EXPECT_EQ(middle(340), 0x2040C0u);
}

// 应用 writes the chosen picture off the UI thread ("SaveiMage" with "async" answers "Saving") and
// the panel says when it is written with its "Saved" event: the file holds the picture chosen,
// pixel for pixel, and the pages take that picture without reading the file again. Twenty applies
// in a row write only the last one's file; a file that cannot be written is said.
TEST_F(OptionsTest, ApplyingWritesTheChosenPictureOffTheUiThreadAndOnlyTheLastOfManyApplies) {
  const int w = 40, h = 30;
  std::vector<uint32_t> chosen(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) chosen[static_cast<size_t>(y) * w + x] = 0xFF000000u | (x * 6) << 16 | (y * 8) << 8 | 0x50;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(velm::codec::EncodePng(w, h, chosen.data(), &bytes));
  const std::string source = ::testing::TempDir() + "/apply_chosen.png";
  { std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())); }
  SetBook(reader_test::ChineseBook(2));
  auto* frame = new ZuWidget(nullptr);
  auto* display = new ZuPageImageOprate(frame, ZuRect().SetXYWH(0, 0, 20, 20), 0);
  display->element_id = u"CustomImageDisplay";
  reader_->OnFrameOption(u"page-option", frame);
  ASSERT_TRUE(display->LoadImage(std::u16string(source.begin(), source.end()), ZuRect().SetXYWH(0, 0, 100, 0)));
  auto* events = new SavedEvents;  // the creation reference is the test's
  display->GetAllEventHandlers().AddHandler(events);
  const std::string dir = ::testing::TempDir() + "/applied_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  auto save = [&](const std::string& path) {
    ZuGuiArgs a;
    a.SetChildWString("path", std::u16string(path.begin(), path.end()));
    a.SetChildString("async", "true");
    reader_->ExecCommand(u"SaveiMage", &a);
    EXPECT_EQ(a.GetChildString("Saving"), "true") << "the picture was written inside the command";
    EXPECT_EQ(a.GetChildString("Error"), "");
  };

  save(dir + "/one.png");
  reader_test::PumpWhile([&] { return events->events.empty(); });
  ASSERT_EQ(events->events.size(), 1u);
  EXPECT_EQ(events->events[0].path, NarrowToWide(dir + "/one.png", 0));
  EXPECT_EQ(events->events[0].error, "");
  EXPECT_EQ(events->events[0].settings, display->FormatSettings(1.0));
  int sw = 0, sh = 0;
  EXPECT_EQ(PixelsOf(dir + "/one.png", &sw, &sh), chosen) << "the file is not the picture chosen";
  EXPECT_EQ(sw, w);
  EXPECT_EQ(sh, h);
  // The pages take the written picture as it is held.
  const int live = SharedPageBitmap::LiveCountForTesting();
  ZuGuiArgs set;
  set.SetChildWString("image_path", NarrowToWide(dir + "/one.png", 0));
  set.SetChildString("save_string", "0,0,3000,3000,10000,10000,0,0,0");
  reader_->ExecCommand(u"SetPageImage", &set);
  EXPECT_FALSE(reader_->PagePicturePending()) << "the written file is read again";
  EXPECT_EQ(SharedPageBitmap::LiveCountForTesting(), live);
  EXPECT_NE(reader_->Style().rendered_background, nullptr);

  // Twenty in a row: one file, one event, the last one's.
  events->events.clear();
  for (int i = 0; i < 20; ++i) save(dir + "/many_" + std::to_string(i) + ".png");
  reader_test::PumpWhile([&] { return events->events.empty() || events->events.back().path != NarrowToWide(dir + "/many_19.png", 0); });
  reader_test::PumpWhile([&, until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300)] {
    return std::chrono::steady_clock::now() < until;  // any late answer of an earlier one
  });
  ASSERT_EQ(events->events.size(), 1u);
  EXPECT_EQ(events->events[0].path, NarrowToWide(dir + "/many_19.png", 0));
  for (int i = 0; i < 19; ++i) EXPECT_FALSE(std::filesystem::exists(dir + "/many_" + std::to_string(i) + ".png")) << i;
  EXPECT_EQ(PixelsOf(dir + "/many_19.png", &sw, &sh), chosen);

  // Nowhere to write: said, and no file.
  events->events.clear();
  save(dir + "/no_such_folder/x.png");
  reader_test::PumpWhile([&] { return events->events.empty(); });
  ASSERT_EQ(events->events.size(), 1u);
  EXPECT_EQ(events->events[0].error, "NotWritten");

  reader_->OnFrameClosed(u"page-option", frame);
  delete frame;
  events->Release();
  std::filesystem::remove_all(dir);
}

namespace {

// A photo-like picture (colours across and down) written as PNG; its pixels as written.
std::vector<uint32_t> WriteGradientPng(const std::string& path, int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[static_cast<size_t>(y) * w + x] = 0xFF000000u | uint32_t(x * 255 / w) << 16 | uint32_t(y * 255 / h) << 8 | 0x60;
  std::vector<uint8_t> bytes;
  if (!velm::codec::EncodePng(w, h, px.data(), &bytes)) return {};
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return px;
}

}  // namespace

// 应用 of a photo larger than the pages draw it: the pages take the panel's written picture shrunk
// to the size they draw it, made on the picture thread (rendering from the whole photo took the
// window's thread a tenth of a second), and show it once made; the panel keeps the whole one.
TEST_F(OptionsTest, AppliedLargePictureIsShrunkForThePagesOffTheUiThread) {
  const int w = 2400, h = 1600;
  const std::string source = ::testing::TempDir() + "/apply_large.png";
  ASSERT_FALSE(WriteGradientPng(source, w, h).empty());
  SetBook(reader_test::ChineseBook(2));
  auto* frame = new ZuWidget(nullptr);
  auto* display = new ZuPageImageOprate(frame, ZuRect().SetXYWH(0, 0, 20, 20), 0);
  display->element_id = u"CustomImageDisplay";
  reader_->OnFrameOption(u"page-option", frame);
  ASSERT_TRUE(display->LoadImage(std::u16string(source.begin(), source.end()), ZuRect().SetXYWH(0, 0, 100, 0)));
  auto* events = new SavedEvents;
  display->GetAllEventHandlers().AddHandler(events);
  const std::string written = ::testing::TempDir() + "/apply_large_written_" + std::to_string(::getpid()) + ".png";
  ZuGuiArgs save;
  save.SetChildWString("path", NarrowToWide(written, 0));
  save.SetChildString("async", "true");
  reader_->ExecCommand(u"SaveiMage", &save);
  reader_test::PumpWhile([&] { return events->events.empty(); });
  ASSERT_EQ(events->events.size(), 1u);
  ASSERT_EQ(events->events[0].error, "");

  ZuGuiArgs set;
  set.SetChildWString("image_path", NarrowToWide(written, 0));
  set.SetChildString("save_string", "0,0,3000,3000,10000,10000,0,0,0");
  reader_->ExecCommand(u"SetPageImage", &set);
  EXPECT_TRUE(reader_->PagePicturePending()) << "the pages' copy was made on the UI thread";
  reader_test::WaitForPagePicture(reader_);
  ZuPageImageOprate* pages = reader_->EmbeddedPanel();
  ASSERT_NE(pages, nullptr);
  const ZuRect kept = pages->GetSourceRect();
  EXPECT_LT(kept.Width(), w) << "the pages hold the whole photo";
  EXPECT_GT(kept.Width(), 0);
  EXPECT_NEAR(static_cast<double>(kept.Width()) / kept.Height(), 1.5, 0.01);
  // Drawn at the size it was made: the pages draw the arrangement's width.
  EXPECT_NEAR(pages->ComputeGeometry(kept.Width(), 1.0).W, kept.Width(), 1);
  EXPECT_NE(reader_->Style().rendered_background, nullptr);
  EXPECT_EQ(display->GetSourceRect().Width(), w) << "the panel's picture is the whole one";
  // Taken again (the panel's file once more): shrunk again, never read from the file.
  reader_->ExecCommand(u"SetPageImage", &set);
  reader_test::WaitForPagePicture(reader_);
  EXPECT_EQ(pages->GetSourceRect().Width(), kept.Width());

  reader_->OnFrameClosed(u"page-option", frame);
  delete frame;
  events->Release();
  std::filesystem::remove(written);
  std::filesystem::remove(source);
}

// A stored photo is kept at the pages' size; the page options opened on it read the whole photo
// (the panel shows the pages' copy meanwhile) and arrange, preview and write that: 应用 right
// away writes the whole photo, pixel for pixel, not the pages' copy.
TEST_F(OptionsTest, PageOptionsOpenedOnAStoredPhotoWriteTheWholePhoto) {
  const int w = 2400, h = 1600;
  const std::string source = ::testing::TempDir() + "/stored_large.png";
  const std::vector<uint32_t> photo = WriteGradientPng(source, w, h);
  ASSERT_FALSE(photo.empty());
  DressInPicture(std::u16string(source.begin(), source.end()), "0,0,3000,3000,10000,10000,0,0,0");
  ZuPageImageOprate* pages = reader_->EmbeddedPanel();
  ASSERT_NE(pages, nullptr);
  ASSERT_LT(pages->GetSourceRect().Width(), w) << "kept whole for the pages";

  auto* frame = new ZuWidget(nullptr);
  auto* display = new ZuPageImageOprate(frame, ZuRect().SetXYWH(0, 0, 20, 20), 0);
  display->element_id = u"CustomImageDisplay";
  reader_->OnFrameOption(u"page-option", frame);
  EXPECT_TRUE(display->HasPicture()) << "nothing shown while the whole photo is read";
  EXPECT_TRUE(display->LoadPending()) << "the whole photo is not read";
  auto* events = new SavedEvents;
  display->GetAllEventHandlers().AddHandler(events);
  const std::string written = ::testing::TempDir() + "/stored_large_written_" + std::to_string(::getpid()) + ".png";
  ZuGuiArgs save;
  save.SetChildWString("path", NarrowToWide(written, 0));
  save.SetChildString("async", "true");
  reader_->ExecCommand(u"SaveiMage", &save);
  EXPECT_EQ(save.GetChildString("Saving"), "true");
  reader_test::PumpWhile([&] { return events->events.empty(); });
  ASSERT_EQ(events->events.size(), 1u);
  EXPECT_EQ(events->events[0].error, "");
  EXPECT_EQ(display->GetSourceRect().Width(), w);
  int sw = 0, sh = 0;
  EXPECT_TRUE(PixelsOf(written, &sw, &sh) == photo) << "not the whole photo: " << sw << "x" << sh;

  reader_->OnFrameClosed(u"page-option", frame);
  delete frame;
  events->Release();
  std::filesystem::remove(written);
  std::filesystem::remove(source);
}

namespace {

// The entries of a folder, hidden ones too (a temporary file of a write starts with a dot).
std::vector<std::string> FolderEntries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Waits (at most `ms`) until `done` holds, running nothing meanwhile.
bool WaitUntil(const std::function<bool()>& done, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The first apply write held before it begins until the test lets it go (at most 20 s); the writes
// begun are counted.
class HeldWrites {
 public:
  HeldWrites() : state_(std::make_shared<State>()) {
    std::shared_ptr<State> state = state_;
    page_picture::SetApplyWriteHookForTesting([state] {
      if (state->entered.fetch_add(1) == 0) state->release.TimedWait(base::TimeDelta::FromSeconds(20));
    });
  }
  ~HeldWrites() {
    state_->release.Signal();
    page_picture::SetApplyWriteHookForTesting(nullptr);
  }
  int Entered() const { return state_->entered.load(); }
  void Release() { state_->release.Signal(); }

 private:
  struct State {
    State() : release(true, false) {}
    std::atomic<int> entered{0};
    base::WaitableEvent release;
  };
  std::shared_ptr<State> state_;
};

}  // namespace

// The applies' writes: a write replaced before it was written leaves nothing, also one written
// whose answer had not been handed over (nobody would name it); only the last is answered. On the
// way out the last one is finished within the bound, on a thread of its own when the picture
// thread is busy, and named whole; or, out of time, stopped, leaving nothing behind.
TEST_F(OptionsTest, ApplyWritesLeaveOnlyTheLastOneWhole) {
  const int w = 300, h = 200;
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  auto picture = [&] { return page_picture::Own(SharedPageBitmap::AdoptPixels(px, w, h, ZuSize(w, h))); };
  const std::string dir = ::testing::TempDir() + "/apply_writes_" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto path = [&](const char* name) { return NarrowToWide(dir + "/" + name, 0); };
  std::vector<std::pair<std::u16string, bool>> answers;
  auto start = [&](const char* name) {
    const std::u16string p = path(name);
    page_picture::StartApplyWrite(picture(), p, [&answers, p](bool written) { answers.emplace_back(p, written); });
  };
  auto whole = [&](const char* name) {
    int sw = 0, sh = 0;
    return PixelsOf(dir + "/" + name, &sw, &sh) == px;
  };

  {
    // Held before it begins, then replaced twice: only the last is written and answered.
    HeldWrites held;
    start("one.png");
    start("two.png");
    start("three.png");
    held.Release();
    reader_test::PumpWhile([&] { return answers.empty(); });
  }
  reader_test::PumpWhile([&, until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300)] {
    return std::chrono::steady_clock::now() < until;
  });
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], std::make_pair(path("three.png"), true));
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"three.png"});
  EXPECT_TRUE(whole("three.png"));

  // Written, its answer not yet handed over (the UI loop has not run), then replaced: its file goes.
  answers.clear();
  start("four.png");
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(dir + "/four.png"); }, 20000));
  start("five.png");
  reader_test::PumpWhile([&] { return answers.empty(); });
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].first, path("five.png"));
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"five.png", "three.png"}));

  // On the way out, the picture thread still busy with an earlier write: the last one is written
  // on a thread of its own and named whole, the earlier one never.
  answers.clear();
  {
    HeldWrites held;
    start("six.png");
    ASSERT_TRUE(WaitUntil([&] { return held.Entered() == 1; }, 20000));
    start("seven.png");
    EXPECT_TRUE(page_picture::FinishApplyWrite(path("seven.png"), std::chrono::steady_clock::now() + std::chrono::seconds(20)));
    EXPECT_TRUE(whole("seven.png"));
  }
  // Out of time: stopped, nothing left of it (neither its file nor a temporary one).
  {
    HeldWrites held;
    start("eight.png");
    EXPECT_FALSE(page_picture::FinishApplyWrite(path("eight.png"), std::chrono::steady_clock::now() + std::chrono::milliseconds(200)));
    held.Release();
  }
  reader_test::PumpWhile([&, until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500)] {
    return std::chrono::steady_clock::now() < until;
  });
  EXPECT_TRUE(answers.empty()) << "a write finished on the way out was answered too";
  const std::vector<std::string> left = {"five.png", "seven.png", "three.png"};
  EXPECT_TRUE(WaitUntil([&] { return FolderEntries(dir) == left; }, 20000));
  EXPECT_EQ(FolderEntries(dir), left);

  // The same picture applied again and again before its write is answered (a double click, twenty
  // clicks): written once, under the last apply's name, answered once; also when the first write
  // had already been named.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  answers.clear();
  const page_picture::PictureRef same = picture();
  auto again = [&](const char* name) {
    const std::u16string p = path(name);
    page_picture::StartApplyWrite(same, p, [&answers, p](bool written) { answers.emplace_back(p, written); });
  };
  {
    HeldWrites held;
    again("nine.png");
    again("ten.png");
    again("eleven.png");
    held.Release();
    reader_test::PumpWhile([&] { return answers.empty(); });
    EXPECT_EQ(held.Entered(), 1) << "the picture was written again for each apply";
  }
  again("twelve.png");
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(dir + "/twelve.png"); }, 20000));
  again("thirteen.png");
  reader_test::PumpWhile([&] { return answers.size() < 2; });
  reader_test::PumpWhile([&, until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300)] {
    return std::chrono::steady_clock::now() < until;
  });
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], std::make_pair(path("eleven.png"), true));
  EXPECT_EQ(answers[1], std::make_pair(path("thirteen.png"), true));
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"eleven.png", "thirteen.png"}));
  EXPECT_TRUE(whole("thirteen.png"));
  std::filesystem::remove_all(dir);
}

// 应用 clicked while the picture just chosen is still being read: the write takes that picture once
// read, also when the pop-up closes before that (the reader widget is told it is written, with the
// arrangement the picture is laid out with), and also on the way out (finished within the bound,
// its arrangement given with it). It was lost with the panel.
TEST_F(OptionsTest, AnApplyClickedWhileThePictureIsReadOutlivesThePopup) {
  const int w = 300, h = 200;
  const std::string source = ::testing::TempDir() + "/apply_while_read_" + std::to_string(::getpid()) + ".png";
  const std::vector<uint32_t> photo = WriteGradientPng(source, w, h);
  ASSERT_FALSE(photo.empty());
  const std::u16string source_w(source.begin(), source.end());
  SetBook(reader_test::ChineseBook(2));
  // The arrangement a panel lays the picture out with once it is read.
  std::u16string laid_out;
  {
    auto* frame = new ZuWidget(nullptr);
    auto* display = new ZuPageImageOprate(frame, ZuRect().SetXYWH(0, 0, 20, 20), 0);
    ASSERT_TRUE(display->LoadImage(source_w, ZuRect().SetXYWH(0, 0, 100, 0)));
    laid_out = display->FormatSettings(1.0);
    delete frame;
  }
  auto* events = new SavedEvents;  // the reader widget's own: the pop-up is gone when the answer comes
  reader_->GetAllEventHandlers().AddHandler(events);
  const std::string dir = ::testing::TempDir() + "/apply_while_read_" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);

  for (const bool at_the_end : {false, true}) {
    SCOPED_TRACE(at_the_end ? "on the way out" : "the pop-up closed");
    const std::string written = dir + (at_the_end ? "/end.png" : "/closed.png");
    events->events.clear();
    auto* frame = new ZuWidget(nullptr);
    auto* display = new ZuPageImageOprate(frame, ZuRect().SetXYWH(0, 0, 20, 20), 0);
    display->element_id = u"CustomImageDisplay";
    reader_->OnFrameOption(u"page-option", frame);
    {
      reader_test::HeldPictureWork held;
      ZuGuiArgs chosen;
      chosen.SetChildWString("Value", source_w);
      display->ExecCommand(u"Set", &chosen);
      ASSERT_TRUE(held.Entered());
      ZuGuiArgs save;
      save.SetChildWString("path", NarrowToWide(written, 0));
      save.SetChildString("async", "true");
      reader_->ExecCommand(u"SaveiMage", &save);
      EXPECT_EQ(save.GetChildString("Saving"), "true");
      // The pop-up closes before the picture is read.
      reader_->OnFrameClosed(u"page-option", frame);
      delete frame;
      held.Release();
    }
    if (at_the_end) {
      std::u16string settings;
      EXPECT_TRUE(page_picture::FinishApplyWrite(NarrowToWide(written, 0), std::chrono::steady_clock::now() + std::chrono::seconds(30),
                                                 &settings));
      EXPECT_EQ(settings, laid_out);
    } else {
      reader_test::PumpWhile([&] { return events->events.empty(); });
      ASSERT_EQ(events->events.size(), 1u) << "the apply was lost with its pop-up";
      EXPECT_EQ(events->events[0].path, NarrowToWide(written, 0));
      EXPECT_EQ(events->events[0].error, "");
      EXPECT_EQ(events->events[0].settings, laid_out);
    }
    int sw = 0, sh = 0;
    EXPECT_TRUE(PixelsOf(written, &sw, &sh) == photo) << "not the picture chosen, whole: " << sw << "x" << sh;
  }
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"closed.png", "end.png"}));
  events->Release();
  std::filesystem::remove_all(dir);
  std::filesystem::remove(source);
}

// An apply's write is not made at the picture thread's lower priority (a busy machine gave it a
// small share of the processor: tens of seconds for a photo, and the end found it unfinished): it is
// written at the priority of the thread that asked for it.
TEST_F(OptionsTest, AnApplyIsWrittenAtTheAskersPriority) {
  const int w = 40, h = 30;
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0xFF336699u);
  // The picture thread at work first, so that it has taken its own priority.
  std::atomic<bool> decoded{false};
  ASSERT_TRUE(page_picture::RunOnPictureThread([&decoded] { decoded = true; }));
  reader_test::PumpWhile([&] { return !decoded.load(); });
  std::atomic<int> nice_there{-100};
  page_picture::SetApplyWriteHookForTesting(
      [&nice_there] { nice_there = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); });
  const std::string path = ::testing::TempDir() + "/priority_" + std::to_string(::getpid()) + ".png";
  bool answered = false;
  page_picture::StartApplyWrite(page_picture::Own(SharedPageBitmap::AdoptPixels(px, w, h, ZuSize(w, h))), NarrowToWide(path, 0),
                                [&answered](bool) { answered = true; });
  reader_test::PumpWhile([&] { return !answered; });
  page_picture::SetApplyWriteHookForTesting(nullptr);
  EXPECT_TRUE(answered);
  EXPECT_EQ(nice_there.load(), getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())));
  std::filesystem::remove(path);
}
