// End to end, headless: a frameless, resizable window whose caption strip (the top 40 pixels) holds
// a real push button and a list with its column header, beside an empty stretch, and whose system
// bar ends in a maximise / restore box. Presses on the controls stay with the controls; only the
// empty stretch moves the window; the header can be resized there; the box maximises and restores
// the window and the layout follows; the border answers resize codes to the desktop.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/controls/zu_check_box.h"
#include "gui/core/window_fixture.h"
#include "gui/draw/png_fixture.h"
#include "gui/lists/zu_list_view.h"
#include "test_support/test_util.h"

using namespace factory_test;
using velm::testing::PumpUntilIdle;

namespace {

const char kLayout[] = R"(<Window Size="480,300" min_size="300,200" resizeable="true" Title="caption_strip_test" id="root">
<VLayout id="body" bk_color="255,250,251,252">
 <HLayout id="bar" height="40">
  <Button id="ok" width="80" text="OK"/>
  <ListView id="list" width="210" header="true" list_item_src="row.xml">
   <ListHeader height="20"><HeaderItem text="A" width="100"/><HeaderItem text="B" width="100"/></ListHeader>
  </ListView>
  <Widget id="gap"/>
  <CheckBox id="max" image="pop_win/btn_max.png" width="40" height="35" max_restore="true"/>
 </HLayout>
 <Widget id="rest" bk_color="255,0,0,80"/>
</VLayout>
</Window>)";

// One row: column 1 red, column 2 blue.
const char kRow[] = R"(<ListItem>
 <SubListItem id="1"><Widget bk_color="255,220,0,0"/></SubListItem>
 <SubListItem id="2"><Widget bk_color="255,0,0,220"/></SubListItem>
</ListItem>)";

constexpr uint32_t kCell1 = 0xDC0000, kCell2 = 0x0000DC;

// The box's six 40 x 35 frames, each one flat colour: unchecked normal, hover, pressed in shades of
// grey, checked ones in shades of green.
std::string BoxImage() {
  const uint8_t frames[6][3] = {{200, 200, 200}, {180, 180, 180}, {160, 160, 160},
                                {0, 200, 0},     {0, 180, 0},     {0, 160, 0}};
  PngSpec spec;
  spec.width = 240;
  spec.height = 35;
  for (int y = 0; y < 35; ++y)
    for (int x = 0; x < 240; ++x) {
      const uint8_t* c = frames[x / 40];
      spec.data.insert(spec.data.end(), {c[0], c[1], c[2], 0xFF});
    }
  const std::vector<uint8_t> png = EncodePng(spec);
  return std::string(png.begin(), png.end());
}

// The system commands the window was sent, recorded in front of its own procedure.
std::vector<WPARAM> g_syscommands;
WNDPROC g_proc = nullptr;
LRESULT CALLBACK RecordSysCommands(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SYSCOMMAND) g_syscommands.push_back(wp);
  return CallWindowProcW(g_proc, h, msg, wp, lp);
}

bool IsGreen(uint32_t rgb) { return (rgb >> 16) == 0 && ((rgb >> 8) & 0xFF) >= 150 && (rgb & 0xFF) == 0; }

class CaptionStripTest : public ::testing::Test {
 protected:
  CaptionStripTest()
      : pkg_({{"Main.xml", kLayout}, {"row.xml", kRow}, {"default/pop_win/btn_max.png", BoxImage()}}) {
    client_.Create(nullptr);
    PumpUntilIdle();
    hwnd_ = client_.hwnd;
    root_ = RootOf(client_.window);
    g_syscommands.clear();
    g_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordSysCommands)));
  }
  ~CaptionStripTest() override {
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    PumpUntilIdle();
  }
  ZuRect Frame(const char16_t* id) { return root_->FindElement(id)->GetFrameRect(); }
  RECT WindowRect() {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    return r;
  }
  // A press at one point, a move of (dx, dy) with the button held and the release, queued as the
  // desktop sends them, then handled.
  void Drag(int x, int y, int dx, int dy) {
    velm::testing::MouseMove(hwnd_, x, y);
    PumpUntilIdle();
    velm::testing::MouseDown(hwnd_, x, y);
    velm::testing::MouseMove(hwnd_, x + dx, y + dy);
    velm::testing::MouseUp(hwnd_, x + dx, y + dy);
    PumpUntilIdle();
  }
  int Moves() const {
    return static_cast<int>(std::count(g_syscommands.begin(), g_syscommands.end(), WPARAM{SC_MOVE | HTCAPTION}));
  }
  uint32_t At(int x, int y) { return PixelAt(hwnd_, x, y); }

  ScopedFramework fw_;
  TestPackage pkg_;
  RecordingClient client_;
  HWND hwnd_ = nullptr;
  NativeWidget* root_ = nullptr;
};

TEST_F(CaptionStripTest, AButtonInTheStripKeepsItsPressAndTheEmptyStretchMovesTheWindow) {
  ASSERT_NE(root_, nullptr);
  const ZuRect ok = Frame(u"ok"), gap = Frame(u"gap");
  ASSERT_LT(ok.top, 40);
  ASSERT_GT(gap.Width(), 40);
  const RECT start = WindowRect();

  // Dragging from the button: no move, the window stays where it is.
  Drag(ok.left + 20, ok.top + 15, 60, 30);
  EXPECT_EQ(Moves(), 0);
  EXPECT_EQ(WindowRect().left, start.left);
  EXPECT_EQ(WindowRect().top, start.top);

  // A press on the empty stretch starts the window's move.
  Drag(gap.left + 10, 20, 60, 30);
  EXPECT_EQ(Moves(), 1);
}

