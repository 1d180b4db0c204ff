// The shipped option popups: each one opens from the real package over a window of the reader's
// size, carries every element the program and the reading view address (with the kind of widget
// they expect), and shows its face. VELM_OPTIONS_PNG=<folder> saves each popup as a PNG.
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/controls/zu_button.h"
#include "gui/controls/zu_check_box.h"
#include "gui/controls/zu_radio_button.h"
#include "gui/controls/zu_slider_widget.h"
#include "gui/core/window_fixture.h"
#include "gui/core/zu_widget_window_impl.h"
#include "gui/lists/zu_simple_tab.h"
#include "gui/lists/zu_tab_layout.h"
#include "gui/special/zu_color_palette.h"

using namespace factory_test;

namespace {

const std::string kDist = VELM_DIST_DIR;

const char kMain[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window Size="1086,760" Title="options" id="root">
  <VLayout id="body" bk_color="255,236,238,241"/>
</Window>)";

// The real package with a test window added: a copy of reader.res with "Main.xml" appended.
class RealPackage {
 public:
  RealPackage() {
    path_ = dir_ / "reader.res";
    std::filesystem::copy_file(kDist + "/reader.res", path_);
    zipFile z = zipOpen(path_.c_str(), APPEND_STATUS_ADDINZIP);
    EXPECT_NE(z, nullptr);
    if (!z) return;
    zip_fileinfo info{};
    EXPECT_EQ(zipOpenNewFileInZip(z, "Main.xml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION),
              ZIP_OK);
    zipWriteInFileInZip(z, kMain, static_cast<unsigned>(sizeof(kMain) - 1));
    zipCloseFileInZip(z);
    EXPECT_EQ(zipClose(z, nullptr), ZIP_OK);
    GetPackageReader()->Reopen(path_.c_str());
  }

 private:
  TempDir dir_;
  std::string path_;
};

struct PopupWindow {
  ScopedFramework fw;
  RealPackage pkg;
  RecordingClient client;
  NativeWidget* root = nullptr;
  PopupWindow() {
    client.Create(nullptr);
    root = RootOf(client.window);
    velm::testing::PumpUntilIdle();
  }
  ~PopupWindow() {
    if (IsWindow(client.hwnd)) DestroyWindow(client.hwnd);
  }
  // Opens a popup on `owner` (the root when null) the way a layout's click does.
  ZuWidget* Open(const std::string& document, ZuWidget* owner = nullptr) {
    if (!owner) owner = root;
    ZuGuiArgs args;
    args.SetChildString("document", document);
    args.SetChildString("command", "create");
    owner->ExecCommand(u"popup_layer", &args);
    velm::testing::PumpUntilIdle();
    InvalidateRect(client.hwnd, nullptr, TRUE);
    velm::testing::PumpUntilIdle();
    return owner->GetLayer();
  }
  void Save(const std::string& name) {
    const char* dir = std::getenv("VELM_OPTIONS_PNG");
    if (dir && *dir) { EXPECT_TRUE(velm::testing::SavePng(client.hwnd, std::string(dir) + "/" + name + ".png")); }
  }
};

template <class T>
T* Find(ZuWidget* in, const char16_t* id) {
  ZuWidget* w = in ? in->FindElement(id) : nullptr;
  EXPECT_NE(w, nullptr) << WideToNarrow(id, 0);
  T* t = dynamic_cast<T*>(w);
  EXPECT_TRUE(!w || t) << WideToNarrow(id, 0) << " is a " << WideToNarrow(w->GetWidgetClass(), 0);
  return t;
}

void ExpectSliderRange(ZuWidget* in, const char16_t* id, int minimum, int maximum) {
  if (auto* s = Find<ZuSliderWidget>(in, id)) {
    EXPECT_EQ(s->minimum(), minimum) << WideToNarrow(id, 0);
    EXPECT_EQ(s->maximum(), maximum) << WideToNarrow(id, 0);
  }
}

// The palette's swatch is the popup's "ColorDisplay", the element the program reads the colour from.
void ExpectPaletteWithSwatch(ZuWidget* popup, const char16_t* palette_id) {
  auto* palette = Find<ZuColorPalette>(popup, palette_id);
  ZuWidget* swatch = Find<ZuWidget>(popup, u"ColorDisplay");
  if (palette && swatch) { EXPECT_EQ(palette->swatch(), swatch) << WideToNarrow(palette_id, 0); }
}

// Counts the pixels of a colour inside the rectangle (window client coordinates, RGB).
int CountColor(HWND hwnd, const ZuRect& r, uint32_t rgb) {
  int w = 0, h = 0;
  std::vector<uint32_t> px = velm::testing::ReadPixels(hwnd, &w, &h);
  int n = 0;
  for (int y = std::max(0, r.top); y < std::min(h, r.bottom); ++y)
    for (int x = std::max(0, r.left); x < std::min(w, r.right); ++x)
      if ((px[y * w + x] & 0xFFFFFF) == rgb) ++n;
  return n;
}

}  // namespace

TEST(OptionPopups, TextColourPopupsCarryThePaletteSwatchAndButtons) {
  for (const char* doc : {"text-color-option.xml", "text-color-option2.xml"}) {
    PopupWindow w;
    ZuWidget* popup = w.Open(doc);
    ASSERT_NE(popup, nullptr) << doc;
    EXPECT_EQ(WideToNarrow(popup->element_id, 0) + ".xml", doc);
    ExpectPaletteWithSwatch(popup, u"ColorSelText");
    for (const char16_t* id : {u"SaveTextColor", u"CancelTextColor", u"CloseTextColor"}) Find<ZuButton>(popup, id);
    // Laid out whole inside the window, on a white face.
    const ZuRect r = popup->GetFrameRect();
    EXPECT_GT(r.left, 0);
    EXPECT_LT(r.right, 1086);
    EXPECT_GT(CountColor(w.client.hwnd, r, 0xFFFFFF), r.Width() * 20) << doc;
    w.Save(WideToNarrow(popup->element_id, 0));
  }
}

TEST(OptionPopups, ShadowPopupSlidersMatchTheViewsUnits) {
  PopupWindow w;
  ZuWidget* popup = w.Open("text-shadow-option.xml");
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->element_id, u"text-shadow-option");
  ExpectPaletteWithSwatch(popup, u"ColorSelShadow");
  // Strength in percent; the softness slider's minimum is the smallest blur radius, 2.
  ExpectSliderRange(popup, u"SliderTransShadow", 0, 100);
  ExpectSliderRange(popup, u"SliderRadiusShadow", 2, 20);
  for (const char16_t* id : {u"SaveShadowColor", u"CancelShadowColor", u"CloseShadowColor"}) Find<ZuButton>(popup, id);
  w.Save("text-shadow-option");
}

