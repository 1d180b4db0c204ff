// The avatar picker: fitting a picture, the centred 100 x 100 box, handle and box drags with their
// clamps, the previews and the export copy, the eight files of "SaveToFile" (owner-only, written
// whole, "succeed" answered), a static picker, and a failed reload while previews show a picture.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"
#include "gui/special/zu_avatar.h"
#include "gui/support/widget_test_host.h"
#include "special_fixtures.h"
#include "support/exif_jpeg.h"
#include "test_support/window_test_support.h"
#include "win/codec_image.h"

namespace {

// Quadrants: red top-left, green top-right, blue bottom-left, yellow bottom-right.
uint32_t Quadrants(int x, int y, int w, int h) {
  const bool right = x >= w / 2, bottom = y >= h / 2;
  if (!right && !bottom) return 0xFFFF0000;
  if (right && !bottom) return 0xFF00FF00;
  if (!right) return 0xFF0000FF;
  return 0xFFFFFF00;
}

class AvatarTest : public ::testing::Test {
 protected:
  AvatarTest() : host_(520, 320) {
    host_.SetAttribute("bk_color", "255,255,255,255");
    host_.SetPos(ZuRect(0, 0, 520, 320));
    page_ = new ZuWidget(&host_);
    page_->SetPos(ZuRect(0, 0, 520, 320));
    auto* panel = new ZuWidget(page_);
    panel->SetPos(ZuRect(0, 0, 300, 300));
    picker_ = dynamic_cast<Zuavatar*>(GetWidgetTagConstructor("AvatarSelect")(panel));
    picker_->SetPos(ZuRect(0, 0, 300, 300));
    const char16_t* ids[3] = {u"AvatarSelect100", u"AvatarSelect60", u"AvatarSelect30"};
    const ZuRect places[3] = {ZuRect().SetXYWH(320, 0, 100, 100), ZuRect().SetXYWH(430, 0, 60, 60),
                              ZuRect().SetXYWH(430, 70, 30, 30)};
    for (int i = 0; i < 3; ++i) {
      previews_[i] = new Zuavatar(page_, ZuRect(), false);
      previews_[i]->SetAttribute("static", "true");
      previews_[i]->SetElementId(ids[i]);
      previews_[i]->SetPos(places[i]);
    }
    wide_ = dir_ / "wide.png";
    EXPECT_TRUE(special_test::WriteImage(wide_, 400, 300, [](int x, int y) { return Quadrants(x, y, 400, 300); }));
  }
  void Set(const std::string& path) {
    ZuGuiArgs args;
    args.SetChildStrings("Value", path, NarrowToWide(path, 0));
    picker_->ExecCommand(u"Set", &args);
  }
  std::string Save(const std::string& base) {
    ZuGuiArgs args;
    args.SetChildStrings("Value", base, NarrowToWide(base, 0));
    picker_->ExecCommand(u"SaveToFile", &args);
    return args.GetChildString("succeed");
  }

