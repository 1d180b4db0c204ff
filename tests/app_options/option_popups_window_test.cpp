// The option popups in the real reader window (the shipped package, headless SDL): opened as the
// layout opens them, used with the mouse, and what they leave in module.ini.
// VELM_OPTIONS_PNG=<folder> saves the window at the main steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gdiplus.h"
#include "gui/controls/zu_check_box.h"
#include "gui/reader/zu_novel_widget.h"
#include "gui/reader/zu_page_image_oprate.h"
#include "gui/special/zu_color_palette.h"
#include "support/exif_jpeg.h"
#include "support/reader_window_fixture.h"
#include "test_support/window_test_support.h"
#include "win/codec_image.h"

using namespace factory_test;

namespace {

std::string Ini(const char16_t* section, const char16_t* key) {
  return WideToNarrow(ReadIniString(section, key, u"<absent>"), 0);
}

std::string ColorOf(ZuWidget* w) {
  ZuGuiArgs c;
  if (w) w->ExecCommand(u"GetColor", &c);
  return c.GetChildString("RValue") + "," + c.GetChildString("GValue") + "," + c.GetChildString("BValue");
}

class OptionPopupWindow : public RealReaderWindowTest {
 protected:
  // Opens a popup over an element as a layout's click does.
  ZuWidget* Open(const std::string& document, ZuWidget* owner = nullptr) {
    if (!owner) owner = root_;
    ZuGuiArgs args;
    args.SetChildString("document", document);
    args.SetChildString("command", "create");
    owner->ExecCommand(u"popup_layer", &args);
    Settle();
    return owner->GetLayer();
  }
  ZuWidget* Element(const char16_t* id) {
    ZuWidget* w = root_->FindElement(id);
    EXPECT_NE(w, nullptr) << WideToNarrow(id, 0);
    return w;
  }
  // A click in the middle of an element, or at an offset from its top-left corner.
  void Click(const char16_t* id, int dx = -1, int dy = -1) {
    ZuWidget* w = Element(id);
    if (!w) return;
    const ZuRect r = w->GetFrameRect();
    const int x = dx < 0 ? (r.left + r.right) / 2 : r.left + dx;
    const int y = dy < 0 ? (r.top + r.bottom) / 2 : r.top + dy;
    velm::testing::Click(hwnd_, x, y);
    velm::testing::PumpUntilIdle();
    Settle(100);
  }
  void Save(const std::string& name) {
    const char* folder = std::getenv("VELM_OPTIONS_PNG");
    if (folder && *folder) {
      EXPECT_TRUE(velm::testing::SavePng(hwnd_, std::string(folder) + "/" + name + ".png"));
    }
  }

};

TEST_F(OptionPopupWindow, TextColourPickedInThePaletteIsKept) {
  ZuWidget* popup = Open("text-color-option.xml");
  ASSERT_NE(popup, nullptr);
  // A click in the palette's field picks a colour; the swatch shows it.
  Click(u"ColorSelText", 250, 60);
  const std::string picked = ColorOf(Element(u"ColorDisplay"));
  EXPECT_NE(picked, "0,0,0");
  Save("window-text-color");
  Click(u"SaveTextColor");
  EXPECT_EQ(Ini(u"VIEW", u"TEXTCLR"), "255," + picked);
  Settle(1500);
  EXPECT_EQ(root_->GetLayer(), nullptr);  // closed
}

TEST_F(OptionPopupWindow, ShadowPopupClosesWithItsButtonsAndSavesAllThreeKeys) {
  ASSERT_NE(Open("text-shadow-option.xml"), nullptr);
  Click(u"CancelShadowColor");
  Settle(1500);
  EXPECT_EQ(root_->GetLayer(), nullptr);
  EXPECT_EQ(Ini(u"VIEW", u"SHADOWRADIUS"), "<absent>");
  ASSERT_NE(Open("text-shadow-option.xml"), nullptr);
  Click(u"SaveShadowColor");
  for (const char16_t* key : {u"TEXTSHADOWCLR", u"SHADOWTRANS", u"SHADOWRADIUS"})
    EXPECT_NE(Ini(u"VIEW", key), "<absent>") << WideToNarrow(key, 0);
  Settle(1500);
  EXPECT_EQ(root_->GetLayer(), nullptr);
}

TEST_F(OptionPopupWindow, BuiltInImageAndPageColourFromThePageOptions) {
  ZuWidget* popup = Open("page-option.xml");
  ASSERT_NE(popup, nullptr);
  Click(u"InnerImage4");
  Save("window-page-option");
  Click(u"btnApplyImage1");
  EXPECT_EQ(Ini(u"PAGE", u"IMAGEPATH"), "pageres/page/4.png");
  EXPECT_EQ(Ini(u"PAGE", u"COLOR"), "false");
  EXPECT_EQ(Ini(u"PAGE", u"NIPPLE"), "");
  // The sliders as laid out: full strength, margins 30, 30, 20, 20.
  EXPECT_EQ(Ini(u"PAGE", u"TRANS") + "," + Ini(u"PAGE", u"L") + "," + Ini(u"PAGE", u"R") + "," + Ini(u"PAGE", u"U") +
                "," + Ini(u"PAGE", u"B"),
            "100,30,30,20,20");
  Settle(1500);
  EXPECT_EQ(root_->GetLayer(), nullptr);

  // The colour tab: a colour from the palette, applied with the left margin on both sides.
  ASSERT_NE(Open("page-option.xml"), nullptr);
  Click(u"PageOptionTabColor");
  Click(u"PageThemeColorSel", 200, 120);
  const std::string picked = ColorOf(Element(u"ColorDisplay"));
  Save("window-page-colour");
  Click(u"btnApplyColor");
  EXPECT_EQ(Ini(u"PAGE", u"PAGECOLOR"), "255," + picked);
  EXPECT_EQ(Ini(u"PAGE", u"COLOR"), "true");
  EXPECT_EQ(Ini(u"PAGE", u"R"), Ini(u"PAGE", u"L"));
}

// With the page background off (页面背景 unticked), each apply of the page options (a built-in
// picture, a picture of one's own, a page colour) stores SHOWPAGE "true": the pages show that
// background at once and the box is ticked, as they were only after a restart.
TEST_F(OptionPopupWindow, EachApplyOfThePageOptionsShowsThePageAndTicksTheBox) {
  auto* view = dynamic_cast<ZuNovelWidget*>(root_->FindElement(u"DefaultContet"));
  auto* box = dynamic_cast<ZuCheckBox*>(root_->FindElement(u"checkPAGEVIEW"));
  ASSERT_NE(view, nullptr);
  ASSERT_NE(box, nullptr);
  // The built-in pictures lie beside the program.
  std::filesystem::create_directories(dir_ + "/pageres/page");
  std::filesystem::copy_file(std::string(VELM_DIST_DIR) + "/pageres/page/4.png", dir_ + "/pageres/page/4.png");
  const std::string own = dir_ + "/own.png";
  {
    Gdiplus::Bitmap picture(40, 30, Gdiplus::PixelFormat32bppARGB);
    Gdiplus::Graphics g(&picture);
    Gdiplus::SolidBrush brush{Gdiplus::Color(255, 30, 140, 90)};
    g.FillRectangle(&brush, Gdiplus::Rect(0, 0, 40, 30));
    CLSID png{};
    ZuWidget::GetImageEncoderClsid(u"image/png", &png);
    ASSERT_EQ(picture.Save(NarrowToWide(own, 0).c_str(), &png, nullptr), Gdiplus::Ok);
  }
  auto shown = [&] {
    for (int i = 0; i < 600 && view->PagePicturePending(); ++i) Settle(50);
    EXPECT_FALSE(view->PagePicturePending());
    return view->Style().show_page && box->IsChecked();
  };
  const struct {
    const char* way;
    bool colour;
    std::function<void()> apply;
  } ways[] = {
      {"a built-in picture", false,
       [&] {
         ASSERT_NE(Open("page-option.xml"), nullptr);
         Click(u"InnerImage4");
         Click(u"btnApplyImage1");
       }},
      {"a picture of one's own", false,
       [&] {
         ASSERT_NE(Open("page-option.xml"), nullptr);
         Click(u"ImageSourceOwn");
         // As a picture picked in the file dialog reaches the panel.
         ZuGuiArgs picked;
         picked.SetChildWString("Value", NarrowToWide(own, 0));
         Element(u"CustomImageDisplay")->ExecCommand(u"Set", &picked);
         ASSERT_EQ(picked.GetChildString("Error"), "");
         reader_.picked_page_picture = NarrowToWide(own, 0);
         Click(u"btnApplyImage2");
       }},
      {"a page colour", true,
       [&] {
         ASSERT_NE(Open("page-option.xml"), nullptr);
         Click(u"PageOptionTabColor");
         Click(u"PageThemeColorSel", 200, 120);
         Click(u"btnApplyColor");
       }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    box->SetCheck(false);
    Settle();
    ASSERT_FALSE(view->Style().show_page);
    w.apply();
    Settle(1500);
    // A picture of one's own is written off the UI thread first: on a loaded machine the pop-up
    // closes once it is.
    for (int i = 0; i < 300 && root_->GetLayer() != nullptr; ++i) Settle(100);
    EXPECT_EQ(root_->GetLayer(), nullptr);
    EXPECT_EQ(Ini(u"PAGE", u"SHOWPAGE"), "true");
    EXPECT_TRUE(shown());
    EXPECT_EQ(view->Style().color_background, w.colour);
    if (!w.colour) {
      EXPECT_FALSE(Ini(u"PAGE", u"IMAGEPATH").empty());
    }
    if (std::string(w.way) == "a picture of one's own") {
      // The file kept is the picture chosen, pixel for pixel.
      Gdiplus::Bitmap kept(NarrowToWide(Ini(u"PAGE", u"IMAGEPATH"), 0).c_str());
      ASSERT_EQ(kept.GetLastStatus(), Gdiplus::Ok);
      ASSERT_EQ(kept.GetWidth(), 40u);
      ASSERT_EQ(kept.GetHeight(), 30u);
      for (int y = 0; y < 30; y += 7)
        for (int x = 0; x < 40; x += 9) {
          Gdiplus::Color c;
          kept.GetPixel(x, y, &c);
          EXPECT_EQ(c.GetValue(), 0xFF1E8C5Au) << x << "," << y;
        }
    }
  }
}

// A phone's photo stored sideways (EXIF orientation 6) chosen as one's own page picture shows in
// the panel's preview, is written for the pages (a PNG, which says nothing of a turn) and shows on
// the pages after 应用 exactly as the same picture stored upright does; stored sideways without
// its orientation, it previews otherwise.
TEST_F(OptionPopupWindow, APhotoStoredSidewaysIsUprightInThePreviewThePictureWrittenAndThePages) {
  auto* view = dynamic_cast<ZuNovelWidget*>(root_->FindElement(u"DefaultContet"));
  ASSERT_NE(view, nullptr);
  const std::string book = dir_ + "/书.txt";
  {
    std::ofstream out(book, std::ios::binary);
    for (int i = 1; i <= 60; ++i) out << "第" << i << "行 春眠不觉晓，处处闻啼鸟。\r\n";
  }
  ZuGuiArgs open;
  open.SetChildWString("filew", NarrowToWide(book, 0));
  SendDataCommand("open_txt", &open, MakeObjEventHandler(&ReaderWindow::OnOpenTxtReply, &reader_));
  auto settle_while = [&](const std::function<bool()>& busy) {
    for (int i = 0; i < 600 && busy(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Settle(50);
    }
    return !busy();
  };
  ASSERT_TRUE(settle_while([&] { return !reader_.book_open; }));

  // The photo: 150 x 100 as stored, a portrait of 100 x 150 upright; the same picture as a PNG of
  // its upright pixels; and the stored JPEG without its orientation.
  const int w = 150, h = 100;
  const std::vector<uint8_t> stored = exif_jpeg::QuarterJpeg(w, h);
  velm::codec::Image decoded;
  ASSERT_TRUE(velm::codec::Decode(stored.data(), stored.size(), &decoded));
  int uw = 0, uh = 0;
  const std::vector<uint32_t> upright = exif_jpeg::Upright(decoded.frames[0].pixels, w, h, 6, &uw, &uh);
  std::vector<uint8_t> upright_png;
  ASSERT_TRUE(velm::codec::EncodePng(uw, uh, upright.data(), &upright_png));
  const std::string sideways = dir_ + "/phone.jpg", as_png = dir_ + "/upright.png", unturned = dir_ + "/plain.jpg";
  ASSERT_TRUE(velm::codec::WriteFileBytes(sideways, exif_jpeg::WithApp1(stored, {exif_jpeg::OrientationPayload(6, true)})));
  ASSERT_TRUE(velm::codec::WriteFileBytes(as_png, upright_png));
  ASSERT_TRUE(velm::codec::WriteFileBytes(unturned, stored));

  // The window's pixels in a rectangle.
  auto pixels_in = [&](const ZuRect& r) {
    int pw = 0, ph = 0;
    const std::vector<uint32_t> px = velm::testing::ReadPixels(hwnd_, &pw, &ph);
    std::vector<uint32_t> out;
    for (int y = std::max(0, r.top); y < std::min(ph, r.bottom); ++y)
      for (int x = std::max(0, r.left); x < std::min(pw, r.right); ++x) out.push_back(px[static_cast<size_t>(y) * pw + x]);
    return out;
  };
  struct Shown {
    std::vector<uint32_t> preview, pages, written;
    int written_w = 0, written_h = 0;
  };
  // Picked in the page options (as the file dialog's answer reaches the panel), previewed, applied.
  auto pick_and_apply = [&](const std::string& picture, const std::string& name, Shown* shown) {
    SCOPED_TRACE(name);
    ASSERT_NE(Open("page-option.xml"), nullptr);
    Click(u"ImageSourceOwn");
    auto* panel = dynamic_cast<ZuPageImageOprate*>(Element(u"CustomImageDisplay"));
    ASSERT_NE(panel, nullptr);
    ZuGuiArgs picked;
    picked.SetChildWString("Value", NarrowToWide(picture, 0));
    panel->ExecCommand(u"Set", &picked);
    ASSERT_EQ(picked.GetChildString("Error"), "");
    ASSERT_TRUE(settle_while([&] { return panel->LoadPending(); }));
    Settle();
    // The preview's copy at the size drawn is made off the window's thread, asked for by the paint;
    // the preview is read once it has come and been painted.
    ASSERT_TRUE(settle_while([&] { return panel->CopyPending(); }));
    Settle();
    Save("window-photo-" + name + "-preview");
    shown->preview = pixels_in(panel->GetFrameRect());
    reader_.picked_page_picture = NarrowToWide(picture, 0);
    Click(u"btnApplyImage2");
    ASSERT_TRUE(settle_while([&] { return root_->GetLayer() != nullptr; })) << "the picture was not written";
    ASSERT_TRUE(settle_while([&] { return view->PagePicturePending(); }));
    Settle();
    Save("window-photo-" + name + "-pages");
    ZuRect page = view->GetFrameRect();
    RECT client{};
    GetClientRect(hwnd_, &client);
    page.top = std::max(page.top, 0);
    page.bottom = std::min(page.bottom, static_cast<int>(client.bottom));
    shown->pages = pixels_in(page);
    velm::codec::Image kept;
    ASSERT_TRUE(velm::codec::DecodeFile(Ini(u"PAGE", u"IMAGEPATH"), &kept));
    shown->written = kept.frames[0].pixels;
    shown->written_w = kept.width;
    shown->written_h = kept.height;
  };
  Shown from_png, from_jpeg, from_unturned;
  pick_and_apply(as_png, "upright-png", &from_png);
  pick_and_apply(sideways, "sideways-jpeg", &from_jpeg);
  pick_and_apply(unturned, "unturned-jpeg", &from_unturned);
  ASSERT_FALSE(from_png.preview.empty());
  ASSERT_FALSE(from_png.pages.empty());
  EXPECT_TRUE(from_jpeg.preview == from_png.preview) << "the preview differs from the upright picture's";
  EXPECT_TRUE(from_unturned.preview != from_png.preview) << "the preview cannot tell a turned picture";
  EXPECT_EQ(from_jpeg.written_w, uw);
  EXPECT_EQ(from_jpeg.written_h, uh);
  EXPECT_TRUE(from_jpeg.written == upright) << "the picture written for the pages is not upright";
  EXPECT_TRUE(from_jpeg.pages == from_png.pages) << "the pages differ from the upright picture's";
  EXPECT_TRUE(from_unturned.pages != from_png.pages) << "the pages cannot tell a turned picture";
}

TEST_F(OptionPopupWindow, TintPopupOpensOverThePageOptionsAndClosesIntoThem) {
  ZuWidget* popup = Open("page-option.xml");
  ASSERT_NE(popup, nullptr);
  Click(u"ImageSourceOwn");
  Click(u"btnReviseImage");
  ZuWidget* tint = popup->GetLayer();
  ASSERT_NE(tint, nullptr);
  EXPECT_EQ(tint->element_id, u"image-color-revise");
  Save("window-image-tint");
  // Its confirmation reaches the page options' handler, which closes it over the page options.
  Click(u"ReviseColor");
  Settle(1500);
  EXPECT_EQ(popup->GetLayer(), nullptr);
  EXPECT_EQ(root_->GetLayer(), popup);
}

TEST_F(OptionPopupWindow, SelectionColourFromItsRevisePopupIsAppliedAndKept) {
  ZuWidget* popup = Open("text-option.xml");
  ASSERT_NE(popup, nullptr);
  // Filled from the settings: the first start's blue band with white text.
  EXPECT_EQ(ColorOf(Element(u"ColorSel")), "12,134,241");
  EXPECT_EQ(ColorOf(Element(u"ColorSelText")), "255,255,255");

  Click(u"btnReviseColorSel");
  ZuWidget* revise = popup->GetLayer();
  ASSERT_NE(revise, nullptr);
  EXPECT_EQ(revise->element_id, u"color-revise-select");
  Click(u"ColorSelReviseSelect", 60, 100);
  const std::string picked = ColorOf(revise->FindElement(u"ColorDisplay"));
  EXPECT_NE(picked, "12,134,241");
  Save("window-selection-revise");
  // Its confirmation reaches the selection popup's handler, which closes it over that popup.
  Click(u"ReviseColorSelect");
  EXPECT_EQ(ColorOf(Element(u"ColorSel")), picked);
  Settle(1500);
  EXPECT_EQ(popup->GetLayer(), nullptr);
  EXPECT_EQ(Ini(u"TEXT", u"CLRSEL"), "<absent>");  // nothing kept before applying

  Click(u"btnApplyColorTextOption");
  EXPECT_EQ(Ini(u"TEXT", u"CLRSEL"), "255," + picked);
  EXPECT_EQ(Ini(u"TEXT", u"CLRSELTEXT"), "255,255,255,255");
  EXPECT_EQ(Ini(u"TEXT", u"SELTEXTTRANS"), "50");
  Settle(1500);
  EXPECT_EQ(root_->GetLayer(), nullptr);

  // Opened again it shows the kept colour; the defaults change only the swatches.
  popup = Open("text-option.xml");
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(ColorOf(Element(u"ColorSel")), picked);
  Click(u"btnDefaultColor");
  EXPECT_EQ(ColorOf(Element(u"ColorSel")), "12,134,241");
  EXPECT_EQ(Ini(u"TEXT", u"CLRSEL"), "255," + picked);
}

TEST_F(OptionPopupWindow, MainOptionsSaveAfterTheFirstChange) {
  ZuWidget* popup = Open("viewclient/option.xml");
  ASSERT_NE(popup, nullptr);
  ZuWidget* save = Element(u"btnSaveMainOption");
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(save->IsEnabled());
  Click(u"checkCLOSEQUERY", 6, 8);
  EXPECT_TRUE(save->IsEnabled());
  Save("window-main-option");
  Click(u"btnSaveMainOption");
  EXPECT_EQ(Ini(u"USER", u"CLOSEQUERY"), "true");
  EXPECT_EQ(Ini(u"USER", u"AUTOLOGIN"), "false");
  EXPECT_EQ(Ini(u"USER", u"VIEWBIG"), "false");
  EXPECT_EQ(Ini(u"DAZEVOZO", u"JOIN"), "false");
  Settle(1500);
  EXPECT_EQ(root_->GetLayer(), nullptr);
}

}  // namespace