TEST_F(CaptionStripTest, AHeaderInTheStripIsResizedNotDragged) {
  auto* list = dynamic_cast<ZuListView*>(root_->FindElement(u"list"));
  ASSERT_NE(list, nullptr);
  ZuGuiArgs row;
  list->ExecCommand(u"AddItem", &row);
  root_->Invalidate();
  PumpUntilIdle();
  const ZuRect frame = list->GetFrameRect();
  const int row_y = frame.top + 20 + 10;  // the first row, under the 20-px header, still in the strip
  ASSERT_LT(row_y, 40);
  const int probe = frame.left + 120;
  // The last column takes the rest of the list's width.
  ASSERT_EQ(list->GetColumnWidths(), (std::vector<int>{100, 110}));
  EXPECT_EQ(At(probe, row_y), kCell2);
  const RECT start = WindowRect();

  // The right edge of column A, dragged 40 px to the right.
  Drag(frame.left + 99, frame.top + 10, 40, 0);
  EXPECT_EQ(Moves(), 0);
  EXPECT_EQ(WindowRect().left, start.left);
  EXPECT_EQ(list->GetColumnWidths(), (std::vector<int>{140, 110}));
  root_->Invalidate();
  PumpUntilIdle();
  // Column 1 of the row now reaches past the probe.
  EXPECT_EQ(At(probe, row_y), kCell1);
  EXPECT_EQ(At(frame.left + 145, row_y), kCell2);
  velm::testing::SavePng(hwnd_, ::testing::TempDir() + "caption_strip_header.png");
}

TEST_F(CaptionStripTest, TheBoxMaximisesAndRestoresAndTheLayoutFollows) {
  auto* box = dynamic_cast<ZuCheckBox*>(root_->FindElement(u"max"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(root_->GetMaximizeBox(), box);
  const RECT start = WindowRect();
  ZuRect b = box->GetFrameRect();
  EXPECT_EQ(b.right, 480);
  EXPECT_EQ(At(b.left + 5, 5), 0xC8C8C8u);  // unchecked, normal

  velm::testing::MouseMove(hwnd_, b.left + 20, 17);
  velm::testing::Click(hwnd_, b.left + 20, 17);
  PumpUntilIdle();
  EXPECT_EQ(Moves(), 0);
  ASSERT_TRUE(IsZoomed(hwnd_));
  EXPECT_TRUE(box->IsChecked());
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const RECT full = WindowRect();
  EXPECT_EQ(full.left, work.left);
  EXPECT_EQ(full.top, work.top);
  EXPECT_EQ(full.right - full.left, work.right - work.left);
  EXPECT_EQ(full.bottom - full.top, work.bottom - work.top);
  // The layout follows: the box at the new right edge, checked; the lower part fills the window.
  const int W = full.right - full.left, H = full.bottom - full.top;
  b = box->GetFrameRect();
  EXPECT_EQ(b.right, W);
  EXPECT_TRUE(IsGreen(At(W - 35, 5))) << std::hex << At(W - 35, 5);
  EXPECT_EQ(At(W - 5, H - 5), 0x000050u);
  EXPECT_EQ(At(5, H - 5), 0x000050u);
  // Maximised, no border is left to drag.
  EXPECT_EQ(velm::testing::DesktopHitTest(hwnd_, W - 1, H / 2), velm::testing::DesktopDrag::kNone);
  velm::testing::SavePng(hwnd_, ::testing::TempDir() + "caption_strip_maximised.png");

  velm::testing::MouseMove(hwnd_, b.left + 20, 17);
  velm::testing::Click(hwnd_, b.left + 20, 17);
  PumpUntilIdle();
  EXPECT_FALSE(IsZoomed(hwnd_));
  EXPECT_FALSE(box->IsChecked());
  const RECT back = WindowRect();
  EXPECT_EQ(back.left, start.left);
  EXPECT_EQ(back.top, start.top);
  EXPECT_EQ(back.right - back.left, 480);
  EXPECT_EQ(back.bottom - back.top, 300);
  EXPECT_EQ(box->GetFrameRect().right, 480);
  EXPECT_EQ(At(475, 295), 0x000050u);
}

TEST_F(CaptionStripTest, TheBorderSizesTheWindowDownToItsOwnMinimum) {
  using velm::testing::DesktopDrag;
  using velm::testing::DesktopHitTest;
  EXPECT_EQ(DesktopHitTest(hwnd_, 479, 150), DesktopDrag::kRight);
  EXPECT_EQ(DesktopHitTest(hwnd_, 479, 299), DesktopDrag::kBottomRight);
  EXPECT_EQ(DesktopHitTest(hwnd_, 0, 0), DesktopDrag::kTopLeft);
  EXPECT_EQ(DesktopHitTest(hwnd_, 240, 150), DesktopDrag::kNone);
  MINMAXINFO info{};
  SendMessageW(hwnd_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 300);
  EXPECT_EQ(info.ptMinTrackSize.y, 200);
  // The desktop sizes the window to 360 x 240 by its border: the tree is laid out again.
  velm::testing::DesktopWindowEvent(hwnd_, SDL_WINDOWEVENT_SIZE_CHANGED, 360, 240);
  PumpUntilIdle();
  RECT r = WindowRect();
  ASSERT_EQ(r.right - r.left, 360);
  ASSERT_EQ(r.bottom - r.top, 240);
  EXPECT_EQ(root_->FindElement(u"max")->GetFrameRect().right, 360);
  EXPECT_EQ(At(355, 235), 0x000050u);
  EXPECT_EQ(At(5, 235), 0x000050u);
}

}  // namespace