  TempDir dir_;
  std::string wide_;
  velm::testing::ScopedUiLoop loop_;
  velm::testing::WidgetTestHost host_;
  ZuWidget* page_ = nullptr;
  Zuavatar* picker_ = nullptr;
  Zuavatar* previews_[3] = {};
};

TEST_F(AvatarTest, FitsThePictureAndCentresTheBox) {
  ASSERT_NE(picker_, nullptr);
  EXPECT_FALSE(picker_->is_static());
  EXPECT_EQ(picker_->crop_rect(), ZuRect().SetXYWH(55, 55, 190, 190));  // the default inset
  Set(wide_);
  EXPECT_EQ(picker_->display_rect(), ZuRect().SetXYWH(0, 37, 300, 225));
  EXPECT_EQ(picker_->crop_rect(), ZuRect().SetXYWH(100, 99, 100, 100));
  EXPECT_EQ(picker_->handle_rect(), ZuRect().SetXYWH(196, 195, 8, 8));
  ASSERT_NE(picker_->export_copy(), nullptr);
  // The export copy maps the box onto the picture (square within a pixel).
  EXPECT_EQ(picker_->export_copy()->source_rect(), ZuRect().SetXYWH(133, 82, 133, 133));

  const std::string square = dir_ / "square.png";
  ASSERT_TRUE(special_test::WriteImage(square, 50, 50, [](int, int) { return 0xFF808080; }));
  Set(square);
  EXPECT_EQ(picker_->display_rect(), ZuRect(0, 0, 300, 300));
  EXPECT_EQ(picker_->crop_rect(), ZuRect().SetXYWH(100, 100, 100, 100));
}

TEST_F(AvatarTest, PlacedAfterItsPictureTheBoxStaysOnThePicture) {
  // A tab page slides in: the picker is loaded where the page starts and placed again at every
  // step. The picture follows it (it is never drawn where the page was) and the box stays on it.
  picker_->SetPos(ZuRect().SetXYWH(300, 0, 300, 300));
  Set(wide_);
  EXPECT_EQ(picker_->display_rect(), ZuRect().SetXYWH(300, 37, 300, 225));
  picker_->SetPos(ZuRect(0, 0, 300, 300));
  EXPECT_EQ(picker_->display_rect(), ZuRect().SetXYWH(0, 37, 300, 225));
  EXPECT_EQ(picker_->crop_rect(), ZuRect().SetXYWH(100, 99, 100, 100));
  EXPECT_EQ(picker_->export_copy()->source_rect(), ZuRect().SetXYWH(133, 82, 133, 133));
  host_.RepaintAll();
  EXPECT_EQ(host_.PixelAt(120, 120), 0xFF0000u) << "the picture is drawn inside the box";
  EXPECT_EQ(host_.PixelAt(180, 180), 0xFFFF00u);
}

TEST_F(AvatarTest, PaintsTheDimmedPictureAndCircularPreviews) {
  Set(wide_);
  host_.RepaintAll();
  if (const char* dir = std::getenv("VELM_SPECIAL_PNG")) host_.SavePng(std::string(dir) + "/avatar_picker.png");
  EXPECT_EQ(host_.PixelAt(120, 120), 0xFF0000u);  // inside the box: the picture itself
  const uint32_t dimmed = host_.PixelAt(20, 120);  // red, darkened
  EXPECT_NEAR(static_cast<int>(dimmed >> 16), 155, 3);
  EXPECT_EQ(dimmed & 0xFFFF, 0u);
  EXPECT_NEAR(static_cast<int>(host_.PixelAt(20, 10) & 0xFF), 155, 3);  // the white page, darkened
  // The 100-pixel preview shows the box: red at its top-left part, yellow at its bottom-right.
  EXPECT_EQ(host_.PixelAt(345, 25), 0xFF0000u);
  EXPECT_EQ(host_.PixelAt(395, 75), 0xFFFF00u);
  EXPECT_EQ(host_.PixelAt(321, 1), 0xFFFFFFu);  // outside the circle
  EXPECT_EQ(host_.PixelAt(475, 45), 0xFFFF00u);  // the 60-pixel one
}

TEST_F(AvatarTest, HandleAndBoxDragsWithTheirClamps) {
  Set(wide_);
  host_.RepaintAll();
  HWND w = host_.window();
  auto drag = [&](int x0, int y0, int x1, int y1) {
    velm::testing::MouseDown(w, x0, y0);
    velm::testing::MouseMove(w, x1, y1);
    velm::testing::MouseUp(w, x1, y1);
    velm::testing::PumpUntilIdle();
  };
  drag(200, 199, 230, 209);  // the handle by (+30, +10): grows by 30
  EXPECT_EQ(picker_->crop_rect(), ZuRect().SetXYWH(100, 99, 130, 130));
  EXPECT_EQ(picker_->drag_mode(), 0);
  drag(230, 229, 240, 199);  // by (10, -30): shrinks by 30
  EXPECT_EQ(picker_->crop_rect(), ZuRect().SetXYWH(100, 99, 100, 100));
  drag(200, 199, 299, 199);  // far right: held by the picture's bottom (37 + 225 - 99)
  EXPECT_EQ(picker_->crop_rect(), ZuRect().SetXYWH(100, 99, 163, 163));
  drag(263, 262, 10, 262);  // far left: never below 0
  EXPECT_EQ(picker_->crop_rect(), ZuRect().SetXYWH(100, 99, 0, 0));
  // The handle is now at the box's corner; grow it back.
  drag(100, 99, 150, 99);
  EXPECT_EQ(picker_->crop_rect(), ZuRect().SetXYWH(100, 99, 50, 50));
  // Moving the box: up past the picture's top edge stops at it.
  drag(120, 120, 120, 20);
  EXPECT_EQ(picker_->crop_rect(), ZuRect().SetXYWH(100, 37, 50, 50));
  drag(120, 50, 290, 299);
  EXPECT_EQ(picker_->crop_rect(), ZuRect().SetXYWH(250, 212, 50, 50));
  // A press outside the box and handle starts nothing.
  velm::testing::MouseDown(w, 20, 20);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(picker_->drag_mode(), 0);
  velm::testing::MouseUp(w, 20, 20);
  velm::testing::PumpUntilIdle();

  // A tall picture: the box stops at the picture's left edge though the widget reaches further.
  const std::string tall = dir_ / "tall.png";
  ASSERT_TRUE(special_test::WriteImage(tall, 300, 400, [](int x, int y) { return Quadrants(x, y, 300, 400); }));
  Set(tall);
  EXPECT_EQ(picker_->display_rect(), ZuRect().SetXYWH(37, 0, 225, 300));
  drag(120, 120, 20, 120);
  EXPECT_EQ(picker_->crop_rect().left, 37);
}

TEST_F(AvatarTest, SaveToFileWritesEightOwnerOnlyFiles) {
  const std::string base = dir_ / "a";
  EXPECT_EQ(Save(base), "false");  // nothing loaded yet
  EXPECT_FALSE(std::filesystem::exists(base + ".jpg"));
  Set(wide_);
  EXPECT_EQ(Save(base), "true");
  const struct {
    const char* suffix;
    int side;
  } files[] = {{"", 100}, {"60", 60}, {"30", 30}, {"20", 23}};
  for (const auto& f : files) {
    for (const char* ext : {".jpg", ".png"}) {
      const std::string path = base + f.suffix + ext;
      SCOPED_TRACE(path);
      EXPECT_EQ(special_test::ImageSize(path), std::make_pair(f.side, f.side));
      struct stat st {};
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0077, 0u);
    }
  }
  // The boxed part: red at the top-left of the file, yellow at its bottom-right.
  EXPECT_EQ(special_test::ImagePixel(base + ".png", 10, 10), 0xFFFF0000u);
  EXPECT_EQ(special_test::ImagePixel(base + ".png", 90, 90), 0xFFFFFF00u);
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path)) entries += e.is_regular_file();
  EXPECT_EQ(entries, 9u);  // the picture and the eight files; no temporary file is left
  // A folder that does not exist: nothing written, "false".
  EXPECT_EQ(Save(dir_ / "missing/b"), "false");
}

