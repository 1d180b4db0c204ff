// The combo box and its drop-down list: items and text, refusals, the drop button's place, list
// heights and placement, world data with a city box, time zones and the country code.
#include "gui/lists/zu_combo_box.h"

#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "gui/controls/zu_world_data_store.h"
#include "gui/core/zu_scroll_area.h"
#include "gui/text/fake_engine.h"
#include "gui/text/zu_rich_edit.h"
#include "gui/text/zu_rich_edit_wrapper.h"

using namespace controls_test;

namespace {

std::vector<uint8_t> Le(const std::u16string& text, std::vector<uint8_t> mark = {0xFF, 0xFE}) {
  std::vector<uint8_t> out = mark;
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xff));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

std::vector<std::u16string> Rows(ZuUnEidtComboBox* box) {
  std::vector<std::u16string> out;
  ZuVerticalScrollArea* area = box->list()->GetScrollArea();
  for (int i = 1; i <= area->GetItemCount(); ++i)
    if (auto* row = dynamic_cast<BaseListItem*>(area->GetRow(i))) out.push_back(row->GetText());
  return out;
}

class ComboTest : public ControlTest {
 protected:
  ZuUnEidtComboBox* Box(int x = 20, int y = 20, int w = 150, int h = 25) {
    auto* box = new ZuUnEidtComboBox(&host_);
    box->SetAttribute("id", "combo");
    box->SetPos(ZuRect().SetXYWH(x, y, w, h));
    return box;
  }
  // Three countries; the second has cities; only the first two have flags.
  void InstallWorld() {
    WorldData* w = GetWorldData();
    std::vector<uint8_t> names = Le(u"[{n:\"China\",i:\"cn\"},{n:\"France\",i:\"fr\"},{n:\"Nowhere\",i:\"zz\"");
    w->ParseWorldNames(names.data(), names.size());
    std::vector<uint8_t> cities = Le(u"[[\"cn\",\"CN\",\"Beijing~BJ|Shanghai~SH|\"],[\"fr\",\"FR\",\"Paris~75|Lyon~69|\"]]");
    w->ParseCityData(cities.data(), cities.size());
    std::vector<uint8_t> css = Le(u".cn{0px 0px}.fr{-24px 0px}");
    w->ParseImageCss(css.data(), css.size());
  }
  // A world-data country box and the city box it fills, side by side under one parent.
  struct WorldBoxes {
    ZuUnEidtComboBox* country;
    ZuUnEidtComboBox* city;
  };
  WorldBoxes CountryAndCity() {
    auto* parent = new ZuWidget(&host_);
    parent->SetPos(ZuRect().SetXYWH(0, 0, 320, 240));
    auto* country = new ZuUnEidtComboBox(parent);
    country->SetAttribute("world_data", "");
    auto* city = new ZuUnEidtComboBox(parent);
    city->SetAttribute("id", "ComboCity");
    return {country, city};
  }
};

