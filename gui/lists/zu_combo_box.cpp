/*
 * Implements a drop-down box: a painted face with the current text, an optional edit box over it
 * and a row list created on first use. Rows arrive through attributes or commands as plain text,
 * font faces, countries with flags or time zones, and the first row added to an empty list also
 * becomes the box's text. A choice goes through OnItemChosen, which applies it, tells the
 * observer, fires ComboSelect and takes it back if a handler refuses. In world-data mode, layout
 * links the box to a second one named "ComboCity", which is refilled with the chosen country's
 * cities. The edit box, the city box and the remembered rows are held weakly, so they are tested
 * before use.
 */
#include "gui/lists/zu_combo_box.h"

#include <algorithm>
#include <cstring>

#include "gui/controls/zu_control_util.h"
#include "gui/controls/zu_world_data_store.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_scroll_area.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_style_sheet.h"
#include "gui/text/zu_rich_edit.h"
#include "gui/text/zu_rich_edit_wrapper.h"

namespace {

// Changes ASCII letters only, whatever the locale. City lists are looked up by upper-case keys, so
// "cn" becomes "CN" on the way to FillCities.
std::string ToUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string ToLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The font lists of the enumeration: CJK-named faces, then by character set.
enum FontGroup { kCjkNamed = 0, kGb2312, kShiftJis, kHangul, kThai, kRussian, kOther, kGroupCount };

// Filled by CollectFont during one enumeration and read by AddFontFamilies afterwards. The sets
// only filter duplicates; the order of the rows comes from the vectors.
struct FontCollector {
  std::vector<ZuFontRecord> lists[kGroupCount];
  std::set<std::u16string> script_names;  // shared by the six CJK and script lists
  std::set<std::u16string> other_names;
};

// Called by GDI once per face and character set, so one face can arrive many times. It returns 1
// even for skipped entries, because 0 would stop the enumeration.
int CALLBACK CollectFont(const LOGFONTW* lf, const TEXTMETRICW*, DWORD font_type, LPARAM param) {
  auto* c = reinterpret_cast<FontCollector*>(param);
  if (!lf || !c) return 1;
  const std::u16string name(lf->lfFaceName);
  // GDI reports the vertical-writing variant of a face under the same name with a leading "@";
  // those variants get no row.
  if (name.empty() || name[0] == u'@') return 1;
  FontGroup group = kOther;
  // A face whose name starts in this range is grouped by name, whatever its character set. Hangul
  // syllables start at U+AC00, just past the range, so a face with a Korean name is grouped by
  // character set instead.
  if (name[0] >= 0x4E01 && name[0] <= 0xABFF) {
    group = kCjkNamed;
  } else {
    switch (lf->lfCharSet) {
      case GB2312_CHARSET: group = kGb2312; break;
      case SHIFTJIS_CHARSET: group = kShiftJis; break;
      case HANGUL_CHARSET:
      case JOHAB_CHARSET: group = kHangul; break;
      case THAI_CHARSET: group = kThai; break;
      case RUSSIAN_CHARSET: group = kRussian; break;
      default: group = kOther; break;
    }
  }
  // The first report wins within a set: a face reported as Russian and then Thai stays in the
  // Russian list. The two sets are independent, so a face reported as ANSI and as Russian gets a
  // row in both kOther and kRussian.
  std::set<std::u16string>& names = group == kOther ? c->other_names : c->script_names;
  if (!names.insert(name).second) return 1;
  ZuFontRecord record;
  record.face_name = name;
  record.font_type = static_cast<int>(font_type);
  c->lists[group].push_back(record);
  return 1;
}

}  // namespace

ZuUnEidtComboBox::ZuUnEidtComboBox(ZuWidget* parent, ZuComboBoxObserver* observer)
    : ZuWidget(parent), observer_(observer) {
  frame_image_ = GetSkinImage(u"pop_win/input.png");
  button_image_ = GetSkinImage(u"pop_win/input_btn.png");
}

ZuUnEidtComboBox::~ZuUnEidtComboBox() {
  ClearHovered();
  // The list goes first, while this box (its parent pointer) still answers.
  list_.reset();
  selection_event_.Clear();
}

// Creates the list on first use, so attributes such as "row_height" can configure it before there
// are rows. Code that must not create a list just to clear or close it tests list_ directly.
ZuDropDownWidget* ZuUnEidtComboBox::list() {
  if (!list_) {
    list_ = std::make_unique<ZuDropDownWidget>(nullptr);
    list_->SetParent(this);
    list_->SetObserver(this);
  }
  return list_.get();
}