// A phone's photo stored sideways (EXIF orientation 6) is picked as the portrait it is: fitted
// upright, and the boxed part saved upright (the picture's quarters where the turn puts them).
TEST_F(AvatarTest, APhotoStoredSidewaysIsPickedUpright) {
  const std::string photo = dir_ / "phone.jpg";
  ASSERT_TRUE(velm::codec::WriteFileBytes(
      photo, exif_jpeg::WithApp1(exif_jpeg::QuarterJpeg(400, 300), {exif_jpeg::OrientationPayload(6, false)})));
  Set(photo);
  ASSERT_NE(picker_->picture(), nullptr);
  EXPECT_EQ(picker_->display_rect(), ZuRect().SetXYWH(37, 0, 225, 300));
  const std::string base = dir_ / "turned";
  ASSERT_EQ(Save(base), "true");
  const int x[4] = {10, 90, 10, 90}, y[4] = {10, 10, 90, 90};
  for (int k = 0; k < 4; ++k) {
    const uint32_t got = special_test::ImagePixel(base + ".png", x[k], y[k]) & 0xFFFFFF;
    EXPECT_TRUE(exif_jpeg::Near(got, exif_jpeg::kQuarter[exif_jpeg::kUprightCorners[6][k]]))
        << "corner " << k << ": " << std::hex << got;
  }
}