TEST(OptionPopups, PageOptionsHaveBothTabsTheirFramesAndTheBuiltInImages) {
  PopupWindow w;
  ZuWidget* popup = w.Open("page-option.xml");
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->element_id, u"page-option");
  Find<ZuWidget>(popup, u"WidgetBack");
  auto* tab = Find<ZuSimlpleTab>(popup, u"page-option-tab");
  if (tab) { EXPECT_EQ(tab->GetChildCount(), 2); }
  // The built-in images: one tab per image file beside the program, answered by number.
  auto* inner = Find<ZuSimlpleTab>(popup, u"InnerImageTab");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetChildCount(), 6);
  for (int n = 1; n <= inner->GetChildCount(); ++n)
    EXPECT_TRUE(std::filesystem::is_regular_file(kDist + "/pageres/page/" + std::to_string(n) + ".png")) << n;
  ZuGuiArgs get;
  inner->ExecCommand(u"Get", &get);
  EXPECT_EQ(get.GetChildString("Value"), "1");
  for (const char16_t* id : {u"SliderTrans", u"SliderL", u"SliderR", u"SliderU", u"SliderB"})
    ExpectSliderRange(popup, id, 0, 100);
  for (const char16_t* id : {u"btnApplyImage1", u"btnSelImage1", u"btnApplyImage2", u"btnApplyColor"})
    Find<ZuButton>(popup, id);
  // The tip: page 2 is the save error, page 3 a chosen file that cannot be read as a picture.
  if (auto* tip = Find<ZuTablLayout>(popup, u"page_option_tip")) { EXPECT_EQ(tip->GetChildCount(), 3); }

  // What the reading view binds inside the two frames.
  ZuWidget* image = Find<ZuWidget>(popup, u"frameCostomImage");
  ASSERT_NE(image, nullptr);
  for (const char16_t* id : {u"SliderL2", u"SliderU2", u"SliderB2", u"SliderTrans2"}) ExpectSliderRange(image, id, 0, 100);
  Find<ZuButton>(image, u"BtnCancelPageOption1");
  // The picture panel is there once the reading view's widgets are in the library.
  if (GetWidgetTagConstructor("PageImageOprate")) {
    EXPECT_NE(image->FindElement(u"CustomImageDisplay"), nullptr);
  }
  ZuWidget* color = Find<ZuWidget>(popup, u"frameCostomColor");
  ASSERT_NE(color, nullptr);
  for (const char16_t* id : {u"SliderL3", u"SliderU3", u"SliderB3", u"SliderTrans3"}) ExpectSliderRange(color, id, 0, 100);
  Find<ZuButton>(color, u"BtnCancelPageOption2");
  w.Save("page-option-1");
  // The palette finds its swatch when its page is first shown.
  ASSERT_NE(tab, nullptr);
  ZuGuiArgs second;
  second.SetChildString("Value", "2");
  tab->ExecCommand(u"Set", &second);
  velm::testing::PumpUntilIdle();
  InvalidateRect(w.client.hwnd, nullptr, TRUE);
  velm::testing::PumpUntilIdle();
  ExpectPaletteWithSwatch(color, u"PageThemeColorSel");
  w.Save("page-option-2");
  if (auto* source = Find<ZuSimlpleTab>(popup, u"image-source-tab")) {
    ZuGuiArgs own;
    own.SetChildString("Value", "2");
    source->ExecCommand(u"Set", &own);
  }
  ZuGuiArgs first;
  first.SetChildString("Value", "1");
  tab->ExecCommand(u"Set", &first);
  velm::testing::PumpUntilIdle();
  InvalidateRect(w.client.hwnd, nullptr, TRUE);
  velm::testing::PumpUntilIdle();
  w.Save("page-option-own");

  // The tint popup opens over the page options, as its button does it.
  Find<ZuButton>(popup, u"btnReviseImage");
  ZuWidget* revise = w.Open("image-color-revise.xml", popup);
  ASSERT_NE(revise, nullptr);
  EXPECT_EQ(revise->element_id, u"image-color-revise");
  ExpectPaletteWithSwatch(revise, u"ColorSelImageRevise");
  for (const char16_t* id : {u"ReviseColor", u"ReviseColorCancel"}) Find<ZuButton>(revise, id);
  w.Save("image-color-revise");
}