// The cast holds because SetPos stores only a pointer that has passed a dynamic_cast to this type.
// The result is null before the city box is found and after it is destroyed.
ZuUnEidtComboBox* ZuUnEidtComboBox::city_box() const {
  return static_cast<ZuUnEidtComboBox*>(city_box_.get());
}

// ---- The edit box ----

void ZuUnEidtComboBox::CreateEditBox() {
  // A repeated "can_edit" keeps the existing edit box and what was typed in it.
  if (edit_) return;
  // A single-line edit box (style 0x80) without a background of its own, over the text area.
  auto* edit = new ZuRichEditWrapper(this, GetHwnd(), 0x80, false);
  edit->DisableDefaultBackground();
  edit_ = edit->GetWeakPtr();
}

ZuRichEditWrapper* ZuUnEidtComboBox::edit_box() const { return static_cast<ZuRichEditWrapper*>(edit_.get()); }

// Does nothing without an edit box, so callers update text_ and call this without checking the
// mode.
void ZuUnEidtComboBox::SetEditText(const std::u16string& text) {
  if (ZuRichEditWrapper* e = edit_box()) e->SetText(text);
}

std::u16string ZuUnEidtComboBox::GetEditText() const {
  ZuRichEditWrapper* e = edit_box();
  return e ? e->GetText() : std::u16string();
}

void ZuUnEidtComboBox::KillEditFocus() {
  ZuRichEditWrapper* e = edit_box();
  ZuRichEdit* inner = e ? e->GetRichEdit() : nullptr;
  if (!inner) return;
  inner->KillFocus();
  inner->SetSelection(-1, 0);
}

// ---- Rows and text ----

void ZuUnEidtComboBox::SetText(const std::u16string& text) {
  // Sets the text without touching the rows and without firing ComboSelect. With "auto" on, the
  // width becomes the measured text plus 10, so a 60-pixel text gives a 70-pixel box; an empty
  // text keeps the current width.
  text_ = text;
  SetEditText(text);
  if (auto_width_ && !text_.empty()) {
    WidgetPainter painter(this);
    int w = 0;
    painter.MeasureTextWidth(text_, &w, std::u16string(), font_size_, false);
    SetWidth(w + 10);
  }
  Invalidate();
}

void ZuUnEidtComboBox::AddItem(const std::u16string& text) {
  ZuDropDownWidget* l = list();
  // Must be tested before the row is added. The first row replaces whatever text the box had, so a
  // "default_value" has to come after the "value" list to survive.
  if (l->RowCount() == 0) {
    text_ = text;
    SetEditText(text);
    Invalidate();
  }
  l->AddTextRow(text, this);
}

void ZuUnEidtComboBox::ClearItems() {
  // Once the list is empty, the next AddItem supplies the text again; FillCities relies on this to
  // show the first city of a new country.
  if (list_) list_->RemoveAllRows();
  SetEditText(std::u16string());
  text_.clear();
  Invalidate();
}

// Braces and blanks are dropped wherever they stand, not only around the items: "{Red, Dark Blue}"
// becomes "Red,DarkBlue" and gives the rows "Red" and "DarkBlue".
void ZuUnEidtComboBox::ApplyValueList(const std::string& value) {
  std::string v;
  for (char c : value)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '{' && c != '}') v.push_back(c);
  std::vector<std::string> pieces;
  if (!SplitString(v, ",", &pieces)) return;
  for (const std::string& p : pieces) AddItem(NarrowToWide(p, 0));
}