TEST_F(ComboTest, ValueListDropsBlanksAndShowsTheFirst) {
  const struct {
    const char* value;
    std::vector<std::u16string> rows;
  } cases[] = {
      {"{ a , b ,c }", {u"a", u"b", u"c"}},
      {"{two words, x}", {u"twowords", u"x"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    ZuUnEidtComboBox* box = Box();
    box->SetAttribute("value", c.value);
    EXPECT_EQ(Rows(box), c.rows) << c.value;
    EXPECT_EQ(box->GetText(), c.rows.empty() ? u"" : c.rows[0]) << c.value;
    host_.DeleteChildren();
  }
}

TEST_F(ComboTest, AddItemSetAndClear) {
  ZuUnEidtComboBox* box = Box();
  ZuGuiArgs one;
  one.SetChildString("Value", "first");
  box->ExecCommand(u"AddItem", &one);
  ZuGuiArgs two;
  two.SetChildString("Value", "second");
  box->ExecCommand(u"AddItem", &two);
  EXPECT_EQ(box->GetText(), u"first");
  // "Set" with items adds them; the text stays.
  ZuGuiArgs items;
  auto* i1 = new ZuGuiArgs();
  i1->SetChildString("Value", "third");
  items.AddItem(i1);
  items.AddItem(new ZuGuiArgs());
  box->ExecCommand(u"Set", &items);
  EXPECT_EQ(Rows(box), (std::vector<std::u16string>{u"first", u"second", u"third"}));
  EXPECT_EQ(box->GetText(), u"first");
  ZuGuiArgs none;
  box->ExecCommand(u"Set", &none);
  EXPECT_EQ(box->GetText(), u"first");
  ZuGuiArgs wide;
  wide.SetChildWString("Value", u"wide");
  box->ExecCommand(u"Set", &wide);
  EXPECT_EQ(box->GetText(), u"wide");
  box->ClearItems();
  EXPECT_EQ(box->GetText(), u"");
  box->ExecCommand(u"AddItem", &two);
  EXPECT_EQ(box->GetText(), u"second");
  ZuGuiArgs get;
  box->ExecCommand(u"Get", &get);
  EXPECT_EQ(get.GetChildString("Value"), "second");
  EXPECT_EQ(get.GetChildWString("ValueW"), u"second");
}

TEST_F(ComboTest, DropButtonPlaceByHeight) {
  const struct {
    int h;
    ZuRect button;
  } cases[] = {{25, ZuRect().SetXYWH(146, 22, 19, 22)},
               {22, ZuRect().SetXYWH(146, 20, 19, 22)},
               {20, ZuRect().SetXYWH(150, 19, 19, 22)},
               {21, ZuRect().SetXYWH(150, 19, 19, 22)}};  // keeps the last place
  auto* box = new ZuUnEidtComboBox(&host_);
  for (const auto& c : cases) {
    box->SetPos(ZuRect().SetXYWH(20, 20, 150, c.h));
    EXPECT_EQ(box->button_rect(), c.button) << c.h;
  }
  box->PlaceDropButton(ZuRect().SetXYWH(0, 0, 100, 30));
  EXPECT_EQ(box->button_rect(), ZuRect().SetXYWH(76, 2, 19, 22));
}

TEST_F(ComboTest, ListHeightsAndPlaces) {
  ZuUnEidtComboBox* box = Box(20, 20, 150, 25);
  EXPECT_EQ(box->list()->GetListHeight(), 20);
  for (int i = 0; i < 10; ++i) box->AddItem(u"row " + IntToWString(i));
  EXPECT_EQ(box->list()->GetListHeight(), 126);
  // Below the box, as wide as the box plus the offset's width.
  box->SetAttribute("drop_padding", "0,2,30,0");
  Down(40, 30);
  ASSERT_EQ(host_.GetContextLayer(), box->FindList());
  EXPECT_EQ(box->open_state(), 1);
  EXPECT_EQ(box->FindList()->GetBounds(), ZuRect().SetXYWH(0, 27, 180, 126));
  EXPECT_EQ(box->FindList()->GetScrollArea()->GetSelectedItem(), nullptr);
  // A second press closes it.
  Down(40, 30);
  EXPECT_EQ(host_.GetContextLayer(), nullptr);
  EXPECT_EQ(box->open_state(), 0);
  // Near the bottom: above the box when it fits there.
  ZuUnEidtComboBox* low = Box(20, 200, 150, 25);
  for (int i = 0; i < 3; ++i) low->AddItem(u"x");
  low->SetAttribute("drop_padding", "0,2,30,0");
  low->list()->Open();
  EXPECT_EQ(low->FindList()->GetBounds(), ZuRect().SetXYWH(0, 2 - 66, 180, 66));
  host_.SetContextLayer(nullptr);
}

TEST_F(ComboTest, ChoosingARowAndARefusal) {
  ZuUnEidtComboBox* box = Box();
  box->SetAttribute("value", "{a,b,c}");
  EventLog log;
  log.Bind(box, u"ComboSelect");
  ZuWidget* second = box->list()->GetScrollArea()->GetRow(2);
  ASSERT_NE(second, nullptr);
  box->OnItemChosen(second);
  EXPECT_EQ(box->GetText(), u"b");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.bags[0]->GetString(), "combo");
  EXPECT_EQ(log.Get(0, "Text"), "b");
  EXPECT_EQ(log.Get(0, "Value"), "b");
  EXPECT_EQ(log.Get(0, "EventName"), "ComboSelect");
  log.answer = [](ZuGuiArgs* a) { a->SetChildString("succeed", "false"); };
  box->OnItemChosen(box->list()->GetScrollArea()->GetRow(3));
  EXPECT_EQ(box->GetText(), u"b");
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(ComboTest, WorldDataWithACityBox) {
  InstallWorld();
  FrameImage(u"pop_win/flags.png", 24, 16 * 18, std::vector<uint32_t>(14, 0xFFFF00FF));
  auto [country, city] = CountryAndCity();
  EventLog log;
  log.Bind(country, u"ComboSelect");
  country->SetPos(ZuRect().SetXYWH(10, 10, 150, 25));
  ASSERT_EQ(country->city_box(), city);
  EXPECT_EQ(country->GetText(), u"China");
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(Rows(city), (std::vector<std::u16string>{u"Beijing", u"Shanghai"}));
  EXPECT_EQ(country->flag_cell(), ZuRect().SetXYWH(0, 0, 24, 16));
  // The flag sits at the box's left, centred in its height.
  EXPECT_EQ(Pixel(20, 22), 0xFF00FFu);
  EXPECT_NE(Pixel(20, 12), 0xFF00FFu);  // the flag starts 4 pixels down
  ZuGuiArgs get;
  country->ExecCommand(u"Get", &get);
  EXPECT_EQ(get.GetChildString("countrycode"), "CN");
  // The same country again: no event. Another: its cities.
  country->OnItemChosen(country->list()->GetScrollArea()->GetRow(1));
  EXPECT_EQ(log.size(), 1u);
  country->OnItemChosen(country->list()->GetScrollArea()->GetRow(2));
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(Rows(city), (std::vector<std::u16string>{u"Paris", u"Lyon"}));
  EXPECT_TRUE(city->IsVisible());
  // A refused choice leaves the text, country, flag and cities as they were.
  log.answer = [](ZuGuiArgs* a) { a->SetChildString("succeed", "false"); };
  country->OnItemChosen(country->list()->GetScrollArea()->GetRow(3));
  EXPECT_EQ(country->GetText(), u"France");
  EXPECT_EQ(country->flag_cell(), ZuRect().SetXYWH(24, 0, 24, 16));
  EXPECT_EQ(Rows(city), (std::vector<std::u16string>{u"Paris", u"Lyon"}));
  EXPECT_TRUE(city->IsVisible());
  log.answer = nullptr;
  country->OnItemChosen(country->list()->GetScrollArea()->GetRow(3));
  EXPECT_EQ(country->GetText(), u"Nowhere");
  EXPECT_FALSE(city->IsVisible());
  // Later layout passes choose nothing again.
  const size_t heard = log.size();
  country->Relayout();
  EXPECT_EQ(log.size(), heard);
}

TEST_F(ComboTest, SetEmptyShowsNoChoice) {
  // A form whose record lacks a value shows an empty box, not the list's first entry: "Get" then
  // answers nothing, and a world-data box has no country, no flag and no cities.
  InstallWorld();
  auto [country, city] = CountryAndCity();
  country->SetPos(ZuRect().SetXYWH(10, 10, 150, 25));
  ASSERT_EQ(country->GetText(), u"China");
  ZuGuiArgs none;
  country->ExecCommand(u"SetEmpty", &none);
  ZuGuiArgs get;
  country->ExecCommand(u"Get", &get);
  EXPECT_EQ(get.GetChildString("Value"), "");
  EXPECT_EQ(get.GetChildWString("ValueW"), u"");
  EXPECT_EQ(get.GetChild("countrycode"), nullptr);
  EXPECT_TRUE(country->flag_cell().IsEmpty());
  EXPECT_TRUE(Rows(city).empty());
  EXPECT_FALSE(city->IsVisible());
  // Later layout passes choose nothing again; choosing a country works as before.
  country->Relayout();
  EXPECT_EQ(country->GetText(), u"");
  country->OnItemChosen(country->list()->GetScrollArea()->GetRow(2));
  EXPECT_EQ(country->GetText(), u"France");
  EXPECT_EQ(Rows(city), (std::vector<std::u16string>{u"Paris", u"Lyon"}));

  ZuUnEidtComboBox* gender = Box(20, 80);
  gender->SetAttribute("value", "{男,女}");
  ASSERT_EQ(gender->GetText(), u"男");
  gender->ExecCommand(u"SetEmpty", &none);
  ZuGuiArgs value;
  gender->ExecCommand(u"Get", &value);
  EXPECT_EQ(value.GetChildString("Value"), "");
  EXPECT_EQ(Rows(gender), (std::vector<std::u16string>{u"男", u"女"})) << "the rows stay";
}

TEST_F(ComboTest, WithoutACityBoxTheFirstCountryIsChosenOnce) {
  InstallWorld();
  ZuUnEidtComboBox* box = Box();
  EventLog log;
  log.Bind(box, u"ComboSelect");
  box->SetAttribute("world_data", "");
  box->Relayout();
  box->Relayout();
  box->Relayout();
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(box->GetText(), u"China");
}

TEST_F(ComboTest, CountryCodeAndTimeZones) {
  ZuUnEidtComboBox* box = Box();
  // Before any world data: no name, no flag, no cities.
  ZuGuiArgs code;
  code.SetChildString("Value", "FR");
  box->ExecCommand(u"SetCountryCode", &code);
  EXPECT_EQ(box->GetText(), u"");
  EXPECT_EQ(box->flag_cell().left, -1);
  InstallWorld();
  box->ExecCommand(u"SetCountryCode", &code);
  EXPECT_EQ(box->GetText(), u"France");
  EXPECT_EQ(box->country_code(), "fr");
  // Time zones from the package file.
  ScopedPackage pkg({{"world/timezone.data", Le(u"GMT+08:00 Beijing@GMT+09:00 Tokyo@GMT+01:00\r\n")}});
  ZuUnEidtComboBox* tz = Box(20, 60);
  tz->SetAttribute("time_zone", "");
  EXPECT_EQ(Rows(tz), (std::vector<std::u16string>{u"GMT+08:00 Beijing", u"GMT+09:00 Tokyo", u"GMT+01:00"}));
  EXPECT_EQ(tz->GetText(), u"GMT+08:00 Beijing");
}

TEST_F(ComboTest, BelowWithTheMinimumCountWhenThereIsNoRoomEitherWay) {
  // A 240-pixel window: 8 rows of 20 make a 166-pixel list, too tall below and above a box at 100.
  ZuUnEidtComboBox* box = Box(20, 100, 150, 25);
  box->SetAttribute("item_count", "8");
  box->SetAttribute("min_count", "3");
  for (int i = 0; i < 10; ++i) box->AddItem(u"row");
  EXPECT_EQ(box->list()->GetListHeight(), 166);
  EXPECT_EQ(box->list()->GetMinListHeight(), 66);
  box->list()->Open();
  EXPECT_EQ(box->FindList()->GetBounds(), ZuRect().SetXYWH(0, 25, 150, 66));
  host_.SetContextLayer(nullptr);
}

TEST_F(ComboTest, AnEditBoxOverTheText) {
  velm::testing::ScopedFakeEngine engine;
  ZuUnEidtComboBox* box = Box(20, 20, 150, 25);
  box->SetAttribute("can_edit", "true");
  box->SetAttribute("can_edit", "true");  // one edit box only
  box->SetAttribute("value", "{one,two}");
  ZuRichEditWrapper* edit = box->edit_box();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(box->GetChildCount(), 1);
  EXPECT_EQ(edit->GetText(), u"one");
  box->Relayout();
  EXPECT_EQ(edit->GetBounds(), ZuRect().SetXYWH(2, 2, 124, 21));
  // "Get": one "Value" with the edit's text, narrow and wide; "ValueW" the box's own text.
  edit->SetText(u"typed");
  ZuGuiArgs get;
  box->ExecCommand(u"Get", &get);
  EXPECT_EQ(get.GetChildString("Value"), "typed");
  EXPECT_EQ(get.GetChildWString("Value"), u"typed");
  EXPECT_EQ(get.GetChildWString("ValueW"), u"one");
  // A press on the text area does not open the list; one on the drop button does.
  Down(40, 30);
  EXPECT_EQ(box->open_state(), 0);
  Down(box->button_rect().left + 5, box->button_rect().top + 5);
  EXPECT_EQ(box->open_state(), 1);
  // A chosen row reaches the edit box.
  box->OnItemChosen(box->list()->GetScrollArea()->GetRow(2));
  EXPECT_EQ(edit->GetText(), u"two");
  // A press outside removes the edit's selection.
  ASSERT_EQ(velm::testing::ScopedFakeEngine::Engines().size(), 1u);
  velm::testing::FakeTextServices* fake = velm::testing::ScopedFakeEngine::Engines().back();
  fake->ClearMessages();
  Down(300, 200);
  EXPECT_EQ(fake->Count(EM_EXSETSEL), 1);
  EXPECT_EQ(fake->sel_start(), fake->sel_end());
}

TEST_F(ComboTest, FaceFrameHalvesButtonColumnsFlagAndDisabledLook) {
  // Frame: left half red (normal), right half green (hovered or open); button: blue, -, yellow.
  FrameImage(u"pop_win/input.png", 40, 24, {0xFF0000FF, 0xFF00FF00});
  FrameImage(u"pop_win/input_btn.png", 19, 22, {0xFFFF0000, 0xFF000000, 0xFF00FFFF});
  ZuUnEidtComboBox* box = Box(20, 20, 150, 25);
  box->SetAttribute("value", "{a,b}");
  // Frame slices over the whole box, the button at (146, 22, 19, 22).
  EXPECT_EQ(Pixel(22, 40), 0xFF0000u);
  EXPECT_EQ(Pixel(100, 40), 0xFF0000u);
  EXPECT_EQ(Pixel(155, 30), 0x0000FFu);
  Move(60, 30);
  EXPECT_EQ(box->hover_state(), 1);
  EXPECT_EQ(Pixel(100, 40), 0x00FF00u);
  Down(60, 30);
  EXPECT_EQ(Pixel(155, 30), 0xFFFF00u);
  host_.SetContextLayer(nullptr);
  Move(300, 200);
  EXPECT_EQ(box->hover_state(), 0);
  // Disabled: the normal frame at alpha 80 over the white window.
  box->SetEnabled(false);
  const uint32_t faded = Pixel(100, 40);
  EXPECT_NE(faded, 0xFF0000u);
  EXPECT_EQ(faded & 0xFF, 0xFFu - (0xFFu * 80 / 255)) << std::hex << faded;
  EXPECT_EQ((faded >> 16) & 0xFF, 0xFFu);
  SavePng("combo_disabled.png");
}

TEST_F(ComboTest, LinkModeDrawsOnlyTheText) {
  FrameImage(u"pop_win/input.png", 40, 24, {0xFF0000FF, 0xFF00FF00});
  ZuUnEidtComboBox* box = Box(20, 20, 150, 25);
  box->SetAttribute("link", "");
  box->SetAttribute("normal_color", "255,0,0,255");
  box->SetAttribute("hover_color", "255,255,0,0");
  EXPECT_EQ(CountOther(ZuRect().SetXYWH(20, 20, 150, 25), 0xFFFFFF), 0);
  box->SetAttribute("value", "{WWWW}");
  EXPECT_GT(CountTinted(ZuRect().SetXYWH(20, 20, 150, 25), 0), 0);
  EXPECT_EQ(CountTinted(ZuRect().SetXYWH(20, 20, 150, 25), 16), 0);
  Move(95, 32);
  EXPECT_GT(CountTinted(ZuRect().SetXYWH(20, 20, 150, 25), 16), 0);
  EXPECT_EQ(CountNear(ZuRect().SetXYWH(20, 20, 150, 25), 0x00FF00), 0);
}

TEST_F(ComboTest, AutoWidthFollowsTheText) {
  ZuUnEidtComboBox* empty = Box(20, 20, 150, 25);
  empty->SetAttribute("auto", "true");
  EXPECT_EQ(empty->GetWidth(), 150);
  ZuUnEidtComboBox* box = Box(20, 60, 150, 25);
  box->SetAttribute("default_value", "Some text");
  box->SetAttribute("auto", "true");
  const int w = box->GetWidth();
  EXPECT_GT(w, 10);
  EXPECT_LT(w, 150);
  box->SetText(u"Some longer text");
  EXPECT_GT(box->GetWidth(), w);
  box->SetAttribute("auto", "false");
  box->SetText(u"x");
  EXPECT_GT(box->GetWidth(), w);
}

TEST_F(ComboTest, FontFamiliesAsThePlatformEnumeratesThem) {
  std::vector<std::u16string> faces;
  {
    HDC dc = GetDC(hwnd());
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(
        dc, &lf,
        [](const LOGFONTW* f, const TEXTMETRICW*, DWORD, LPARAM p) -> int {
          reinterpret_cast<std::vector<std::u16string>*>(p)->push_back(f->lfFaceName);
          return 1;
        },
        reinterpret_cast<LPARAM>(&faces), 0);
    ReleaseDC(hwnd(), dc);
  }
  ASSERT_FALSE(faces.empty());
  ZuUnEidtComboBox* box = Box();
  box->SetAttribute("font", "ignored");
  const std::vector<std::u16string> rows = Rows(box);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(box->GetText(), rows[0]);
  // Every enumerated face is listed; none twice within the list of other faces.
  for (const std::u16string& f : faces)
    if (f[0] != u'@') {
      EXPECT_NE(std::find(rows.begin(), rows.end(), f), rows.end());
    }
  ZuVerticalScrollArea* area = box->list()->GetScrollArea();
  std::vector<std::u16string> others;
  for (int i = 1; i <= area->GetItemCount(); ++i) {
    auto* row = dynamic_cast<ZuListFontItem*>(area->GetRow(i));
    ASSERT_NE(row, nullptr);
    if (row->GetSampleText() == u"Sample") {
      EXPECT_EQ(std::find(others.begin(), others.end(), row->GetText()), others.end());
      others.push_back(row->GetText());
    }
  }
}

TEST_F(ComboTest, AWheelTurnClosesTheOpenList) {
  ZuUnEidtComboBox* box = Box();
  box->SetAttribute("value", "{a,b}");
  Down(40, 30);
  ASSERT_EQ(host_.GetContextLayer(), box->FindList());
  ZuHandledFlag handled = FALSE;
  box->FindList()->RouteMessage(hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(40, 60),
                                &handled);
  EXPECT_EQ(host_.GetContextLayer(), nullptr);
  EXPECT_EQ(box->open_state(), 0);
}

}  // namespace