TEST_F(AvatarTest, StaticPickerIgnoresTheMouseAndDrawsNoOverlay) {
  Set(wide_);
  Zuavatar* preview = previews_[0];
  const ZuRect before = preview->crop_rect();
  ZuHandledFlag handled = FALSE;
  preview->RouteMessage(host_.window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(370, 50), &handled);
  preview->RouteMessage(host_.window(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(380, 60), &handled);
  EXPECT_EQ(preview->drag_mode(), 0);
  EXPECT_EQ(preview->crop_rect(), before);
  EXPECT_EQ(preview->OnSetCursor(host_.window(), WM_SETCURSOR, 0, 0), 0);
  host_.RepaintAll();
  // No frame line or dimming around the preview.
  EXPECT_EQ(host_.PixelAt(319, 50), 0xFFFFFFu);
  EXPECT_EQ(host_.PixelAt(322, 2), 0xFFFFFFu);
}

TEST_F(AvatarTest, PreviewMapping) {
  Zuavatar preview(nullptr, ZuRect(), true);
  preview.SetPos(ZuRect(0, 0, 100, 100));
  const std::string square = dir_ / "sq.png";
  ASSERT_TRUE(special_test::WriteImage(square, 400, 400, [](int x, int y) { return Quadrants(x, y, 400, 400); }));
  Set(square);  // the picker's picture, shared
  preview.SetSharedPicture(picker_->picture());
  // A box over exactly the top-left quarter of the displayed picture.
  preview.OnCropChanged(picker_, ZuRect(0, 0, 200, 200), ZuRect(0, 0, 100, 100));
  EXPECT_EQ(preview.source_rect(), ZuRect(0, 0, 200, 200));
  EXPECT_EQ(preview.display_rect(), ZuRect(0, 0, 100, 100));
  // Mapped height within a pixel of the width: square.
  preview.OnCropChanged(picker_, ZuRect(0, 0, 300, 299), ZuRect(0, 0, 150, 150));
  EXPECT_EQ(preview.source_rect().Width(), preview.source_rect().Height());
  // Nothing displayed: the preview keeps what it shows.
  const ZuRect kept = preview.source_rect();
  preview.OnCropChanged(picker_, ZuRect(0, 0, 0, 200), ZuRect(0, 0, 100, 100));
  preview.OnCropChanged(picker_, ZuRect(10, 10, 10, 10), ZuRect(0, 0, 100, 100));
  EXPECT_EQ(preview.source_rect(), kept);
}

TEST_F(AvatarTest, FailedReloadKeepsThePreviewsPictureAlive) {
  Set(wide_);
  host_.RepaintAll();
  const ZuavatarPicture* shown = previews_[0]->picture().get();
  ASSERT_NE(shown, nullptr);
  Set(dir_ / "no_such_picture.png");
  EXPECT_EQ(picker_->picture(), nullptr);
  EXPECT_EQ(previews_[0]->picture().get(), shown);
  EXPECT_EQ(picker_->export_copy()->picture().get(), shown);
  // Everything still paints and saves from the kept picture (clean under the address sanitizer).
  host_.RepaintAll();
  EXPECT_EQ(host_.PixelAt(345, 25), 0xFF0000u);
  EXPECT_EQ(Save(dir_ / "kept"), "true");
  // Only the overlay remains on the picker: the page behind, darkened.
  EXPECT_NEAR(static_cast<int>(host_.PixelAt(20, 120) & 0xFF), 155, 3);
}

// The four files as made from a whole copy of the picture (a GDI+ bitmap made from its handle):
// a boxed part wider than 400 pixels is brought to 400 x 400 first, then each size from that.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ReferenceFile {
  int side;
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> jpeg;
};
std::vector<ReferenceFile> ReferenceFiles(const std::string& picture, const ZuRect& box, const TempDir& dir) {
  std::vector<ReferenceFile> out;
  const std::u16string wide(picture.begin(), picture.end());
  Gdiplus::Bitmap file(wide.c_str());
  HBITMAP handle = nullptr;
  if (file.GetHBITMAP(Gdiplus::Color(255, 0, 0, 0), &handle) != Gdiplus::Ok) return out;
  Gdiplus::Bitmap whole(handle, nullptr);
  Gdiplus::Bitmap* from = &whole;
  ZuRect from_box = box;
  Gdiplus::Bitmap middle(400, 400, Gdiplus::PixelFormat32bppARGB);
  if (box.Width() > 400) {
    Gdiplus::Graphics g(&middle);
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQuality);
    g.DrawImage(&whole, Gdiplus::Rect(0, 0, 400, 400), box.left, box.top, box.Width(), box.Width(), Gdiplus::UnitPixel);
    from = &middle;
    from_box = ZuRect(0, 0, 400, 400);
  }
  CLSID jpeg{};
  ZuWidget::GetImageEncoderClsid(u"image/jpeg", &jpeg);
  for (int side : {100, 60, 30, 23}) {
    Gdiplus::Bitmap scaled(side, side, Gdiplus::PixelFormat32bppARGB);
    {
      Gdiplus::Graphics g(&scaled);
      g.SetInterpolationMode(Gdiplus::InterpolationModeHighQuality);
      g.DrawImage(from, Gdiplus::Rect(0, 0, side, side), from_box.left, from_box.top, from_box.Width(),
                  from_box.Width(), Gdiplus::UnitPixel);
    }
    ReferenceFile ref{side, {}, {}};
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        Gdiplus::Color c;
        scaled.GetPixel(x, y, &c);
        ref.pixels.push_back(c.GetValue());
      }
    const std::string jpg = dir / ("reference" + std::to_string(side) + ".jpg");
    const std::u16string wide_jpg(jpg.begin(), jpg.end());
    scaled.Save(wide_jpg.c_str(), &jpeg, nullptr);
    ref.jpeg = FileBytes(jpg);
    out.push_back(std::move(ref));
  }
  DeleteObject(handle);
  return out;
}