void ZuUnEidtComboBox::AddFontFamilies() {
  FontCollector collector;
  LOGFONTW lf{};
  // DEFAULT_CHARSET with an empty face name makes GDI report every face in every character set it
  // supports, which the grouping in CollectFont depends on.
  lf.lfCharSet = DEFAULT_CHARSET;
  HWND h = GetHwnd();
  HDC dc = GetDC(h);
  // The enumeration finishes before the call returns, so the callback can safely be given the
  // address of a local collector.
  EnumFontFamiliesExW(dc, &lf, &CollectFont, reinterpret_cast<LPARAM>(&collector), 0);
  ReleaseDC(h, dc);
  // Indexed by FontGroup, so the entries must stay in the order of the enum. kOrder below is
  // separate and sets only the order of display, where Russian comes before Thai.
  static const char16_t* const kSamples[kGroupCount] = {u"字体样式", u"字体样式", u"あア.サンプル", u"견본",
                                                        u"ตัวอย่าง\t", u"образец", u"Sample"};
  // The lists in this order, each face in enumeration order.
  static const FontGroup kOrder[kGroupCount] = {kCjkNamed, kGb2312, kShiftJis, kHangul, kRussian, kThai, kOther};
  ZuDropDownWidget* l = list();
  for (FontGroup g : kOrder) {
    for (const ZuFontRecord& record : collector.lists[g]) {
      if (l->RowCount() == 0) {
        text_ = record.face_name;
        SetEditText(text_);
        Invalidate();
      }
      l->AddFontRow(record, kSamples[g]);
    }
  }
}

// Returns the part of the flag sheet to draw for a country; the offset's width and height serve as
// x and y. An unknown key gives a cell at (-1, -1), which Render recognises by its negative corner
// and skips.
ZuRect ZuUnEidtComboBox::FlagCellFor(const std::string& key) const {
  WorldData* world = GetWorldData();
  if (!world || !world->HasFlagOffset(key)) return ZuRect().SetXYWH(-1, -1, cell_width_, cell_height_);
  const ZuSize at = world->GetFlagOffset(key);
  return ZuRect().SetXYWH(at.width, at.height, cell_width_, cell_height_);
}

void ZuUnEidtComboBox::AddWorldData() {
  WorldData* world = GetWorldData();
  if (!world) return;
  world->Load();
  flag_sprite_ = GetSkinImage(u"pop_win/flags.png");
  // The sheet is a grid of 14 columns and 18 rows: a 280 by 216 image gives cells of 20 by 12. The
  // sizes must be set before the loop, because FlagCellFor builds each row's source rectangle from
  // them.
  cell_width_ = flag_sprite_ ? flag_sprite_->width / 14 : 0;
  cell_height_ = flag_sprite_ ? flag_sprite_->height / 18 : 0;
  ZuGuiArgs* countries = world->countries();
  ZuDropDownWidget* l = list();
  for (int i = 0; i < countries->ItemCount(); ++i) {
    ZuGuiArgs* country = countries->ItemAt(i);
    if (!country) continue;
    const std::u16string name = country->GetChildWString("name");
    const std::string key = WideToNarrow(country->GetChildWString("alias"), 0);
    ListItemInfo info(name, key);
    info.image = flag_sprite_;
    info.source_rect = FlagCellFor(key);
    // Rows take the inset as it is now, so "region_padding" has to be applied before "world_data"
    // to reach them.
    info.padding_rect = region_inset_;
    if (l->RowCount() == 0) {
      text_ = name;
      SetEditText(text_);
      Invalidate();
    }
    ZuListWorldItem* row = l->AddWorldRow(info);
    // Remembered so that SetPos can choose the first country once the box is laid out.
    if (row && !first_world_row_) first_world_row_ = row->GetWeakPtr();
  }
  world_mode_ = true;
}

void ZuUnEidtComboBox::AddTimeZones() {
  for (const std::u16string& record : LoadTimeZoneRecords()) AddItem(record);
}

// Rebuilds the city box for a country given by its upper-case key. The old cities go first, so a
// country without cities, or an empty key, leaves the box empty and hidden.
void ZuUnEidtComboBox::FillCities(const std::string& upper_key) {
  ZuUnEidtComboBox* box = city_box();
  if (!box) return;
  box->ClearItems();
  WorldData* world = GetWorldData();
  ZuGuiArgs* cities = world && !upper_key.empty() ? world->GetCities(upper_key) : nullptr;
  if (!cities || !cities->HasItems()) {
    box->SetVisible(false);
    return;
  }
  box->SetVisible(true);
  for (int i = 0; i < cities->ItemCount(); ++i) {
    ZuGuiArgs* city = cities->ItemAt(i);
    const std::u16string name = city ? city->GetChildWString("city") : std::u16string();
    if (!name.empty()) box->AddItem(name);
  }
}

// ---- Choosing ----

void ZuUnEidtComboBox::FireSelect(ZuGuiArgs* bag) {
  const std::string narrow = WideToNarrow(text_, 0);
  bag->SetString(WideToNarrow(element_id, 0));
  bag->SetChildString("Text", narrow);
  bag->SetChildString("Value", narrow);
  bag->SetChildString("EventName", "ComboSelect");
  selection_event_.Fire(this, bag);
}