TEST(OptionPopups, SelectionColourPopupAndItsTwoPalettes) {
  PopupWindow w;
  ZuWidget* popup = w.Open("text-option.xml");
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->element_id, u"text-option");
  // The two swatches take "SetBkColor" and answer "GetColor" with the same colour.
  for (const char16_t* id : {u"ColorSel", u"ColorSelText"}) {
    ZuWidget* swatch = Find<ZuWidget>(popup, id);
    if (!swatch) continue;
    ZuGuiArgs set;
    set.SetChildString("RValue", "10");
    set.SetChildString("GValue", "20");
    set.SetChildString("BValue", "30");
    swatch->ExecCommand(u"SetBkColor", &set);
    ZuGuiArgs get;
    swatch->ExecCommand(u"GetColor", &get);
    EXPECT_EQ(get.GetChildString("RValue") + "," + get.GetChildString("GValue") + "," + get.GetChildString("BValue"),
              "10,20,30");
  }
  ExpectSliderRange(popup, u"SliderTransSelectText", 0, 100);
  for (const char16_t* id : {u"btnDefaultColor", u"btnApplyColorTextOption"}) Find<ZuButton>(popup, id);
  w.Save("text-option");

  const struct {
    const char* doc;
    const char16_t* id;
    const char16_t* palette;
    const char16_t* confirm;
  } revise[] = {{"color-revise-select.xml", u"color-revise-select", u"ColorSelReviseSelect", u"ReviseColorSelect"},
                {"color-revise-text.xml", u"color-revise-text", u"ColorSelReviseText", u"ReviseColorText"}};
  for (const auto& r : revise) {
    ZuWidget* layer = w.Open(r.doc, popup);
    ASSERT_NE(layer, nullptr) << r.doc;
    EXPECT_EQ(layer->element_id, r.id);
    ExpectPaletteWithSwatch(layer, r.palette);
    Find<ZuButton>(layer, r.confirm);
    w.Save(WideToNarrow(r.id, 0));
  }
}

TEST(OptionPopups, MainOptionPageStartsWithSavingDisabled) {
  PopupWindow w;
  ZuWidget* popup = w.Open("viewclient/option.xml");
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->element_id, u"tavo-main-option");
  for (const char16_t* id : {u"checkAUTOLOGIN", u"checkVIEWBIG", u"checkCLOSEQUERY"}) Find<ZuCheckBox>(popup, id);
  if (auto* group = Find<ZuRadioButton>(popup, u"ClientUE")) {
    for (const char* item : {"ClientUEYES", "ClientUENO"}) {
      ZuGuiArgs set;
      set.SetChildString("Value", item);
      group->ExecCommand(u"Set", &set);
      EXPECT_EQ(set.GetChildString("ReturnValue"), "Ok") << item;
    }
  }
  if (auto* save = Find<ZuButton>(popup, u"btnSaveMainOption")) { EXPECT_FALSE(save->IsEnabled()); }
  w.Save("tavo-main-option");
}
