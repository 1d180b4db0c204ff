// The avatar display in a window: the big and the small picture, a missing file keeping the old one,
// round and square drawing, the font size and icon size of "SetAvatarSize", clearing, the text
// beside the picture, and the size on a scaled screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "gui/core/window_fixture.h"
#include "gui/draw/zu_style_sheet.h"
#include "gui/special/zu_avatar_widget.h"
#include "gui/support/widget_test_host.h"
#include "special_fixtures.h"

using namespace factory_test;
using special_test::CountColour;

namespace {

constexpr uint32_t kRed = 0xFFFF0000;   // ARGB in the picture files
constexpr uint32_t kBlue = 0xFF0000FF;

class AvatarWidgetTest : public ::testing::Test {
 protected:
  AvatarWidgetTest() {
    big_path_ = dir_ / "big.png";
    small_path_ = dir_ / "small.png";
    EXPECT_TRUE(special_test::WriteImage(big_path_, 60, 60, [](int, int) { return kRed; }));
    EXPECT_TRUE(special_test::WriteImage(small_path_, 30, 30, [](int, int) { return kBlue; }));
    host_ = std::make_unique<velm::testing::WidgetTestHost>(200, 120);
    // A white face and an icon style (the glyph size is its radius).
    face_.normal().bk_color = face_.onmouseover().bk_color = face_.onmousepress().bk_color = 0xFFFFFFFF;
    face_.normal().border_color = face_.onmouseover().border_color = face_.onmousepress().border_color = 0xFFFFFFFF;
    icon_.normal().radius = icon_.onmouseover().radius = icon_.onmousepress().radius = 16;
    avatar_ = dynamic_cast<AvatarWidget*>(GetWidgetTagConstructor("AvatarWidget")(host_.get()));
    avatar_->SetClassStyle(&face_);
    avatar_->SetIconClassStyle(&icon_);
    avatar_->SetAttribute("ico_padding", "10,10,0,0");
    avatar_->SetPos(ZuRect().SetXYWH(20, 20, 160, 80));
  }
  ~AvatarWidgetTest() override { host_.reset(); }

  void Value(const std::string& big, const std::string& small, const char* size) {
    ZuGuiArgs args;
    args.SetChildWString("ValueBig", std::u16string(big.begin(), big.end()));
    args.SetChildWString("ValueSmall", std::u16string(small.begin(), small.end()));
    args.SetChildWString("Size", NarrowToWide(size, 0));
    avatar_->ExecCommand(u"SetAvatarValue", &args);
  }
  void Size(const char* size, const char* circle, const char* size_value = nullptr, const char* font = nullptr) {
    ZuGuiArgs args;
    args.SetChildWString("Size", NarrowToWide(size, 0));
    args.SetChildString("circle", circle);
    if (size_value) args.SetChildString("size_value", size_value);
    if (font) args.SetChildString("font_size", font);
    avatar_->ExecCommand(u"SetAvatarSize", &args);
  }
  // Red pixels (the big picture blended at alpha 235 over white) in the picture's square.
  int RedIn(const ZuRect& r) { return CountColour(*host_, r, 0xFF1414, 24); }
  int BlueIn(const ZuRect& r) { return CountColour(*host_, r, 0x1414FF, 24); }