// Applies a choice, announces it and rolls it back on refusal. Everything a refusal must restore
// is saved before the first change, and state changes before the callbacks so that they see the
// new choice.
void ZuUnEidtComboBox::OnItemChosen(ZuWidget* row) {
  if (!row) return;
  // The observer and the event handlers may destroy this box. The weak pointer is tested after
  // each of them, before any member is touched again.
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  // The same country again: the list closes, nothing else happens.
  if (city_box() && world_mode_ && row == selected_world_row_.get()) {
    open_state_ = 0;
    Invalidate();
    return;
  }
  const std::u16string old_text = text_;
  const base::WeakPtr<ZuWidget> old_row = selected_world_row_;
  const ZuRect old_flag = flag_cell_;
  const bool had_city_box = city_box() != nullptr;
  const bool old_city_visible = had_city_box && city_box()->IsVisible();
  std::string old_key;
  // The key is copied now because the row is held only weakly and may be gone by the time a
  // refusal needs it to refill the city list.
  if (auto* old_world = dynamic_cast<ZuListWorldItem*>(old_row.get())) old_key = old_world->GetInfo().key;

  if (auto* text_row = dynamic_cast<BaseListItem*>(row)) text_ = text_row->GetText();
  bool country_changed = false;
  if (had_city_box) {
    selected_world_row_ = row->GetWeakPtr();
    if (auto* world_row = dynamic_cast<ZuListWorldItem*>(row)) {
      const std::string key = world_row->GetInfo().key;
      flag_cell_ = FlagCellFor(key);
      FillCities(ToUpper(key));
      country_changed = true;
    } else if (ZuUnEidtComboBox* box = city_box()) {
      box->ClearItems();
    }
  }
  open_state_ = 0;
  Invalidate();
  // The observer is told first and has no say in the outcome; only an event handler can refuse the
  // choice.
  if (observer_) observer_->OnComboSelect(this, row);
  if (!self) return;
  ZuGuiArgs bag;
  FireSelect(&bag);
  if (!self) return;
  // Only the exact answer "false" refuses; any other value accepts the choice.
  if (bag.GetChildString("succeed") == "false") {
    // Refused: the text, the country, its flag and the city list stay as they were.
    text_ = old_text;
    SetEditText(old_text);
    if (had_city_box) {
      selected_world_row_ = old_row;
      flag_cell_ = old_flag;
      if (country_changed || !old_key.empty()) {
        if (!old_key.empty()) {
          FillCities(ToUpper(old_key));
        } else if (ZuUnEidtComboBox* box = city_box()) {
          box->ClearItems();
          box->SetVisible(old_city_visible);
        }
      }
    }
    Invalidate();
    return;
  }
  // The edit box gets the new text only after acceptance. Until then it keeps its old content, so
  // a handler that runs "Get" reads that as "Value" and the new choice as "ValueW".
  SetEditText(text_);
}

// Resets only the face's state; closing the list itself is the job of CloseList.
void ZuUnEidtComboBox::OnListClosed() {
  open_state_ = 0;
  hover_state_ = 0;
  Invalidate();
}

// ---- Attributes, commands, events ----

