// A phone's photo stored sideways (its EXIF orientation) as the page picture: decoded on the picture
// thread upright, whole and shrunk to the size asked for, sized upright for the arrangement, and
// drawn upright on the page.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui/reader/zu_page_image_oprate.h"
#include "gui/reader/zu_page_picture.h"
#include "reader_fixture.h"
#include "support/exif_jpeg.h"
#include "win/codec_image.h"

namespace {

using namespace exif_jpeg;

std::u16string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = ::testing::TempDir() + "/" + std::to_string(::getpid()) + "_" + name;
  EXPECT_TRUE(velm::codec::WriteFileBytes(path, bytes));
  return std::u16string(path.begin(), path.end());
}

uint32_t PixelOf(const SharedPageBitmap* p, int x, int y) { return p->PixelAt(x, y) & 0xFFFFFF; }

// Every orientation, decoded whole and shrunk to half of what the fit is told: the picture and the
// size the fit is told are upright, and its corners are the table's.
TEST(PagePictureOrientation, EveryOrientationIsDecodedUprightWholeOrShrunk) {
  const int w = 64, h = 40;
  const std::vector<uint8_t> plain = QuarterJpeg(w, h);
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE("orientation " + std::to_string(o));
    const std::u16string path = WriteFile("orient.jpg", WithApp1(plain, {OrientationPayload(o, o % 2 == 0)}));
    const ZuSize upright = o >= 5 ? ZuSize(h, w) : ZuSize(w, h);
    ZuSize told;
    const page_picture::Fit half = [&](ZuSize full) {
      told = full;
      return ZuSize(full.width / 2, full.height / 2);
    };
    for (const bool shrunk : {false, true}) {
      SCOPED_TRACE(shrunk ? "shrunk" : "whole");
      SharedPageBitmap* picture = page_picture::Decode(path, nullptr, shrunk ? half : page_picture::Fit());
      ASSERT_NE(picture, nullptr);
      const int pw = shrunk ? upright.width / 2 : upright.width, ph = shrunk ? upright.height / 2 : upright.height;
      EXPECT_EQ(picture->Width(), pw);
      EXPECT_EQ(picture->Height(), ph);
      EXPECT_EQ(picture->FullSize().width, upright.width);
      EXPECT_EQ(picture->FullSize().height, upright.height);
      if (shrunk) {
        EXPECT_EQ(told.width, upright.width);
        EXPECT_EQ(told.height, upright.height);
      }
      const int x[4] = {0, pw - 1, 0, pw - 1}, y[4] = {0, 0, ph - 1, ph - 1};
      for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(Near(PixelOf(picture, x[k], y[k]), kQuarter[kUprightCorners[o][k]]))
            << "corner " << k << ": " << std::hex << PixelOf(picture, x[k], y[k]);
      picture->Release();
    }
    std::filesystem::remove(std::filesystem::path(std::string(path.begin(), path.end())));
  }
}

class PagePictureOrientationView : public reader_test::ReaderFixture {};

// A portrait photo stored landscape with orientation 6 is laid out as a portrait: the kept picture,
// the arrangement's floor (a tenth of the file's width) and the page drawn from it are upright.
TEST_F(PagePictureOrientationView, APortraitStoredSidewaysIsArrangedAndDrawnAsAPortrait) {
  const int w = 300, h = 200;  // stored; upright 200 x 300
  const std::u16string path = WriteFile("portrait.jpg", WithApp1(QuarterJpeg(w, h), {OrientationPayload(6, true)}));
  SetBook(reader_test::ChineseBook(2));
  ZuGuiArgs a;
  a.SetChildWString("image_path", path);
  a.SetChildString("save_string", "0,0,0,0,10000,10000,0,0,0");
  a.SetChildString("show_page", "true");
  reader_->ExecCommand(u"SetPageImage", &a);
  ASSERT_EQ(a.GetChildString("Error"), "");
  reader_test::WaitForPagePicture(reader_);
  ZuPageImageOprate* pages = reader_->EmbeddedPanel();
  ASSERT_NE(pages, nullptr);
  ASSERT_TRUE(pages->HasSource());
  const ZuRect kept = pages->GetSourceRect();
  ASSERT_GT(kept.Width(), 0);
  EXPECT_NEAR(static_cast<double>(kept.Height()) / kept.Width(), 1.5, 0.02) << kept.Width() << "x" << kept.Height();
  EXPECT_EQ(static_cast<int>(pages->ComputeGeometry(1, 1.0).W), h / 10) << "the floor is not the upright width's";
  // On the page, drawn from its corner: the upright top left quarter (the stored bottom left) and
  // top right quarter (the stored top left).
  ASSERT_NE(reader_->Style().rendered_background, nullptr);
  BITMAP bm{};
  ASSERT_TRUE(GetObjectW(reader_->Style().rendered_background->bitmap, sizeof bm, &bm));
  ASSERT_NE(bm.bmBits, nullptr);
  const int drawn = static_cast<int>(pages->ComputeGeometry(kept.Width(), 1.0).W);
  ASSERT_GT(drawn, 20);
  ASSERT_GT(bm.bmWidth, drawn);
  ASSERT_GT(std::abs(bm.bmHeight), drawn / 4 + 1);
  const auto* px = static_cast<const uint32_t*>(bm.bmBits);
  const int row = bm.bmHeight > 0 ? bm.bmHeight - 1 - drawn / 4 : drawn / 4;
  const uint32_t left = px[static_cast<size_t>(row) * bm.bmWidth + drawn / 4] & 0xFFFFFF;
  const uint32_t right = px[static_cast<size_t>(row) * bm.bmWidth + drawn * 3 / 4] & 0xFFFFFF;
  EXPECT_TRUE(Near(left, kQuarter[kBottomLeft])) << std::hex << left;
  EXPECT_TRUE(Near(right, kQuarter[kTopLeft])) << std::hex << right;
  std::filesystem::remove(std::filesystem::path(std::string(path.begin(), path.end())));
}

}  // namespace