  ScopedFramework fw_;
  TempDir dir_;
  std::string big_path_, small_path_;
  StyleStateSet face_, icon_;
  std::unique_ptr<velm::testing::WidgetTestHost> host_;
  AvatarWidget* avatar_ = nullptr;
};

TEST_F(AvatarWidgetTest, BigAndSmallRoundAndSquare) {
  ASSERT_NE(avatar_, nullptr);
  EXPECT_EQ(avatar_->shown_avatar(), nullptr);
  Value(big_path_, small_path_, "Big");
  ASSERT_NE(avatar_->big_avatar(), nullptr);
  ASSERT_NE(avatar_->small_avatar(), nullptr);
  EXPECT_EQ(avatar_->shown_avatar(), avatar_->big_avatar());
  EXPECT_TRUE(avatar_->big());
  host_->RepaintAll();
  // At the icon offset (30, 30) in the window, 60 x 60, clipped round: the corners stay white.
  const ZuRect square = ZuRect().SetXYWH(30, 30, 60, 60);
  EXPECT_EQ(avatar_->last_avatar_rect(), ZuRect().SetXYWH(30, 30, 60, 60));
  const int round = RedIn(square);
  EXPECT_GT(round, 60 * 60 * 3 / 4);
  EXPECT_LT(round, 60 * 60 - 400);
  EXPECT_EQ(host_->PixelAt(31, 31), 0xFFFFFFu);
  EXPECT_EQ(RedIn(ZuRect().SetXYWH(91, 30, 20, 60)), 0);
  if (const char* dir = std::getenv("VELM_SPECIAL_PNG")) host_->SavePng(std::string(dir) + "/avatar_big.png");

  // "circle" "false": square; the missing "font_size" reads 0.
  Size("Big", "false");
  EXPECT_FALSE(avatar_->round());
  EXPECT_EQ(avatar_->font_size(), 0);
  host_->RepaintAll();
  EXPECT_GE(RedIn(square), 60 * 60 - 10);
  Size("Big", "true", nullptr, "12");
  EXPECT_TRUE(avatar_->round());
  EXPECT_EQ(avatar_->font_size(), 12);

  // Any other size shows the small picture (and the button sizes itself to its text).
  avatar_->SetAttribute("auto", "true");
  avatar_->SetText(u"Reader");
  Size("Small", "true", nullptr, "12");
  EXPECT_EQ(avatar_->shown_avatar(), avatar_->small_avatar());
  EXPECT_FALSE(avatar_->big());
  EXPECT_GT(avatar_->GetFixedWidth(), 30);
  avatar_->SetPos(ZuRect().SetXYWH(20, 20, 160, 80));
  host_->RepaintAll();
  EXPECT_GT(BlueIn(ZuRect().SetXYWH(30, 30, 30, 30)), 30 * 30 / 2);
  EXPECT_EQ(RedIn(square), 0);
}

// A button that reaches below its parent (the big card's 65-pixel button in the bar of 50 that a
// book leaves) draws its picture smaller, whole, 3 pixels above the parent's bottom; one that fits
// draws it at its own size.
TEST_F(AvatarWidgetTest, APictureTallerThanTheRoomIsDrawnWholeAndSmaller) {
  Value(big_path_, small_path_, "Big");
  struct Case {
    int top;
    ZuRect drawn;
  } cases[] = {
      {20, ZuRect().SetXYWH(30, 30, 60, 60)},  // 120 - 30 leaves room for 60
      {47, ZuRect().SetXYWH(30, 57, 60, 60)},  // exactly room for 60 and the margin
      {60, ZuRect().SetXYWH(30, 70, 47, 47)},  // 120 - 70 - 3
  };
  for (const Case& c : cases) {
    avatar_->SetPos(ZuRect().SetXYWH(20, c.top, 160, 80));
    host_->RepaintAll();
    EXPECT_EQ(avatar_->last_avatar_rect(), c.drawn) << "button at " << c.top;
    const ZuRect& d = c.drawn;
    // Round and whole: red across its middle row and column, nothing red below it.
    EXPECT_GT(RedIn(ZuRect().SetXYWH(d.left, d.top + d.Height() / 2, d.Width(), 1)), d.Width() - 4) << c.top;
    EXPECT_GT(RedIn(ZuRect().SetXYWH(d.left + d.Width() / 2, d.top, 1, d.Height())), d.Height() - 4) << c.top;
    EXPECT_EQ(RedIn(ZuRect().SetXYWH(0, d.bottom, 200, 120 - d.bottom)), 0) << c.top;
  }
}

TEST_F(AvatarWidgetTest, MissingFileKeepsThePictureAndClearShowsTheGlyph) {
  Value(big_path_, small_path_, "Small");
  AggImage* const big = avatar_->big_avatar();
  const std::string gone = dir_ / "gone.png";
  Value(gone, "", "Big");
  EXPECT_EQ(avatar_->big_avatar(), big);
  EXPECT_EQ(avatar_->shown_avatar(), big);
  host_->RepaintAll();
  EXPECT_GT(RedIn(ZuRect().SetXYWH(30, 30, 60, 60)), 60 * 60 * 3 / 4);

  // A new file of one variant replaces only that one.
  const std::string other = dir_ / "other.png";
  ASSERT_TRUE(special_test::WriteImage(other, 40, 40, [](int, int) { return kBlue; }));
  Value(other, "", "Big");
  ASSERT_NE(avatar_->big_avatar(), nullptr);
  EXPECT_EQ(avatar_->big_avatar()->Width(), 40);
  EXPECT_EQ(avatar_->small_avatar()->Width(), 30);

  // Cleared: no picture; the next "size_value" sets the glyph's size in the icon style's states.
  Size("Big", "true", "20");
  EXPECT_EQ(icon_.normal().radius, 16);  // a picture was shown: the icon size stays
  avatar_->ExecCommand(u"SetAvatarClear", nullptr);
  ZuGuiArgs none;
  avatar_->ExecCommand(u"SetAvatarClear", &none);
  EXPECT_EQ(avatar_->shown_avatar(), nullptr);
  EXPECT_EQ(avatar_->big_avatar(), nullptr);
  EXPECT_EQ(avatar_->small_avatar(), nullptr);
  Size("Big", "true", "24");
  EXPECT_EQ(icon_.normal().radius, 24);
  EXPECT_EQ(icon_.onmouseover().radius, 24);
  EXPECT_EQ(icon_.onmousepress().radius, 24);
  EXPECT_EQ(avatar_->shown_avatar(), nullptr);
  host_->RepaintAll();
  EXPECT_EQ(RedIn(ZuRect().SetXYWH(30, 30, 60, 60)), 0);
  EXPECT_EQ(BlueIn(ZuRect().SetXYWH(30, 30, 60, 60)), 0);
}

TEST_F(AvatarWidgetTest, AttributesTextAdvanceAndScaledSize) {
  avatar_->SetAttribute("arrow_tip", "true");
  avatar_->SetAttribute("arrow_h", "7");
  avatar_->SetAttribute("arrow_w", "12");
  avatar_->SetAttribute("arrow_offset", "20");
  avatar_->SetAttribute("pos_padding", "1,2,30,40");
  EXPECT_TRUE(avatar_->arrow_tip());
  avatar_->SetAttribute("arrow_tip", "maybe");
  EXPECT_TRUE(avatar_->arrow_tip());
  EXPECT_EQ(avatar_->arrow_height(), 7);
  EXPECT_EQ(avatar_->arrow_width(), 12);
  EXPECT_EQ(avatar_->arrow_offset(), 20);
  EXPECT_EQ(avatar_->position_padding(), ZuRect().SetXYWH(1, 2, 30, 40));

  // Without a picture and without the icon flag the text starts at its offset.
  EXPECT_EQ(avatar_->IconAdvance(4), 0);
  avatar_->SetAttribute("font_ico_adapt", "true");
  EXPECT_EQ(avatar_->IconAdvance(4), 3 + 16);
  // With a picture 60 wide and an icon rectangle 10 wide (10,10,0,0 gives -10): b = 50.
  Value(big_path_, small_path_, "Big");
  EXPECT_EQ(avatar_->IconAdvance(0), 60 - 0 + 3);
  EXPECT_EQ(avatar_->IconAdvance(20), 50 + 3);
  // The text: its left offset plus its width plus 3, capped by max_width.
  avatar_->SetAttribute("auto", "true");
  avatar_->SetAttribute("max_width", "70");
  avatar_->SetText(u"一个很长很长的名字");
  EXPECT_EQ(avatar_->GetFixedWidth(), 70);
  avatar_->SetAttribute("auto", "false");
  const int before = avatar_->GetFixedWidth();
  avatar_->SetText(u"x");
  EXPECT_EQ(avatar_->GetFixedWidth(), before);

  // A 60 x 60 picture on a screen scaled 1.25 is drawn 75 x 75; unscaled as it is.
  EXPECT_EQ(AvatarWidget::DrawnSize(60, 60, true, 1.25), ZuSize(75, 75));
  EXPECT_EQ(AvatarWidget::DrawnSize(61, 61, true, 1.25), ZuSize(76, 76));
  EXPECT_EQ(AvatarWidget::DrawnSize(60, 60, false, 1.25), ZuSize(60, 60));
}

}  // namespace