void ZuUnEidtComboBox::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  const std::string v = value;
  if (std::strcmp(name, "value") == 0) {
    ApplyValueList(v);
  } else if (std::strcmp(name, "can_edit") == 0) {
    if (v == "true") CreateEditBox();
  } else if (std::strcmp(name, "default_value") == 0) {
    SetText(NarrowToWide(v, 0));
  } else if (std::strcmp(name, "item_class") == 0 || std::strcmp(name, "drop_class") == 0) {
    const std::u16string w = NarrowToWide(v, 0);
    SetClassName(w);
    // The class is looked up for the list only while the box has no class_style of its own. The
    // same branch serves both names, which differ only in whether the rows or the list as a whole
    // get the style.
    if (!w.empty() && !class_style) {
      StyleStateSet* style = GetStyleSheet()->FindClass(w);
      if (std::strcmp(name, "item_class") == 0)
        list()->SetItemClass(style);
      else
        list()->SetClassStyle(style);
    }
  } else if (std::strcmp(name, "font") == 0) {
    // For "font", "world_data", "time_zone" and "link" the presence of the attribute is what
    // counts; the value is not read.
    AddFontFamilies();
  } else if (std::strcmp(name, "world_data") == 0) {
    AddWorldData();
  } else if (std::strcmp(name, "time_zone") == 0) {
    AddTimeZones();
  } else if (std::strcmp(name, "font_standard") == 0) {
    // Extends the list 110 pixels to the left and keeps the right edge in line: for a box 150 wide
    // it starts at -110 with width 260 and ends at 150. The box's size is read now, so it must
    // already be set.
    list()->SetPos(ZuRect().SetXYWH(-110, GetHeight(), GetWidth() + 110, 20));
  } else if (std::strcmp(name, "font_size") == 0) {
    font_size_ = StrToInt32(value);
  } else if (std::strcmp(name, "row_height") == 0) {
    list()->SetRowHeight(StrToInt32(value));
  } else if (std::strcmp(name, "item_count") == 0) {
    list()->SetItemCount(StrToInt32(value));
  } else if (std::strcmp(name, "min_count") == 0) {
    list()->SetMinCount(StrToInt32(value));
  } else if (std::strcmp(name, "link") == 0) {
    link_ = true;
  } else if (std::strcmp(name, "normal_color") == 0) {
    normal_color_ = ParseColorValue(v);
  } else if (std::strcmp(name, "hover_color") == 0) {
    hover_color_ = ParseColorValue(v);
  } else if (std::strcmp(name, "drop_padding") == 0) {
    list_offset_ = ParseRectFormA(v);
  } else if (std::strcmp(name, "region_padding") == 0) {
    region_inset_ = ParseRectFormA(v);
  } else if (std::strcmp(name, "auto") == 0) {
    if (v == "true") {
      auto_width_ = true;
      // A text that is already there is fitted at once; one that arrives later is fitted by
      // SetText.
      if (!text_.empty()) {
        WidgetPainter painter(this);
        int w = 0;
        painter.MeasureTextWidth(text_, &w, std::u16string(), font_size_, false);
        SetWidth(w + 10);
      }
    } else if (v == "false") {
      auto_width_ = false;
    }
  }
}

void ZuUnEidtComboBox::BindEvent(std::u16string name, ZuGuiEventHandler* handler) {
  if (!handler) return;
  // ComboSelect is the one event fired here, so "AllEvent" subscribes to the same list of
  // handlers.
  if (name == u"ComboSelect" || name == u"AllEvent") selection_event_.AddHandler(handler);
}

void ZuUnEidtComboBox::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (!args) return;
  if (name == u"AddItem" || name == u"Set") {
    // Given a list of items, "Set" works just like "AddItem": it appends rows and removes none.
    // Items with an empty value are skipped.
    if (args->HasItems()) {
      for (int i = 0; i < args->ItemCount(); ++i) {
        ZuGuiArgs* item = args->ItemAt(i);
        const std::string v = item ? item->GetChildString("Value") : std::string();
        if (!v.empty()) AddItem(NarrowToWide(v, 0));
      }
      return;
    }
    if (name == u"AddItem") {
      const std::string v = args->GetChildString("Value");
      if (!v.empty()) AddItem(NarrowToWide(v, 0));
      return;
    }
    // The narrow value is preferred and the wide one is the fallback. If both are empty the text
    // stays; clearing it takes "SetEmpty".
    const std::string narrow = args->GetChildString("Value");
    if (!narrow.empty()) {
      SetText(NarrowToWide(narrow, 0));
    } else {
      const std::u16string wide = args->GetChildWString("Value");
      if (!wide.empty()) SetText(wide);
    }
  } else if (name == u"Get") {
    // With an edit box, one "Value" holds its narrow and its wide text.
    if (edit_) {
      const std::u16string typed = GetEditText();
      args->SetChildStrings("Value", WideToNarrow(typed, 0), typed);
    } else {
      args->SetChildString("Value", WideToNarrow(text_, 0));
    }
    // This is the last text set or chosen, which can differ from what the user has typed into the
    // edit box.
    args->SetChildWString("ValueW", text_);
    if (world_mode_) {
      std::string key;
      // A chosen row outranks the code stored by "SetCountryCode", which counts only while no row
      // is remembered. At most two characters are reported, so a key "usa" would give "US".
      if (auto* row = dynamic_cast<ZuListWorldItem*>(selected_world_row_.get()))
        key = row->GetInfo().key;
      else
        key = country_code_;
      if (!key.empty()) args->SetChildString("countrycode", ToUpper(key.substr(0, 2)));
    }
  } else if (name == u"SetEmpty") {
    // No choice: no text, and in world-data mode no country (so no cities either).
    SetText(std::u16string());
    if (world_mode_) {
      selected_world_row_.reset();
      country_code_.clear();
      flag_cell_ = ZuRect();
      if (ZuUnEidtComboBox* box = city_box()) {
        box->ClearItems();
        box->SetText(std::u16string());
        box->SetVisible(false);
      }
    }
    Invalidate();
  } else if (name == u"SetCountryCode") {
    // Country names and flags are looked up by the lower-case code, cities by the upper-case one.
    const std::string code = ToLower(args->GetChildString("Value"));
    WorldData* world = GetWorldData();
    if (!world) return;
    const std::u16string country = world->GetCountryName(code);
    if (!country.empty()) {
      SetText(country);
      country_code_ = code;
      // Forgetting the row makes "Get" use the new code. It also lets the user pick the previously
      // chosen country again without OnItemChosen taking it for a repeated choice.
      selected_world_row_.reset();
    }
    flag_cell_ = FlagCellFor(code);
    if (city_box()) FillCities(ToUpper(code));
    Invalidate();
  }
}