TEST_F(AvatarTest, FilesEqualThoseMadeFromAWholeCopyOfThePicture) {
  // The picker reads the picture where it lies (no copy of it); the files must not change by that.
  const std::string photo = dir_ / "photo.jpg";
  ASSERT_TRUE(special_test::WriteImage(
      photo, 1600, 1200,
      [](int x, int y) {
        uint32_t v = static_cast<uint32_t>(x / 3) * 2654435761u ^ static_cast<uint32_t>(y / 2) * 40503u;
        return 0xFF000000u | ((v ^ (v >> 13)) & 0xFFFFFF);
      },
      u"image/jpeg"));
  HWND w = host_.window();
  for (const std::string& picture : {photo, wide_}) {
    Set(picture);
    for (int step = 0; step < 2; ++step) {
      if (step == 1) {
        // A larger box, moved off the centre.
        ZuHandledFlag handled = FALSE;
        const ZuRect h = picker_->handle_rect();
        picker_->RouteMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(h.left + 4, h.top + 4), &handled);
        picker_->RouteMessage(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(h.left + 40, h.top + 30), &handled);
        picker_->RouteMessage(w, WM_LBUTTONUP, 0, MAKELPARAM(h.left + 40, h.top + 30), &handled);
        const ZuRect c = picker_->crop_rect();
        picker_->RouteMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.left + 10, c.top + 10), &handled);
        picker_->RouteMessage(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.left - 7, c.top + 23), &handled);
        picker_->RouteMessage(w, WM_LBUTTONUP, 0, MAKELPARAM(c.left - 7, c.top + 23), &handled);
        ASSERT_GT(picker_->crop_rect().Width(), 100);
      }
      const ZuRect box = picker_->export_copy()->source_rect();
      SCOPED_TRACE(picture + " box " + std::to_string(box.left) + "," + std::to_string(box.top) + " " +
                   std::to_string(box.Width()));
      const std::string base = dir_ / ("out" + std::to_string(step));
      ASSERT_EQ(Save(base), "true");
      const char* suffixes[] = {"", "60", "30", "20"};
      const std::vector<ReferenceFile> refs = ReferenceFiles(picture, box, dir_);
      ASSERT_EQ(refs.size(), 4u);
      for (size_t i = 0; i < refs.size(); ++i) {
        const std::string png = base + suffixes[i] + ".png";
        const std::u16string wide_png(png.begin(), png.end());
        Gdiplus::Bitmap saved(wide_png.c_str());
        ASSERT_EQ(saved.GetLastStatus(), Gdiplus::Ok);
        ASSERT_EQ(static_cast<int>(saved.GetWidth()), refs[i].side);
        for (int y = 0; y < refs[i].side; ++y)
          for (int x = 0; x < refs[i].side; ++x) {
            Gdiplus::Color c;
            saved.GetPixel(x, y, &c);
            ASSERT_EQ(c.GetValue(), refs[i].pixels[static_cast<size_t>(y) * refs[i].side + x]) << png << " " << x << "," << y;
          }
        const std::vector<uint8_t> jpg = FileBytes(base + suffixes[i] + ".jpg");
        EXPECT_FALSE(jpg.empty());
        EXPECT_TRUE(jpg == refs[i].jpeg) << suffixes[i];
      }
    }
  }
}

}  // namespace