// ---- Geometry ----

void ZuUnEidtComboBox::SetBoundsRect(const ZuRect& rect) {
  ZuWidget::SetBoundsRect(rect);
  const int H = rect.Height();
  if (H == 25)
    button_rect_ = ZuRect().SetXYWH(rect.right - 24, rect.top + 2, 19, 22);
  else if (H == 22)
    button_rect_ = ZuRect().SetXYWH(rect.right - 24, rect.top, 19, 22);
  else if (H == 20)
    button_rect_ = ZuRect().SetXYWH(rect.right - 20, rect.top - 1, 19, 22);
}

void ZuUnEidtComboBox::PlaceDropButton(const ZuRect& rect) {
  ZuWidget::SetBoundsRect(rect);
  button_rect_ = ZuRect().SetXYWH(rect.right - 24, rect.top + 2, 19, 22);
}

// Besides placing the edit box, this completes the world-data setup, because the city box may not
// exist yet when the attributes are applied. Each layout searches again until "ComboCity" is
// found.
void ZuUnEidtComboBox::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  // Leaves a 2-pixel border and room for the drop button on the right: a box of 120 by 25 gets an
  // edit area of 94 by 21.
  if (ZuWidget* e = edit_.get()) e->SetPos(ZuRect().SetXYWH(2, 2, GetWidth() - 26, GetHeight() - 4));
  if (!world_mode_ || city_box()) return;
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  if (parent) {
    if (auto* box = dynamic_cast<ZuUnEidtComboBox*>(parent->FindElement(u"ComboCity"))) {
      // The search starts at the parent and can return this very box, which must not become its
      // own city box.
      if (box != this) {
        city_box_ = box->GetWeakPtr();
        // Makes the first country be chosen again, now that there is a city box to fill with its
        // cities.
        first_chosen_ = false;
      }
    }
  }
  if (!first_chosen_ && first_world_row_) {
    // Set before the call, so that a layout triggered by the choice does not choose again.
    // OnItemChosen notifies the observer and handlers just as for a user's choice, and they may
    // destroy this box, so nothing may follow it.
    first_chosen_ = true;
    OnItemChosen(first_world_row_.get());
  }
}

// ---- Mouse ----

void ZuUnEidtComboBox::OpenList() {
  open_state_ = 1;
  list()->Open();
  Invalidate();
}

void ZuUnEidtComboBox::CloseList() {
  // OnLButtonDown gets here only for presses inside the box, so the face is drawn as hovered.
  hover_state_ = 1;
  open_state_ = 0;
  if (list_) list_->Close();
  Invalidate();
}

// Without an edit box, a press anywhere on the face toggles the list. With one, only the drop
// button opens it, so that a press on the text can go to editing, while any press inside closes an
// open list.
int ZuUnEidtComboBox::OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  const bool inside = HitTest(p.x, p.y);
  if (edit_) {
    if (!inside) {
      hover_state_ = 0;
      open_state_ = 0;
      KillEditFocus();
      return 0;
    }
    if (open_state_ != 0)
      CloseList();
    else if (ClientRectToFrame(button_rect_).Contains(p))
      OpenList();
    return 0;
  }
  if (!inside) return 0;
  if (open_state_ == 0)
    OpenList();
  else
    CloseList();
  return 0;
}

// Acts only when the pointer crosses the edge of the box, which avoids a repaint for every move.
int ZuUnEidtComboBox::OnMouseMove(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (HitTest(p.x, p.y)) {
    if (hover_state_ != 1) {
      hover_state_ = 1;
      SetHovered();
      Invalidate();
    }
  } else if (hover_state_ != 0) {
    hover_state_ = 0;
    ClearHovered();
    Invalidate();
  }
  return 0;
}

// ---- Face ----

void ZuUnEidtComboBox::Render(HDC hdc) {
  WidgetPainter painter(this);
  const ZuRect b = GetBounds();
  // In link mode only the text is drawn, with its own colours and alignment; frame, button and
  // flag are left out.
  if (link_) {
    if (!text_.empty())
      painter.DrawText(hdc, text_, kControlFace, b, hover_state_ ? hover_color_ : normal_color_, link_align_,
                       link_line_align_, false, 9, false, false, false, 3);
    return;
  }
  const bool enabled = IsEnabled();
  const int alpha = enabled ? 255 : 80;
  if (frame_image_) {
    const int W = frame_image_->width, H = frame_image_->height;
    // The frame image holds the normal look in its left half and the highlighted one in its right.
    // Each half is drawn as two fixed 7-pixel ends and a stretched middle: at width 40 the
    // highlighted pieces start at 20, 27 and 33.
    const int h0 = enabled && (hover_state_ || open_state_) ? W / 2 : 0;
    painter.DrawBitmap(hdc, frame_image_, ZuRect().SetXYWH(b.left, b.top, 7, b.Height()),
                       ZuRect().SetXYWH(h0, 0, 7, H), alpha);
    painter.DrawBitmap(hdc, frame_image_, ZuRect().SetXYWH(b.left + 7, b.top, b.Width() - 14, b.Height()),
                       ZuRect().SetXYWH(h0 + 7, 0, W / 2 - 14, H), alpha);
    painter.DrawBitmap(hdc, frame_image_, ZuRect().SetXYWH(b.right - 7, b.top, 7, b.Height()),
                       ZuRect().SetXYWH(h0 + W / 2 - 7, 0, 7, H), alpha);
  }
  if (button_image_ && (enabled || open_state_ == 0)) {
    const int cw = button_image_->width / 3;
    // The button image has three equal columns; the third is shown while the list is open, the
    // first otherwise.
    const int column = enabled && open_state_ ? 2 : 0;
    painter.DrawBitmap(hdc, button_image_, button_rect_, ZuRect().SetXYWH(cw * column, 0, cw, button_image_->height),
                       alpha);
  }
  // With an edit box, the edit box shows the text, and drawing it here too would double it.
  if (text_.empty() || edit_) return;
  ZuRect r = ZuRect().SetXYWH(b.left + 4, b.top, b.Width() - 16, b.Height());
  // Skips both the empty cell left by "SetEmpty" and the (-1, -1) cell of a country without a
  // flag.
  if (enabled && world_mode_ && flag_sprite_ && !flag_cell_.IsEmpty() && flag_cell_.left >= 0 && flag_cell_.top >= 0) {
    const int a = region_inset_.left, c = region_inset_.Width();
    painter.DrawBitmap(hdc, flag_sprite_,
                       ZuRect().SetXYWH(b.left + a, b.top + (b.Height() - flag_cell_.Height()) / 2,
                                        flag_cell_.Width(), flag_cell_.Height()),
                       flag_cell_, 255);
    // Moves the text past the flag: an inset with left 4 and width 6 and a 20-pixel flag add 30,
    // so the text starts at b.left + 34.
    r.left += a + c + flag_cell_.Width();
  }
  painter.DrawText(hdc, text_, kControlFace, r, enabled ? 0xFE301C00 : 0x50301C00, 0, 1, true, font_size_, false,
                   false, false, 3);
}

namespace {
ZuWidget* NewComboBox(ZuWidget* parent) { return new ZuUnEidtComboBox(parent); }
// The constant exists for its initializer, which registers the "ComboBox" tag during static
// initialization so that the factory can create the box by name. Its value is never read, hence
// the attribute.
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("ComboBox", &NewComboBox);
}  // namespace
