// The reader option bar, the view settings it applies, and the option popups: the main option
// page, text colour and shadow, page options and selection colours.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "gui/public/zu_gui_init.h"
#include "reader_settings.h"
#include "reader_window.h"
#include "base/file_name_conversions.h"
#include "win/file_name_display.h"
#include "win/kernel_file_util.h"
#include "win/user_display.h"
#include "win/termination.h"

namespace {

// Frames and elements the handlers address.
constexpr const WCHAR* kContentView = u"contentView";
constexpr const WCHAR* kReader = u"DefaultContet";
constexpr const WCHAR* kMainOption = u"tavo-main-option";
constexpr const WCHAR* kTextColorOption = u"text-color-option";
constexpr const WCHAR* kPageOption = u"page-option";
constexpr const WCHAR* kTextOption = u"text-option";

// The picture dialog of the option bar and of the page options (texts in the ANSI code page).
constexpr const char kImageFilter1[] = "图像文件 (*.jpg;*.jpeg;*.png;*.bmp)";
constexpr const char kImageFilter2[] = "*.jpg;*.jpg;*.jpeg;*.png;*.bmp";
constexpr const char kImageExt[] = "*.jpg";
constexpr const char kImageTitle[] = "打开文件";

const char* Flag(bool on) { return on ? "true" : "false"; }
const char16_t* FlagW(bool on) { return on ? u"true" : u"false"; }

// A text the reader widget may read narrow or wide: both forms are set.
void SetText(ZuGuiArgs* args, const char* key, const std::u16string& value) {
  args->SetChildStrings(key, WideToNarrow(value, 0), value);
}

std::string ColorText(int r, int g, int b) {
  return "255," + IntToString(r) + "," + IntToString(g) + "," + IntToString(b);
}

// Asks for a picture with the system's open dialog; empty when cancelled.
std::u16string PickPicture(ReaderWindow* w) {
  ZuGuiArgs args;
  args.SetChildString("filter1", kImageFilter1);
  args.SetChildString("filter2", kImageFilter2);
  args.SetChildString("ext", kImageExt);
  args.SetChildString("title", kImageTitle);
  const std::u16string& folder = ReaderSettings::Instance()->last_image_folder;
  if (!folder.empty()) args.SetChildWString("path", folder);
  w->Exec(nullptr, u"root", u"OpenFile", &args);
  return args.GetChildWString("resultw");
}

// Closes the popup layer attached to an element (the root's when frame is null).
void ClosePopup(ReaderWindow* w, const WCHAR* frame, const WCHAR* element) {
  ZuGuiArgs args;
  args.SetChildString("command", "anime_destory");
  w->Exec(frame, element, u"popup_layer", &args);
}

std::u16string StripPercent(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '%') out.push_back(c);
  return NarrowToWide(out, 0);
}

}  // namespace

// ---- Option bar ---------------------------------------------------------------------------------

void ReaderWindow::OnReaderOptionBarEvent(ZuObject*, ZuGuiArgs* args) {
  if (!args) return;
  const std::string id = args->GetString();
  const std::string event = args->GetChildString("EventName");
  ReaderSettings* s = ReaderSettings::Instance();

  if (id == "btnSelectBkgImage") {
    const std::u16string picture = PickPicture(this);
    if (picture.empty()) return;
    ZuGuiArgs image;
    SetText(&image, "image_path", picture);
    Exec(kContentView, u"ReaderViewScroll", u"SetImage", &image);
    return;
  }
  if (id == "btnHidePageOption") {
    HidePageOptionPanel();
    return;
  }
  if (id == "btnShowPageOption") {
    ShowPageOptionPanel();
    return;
  }
  if (event == "ComboSelect") {
    const std::string value = args->GetChildString("Value");
    if (id == "ComboFont") {
      s->font_name = NarrowToWide(value, 0);
      ApplyFontSettings();
      WriteIniString(u"VIEW", u"FONT", s->font_name);
    } else if (id == "ComboFontSize") {
      s->font_size = StringToInt(value);
      ApplyFontSettings();
      WriteIniInt(u"VIEW", u"FONTSIZE", s->font_size);
    } else if (id == "ComboZoomPage") {
      // The view takes the zoom; the remembered one changes only in the file (read at the next start).
      const std::u16string zoom = StripPercent(value);
      ZuGuiArgs set;
      SetText(&set, "Value", zoom);
      Exec(kContentView, kReader, u"SetZomm", &set);
      WriteIniInt(u"VIEW", u"ZOOM", StringToInt(WideToNarrow(zoom, 0)));
    }
    return;
  }
  if (event == "CheckBoxChanged") {
    const bool on = args->GetChildString("Value") == "true";
    if (id == "checkBOLD") {
      s->bold = on;
      ApplyFontSettings();
      WriteIniInt(u"VIEW", u"BOLD", on ? 1 : 0);
    } else if (id == "checkUNDERLINE") {
      s->underline = on;
      ApplyFontSettings();
      WriteIniInt(u"VIEW", u"UNDERLINE", on ? 1 : 0);
    } else if (id == "checkIMAGE") {
      WriteIniInt(u"VIEW", u"VIEWIMAGE", on ? 1 : 0);
    } else if (id == "checkTEXTSHADOW") {
      // The reading view follows these boxes itself.
      WriteIniInt(u"VIEW", u"TEXTSHADOW", on ? 1 : 0);
    } else if (id == "checkHDRAG") {
      WriteIniInt(u"VIEW", u"HDRAG", on ? 1 : 0);
    } else if (id == "checkPAGEVIEW") {
      WriteIniString(u"PAGE", u"SHOWPAGE", FlagW(on));
    }
  }
}

void ReaderWindow::ApplyFontSettings() {
  const ReaderSettings* s = ReaderSettings::Instance();
  ZuGuiArgs args;
  SetText(&args, "font_name", s->font_name);
  args.SetChildString("font_size", IntToString(s->font_size));
  args.SetChildString("bold", Flag(s->bold));
  args.SetChildString("under_line", Flag(s->underline));
  Exec(kContentView, kReader, u"SetFont", &args);
}

std::u16string ReaderWindow::FontBoxText() const {
  const ReaderSettings* s = ReaderSettings::Instance();
  if (!s->font_name.empty()) return s->font_name;
  // No face chosen: the view draws in the face the system gives a font without a name, made as
  // the view makes its font. The box names that face (rather than the first one it lists).
  LOGFONTW lf{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  lf.lfFaceName[0] = 0;
  lf.lfCharSet = 1;
  lf.lfHeight = -MulDiv(s->font_size > 0 ? s->font_size : 12, 96, 72);
  if (s->bold) lf.lfWeight += 700;
  HFONT font = CreateFontIndirectW(&lf);
  HDC dc = CreateCompatibleDC(nullptr);
  std::u16string family;
  if (font && dc) {
    HGDIOBJ old = SelectObject(dc, font);
    const UINT size = GetOutlineTextMetricsW(dc, 0, nullptr);
    if (size > sizeof(OUTLINETEXTMETRICW)) {
      std::vector<uint8_t> buffer(size);
      auto* metrics = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
      if (GetOutlineTextMetricsW(dc, size, metrics) == size) {
        // The family name is a string inside the record's buffer, at the offset it gives.
        const size_t at = reinterpret_cast<uintptr_t>(metrics->otmpFamilyName);
        for (size_t i = at; at >= sizeof *metrics && i + 1 < size; i += sizeof(char16_t)) {
          char16_t c = 0;
          std::memcpy(&c, buffer.data() + i, sizeof c);
          if (!c) break;
          family.push_back(c);
        }
      }
    }
    SelectObject(dc, old);
  }
  if (dc) DeleteDC(dc);
  if (font) DeleteObject(font);
  return family;
}

void ReaderWindow::ApplyTextArgSettings() {
  const ReaderSettings* s = ReaderSettings::Instance();
  ZuGuiArgs args;
  SetColorArgs(&args, s->selection_color, "Sel");
  SetColorArgs(&args, s->selected_text_color, "SelText");
  SetColorArgs(&args, s->cursor_color, "Cursor");
  SetText(&args, "TRANS", s->selected_text_trans);
  Exec(kContentView, kReader, u"SetTextArg", &args);
}

void ReaderWindow::ApplyPageSettings() {
  const ReaderSettings* s = ReaderSettings::Instance();
  // What the pages take with either background: the picture, the page and shadow switches.
  auto view_args = [s](ZuGuiArgs* a) {
    SetText(a, "image_path", s->page_image_path);
    SetText(a, "save_string", s->page_image_adjust);
    a->SetChildString("show_page", Flag(s->show_page));
    a->SetChildString("TRANS", IntToString(s->page_trans));
    a->SetChildString("show_textshadow", Flag(s->text_shadow));
    a->SetChildString("horizon_drag", Flag(s->horizontal_drag));
    SetText(a, "textshadow_color", s->shadow_color);
    SetText(a, "textshadow_trans", s->shadow_trans);
    SetText(a, "textshadow_radius", s->shadow_radius);
  };
  auto set_page_color = [this, s, &view_args](int red, int green, int blue) {
    ZuGuiArgs a;
    view_args(&a);
    a.SetChildString("R", IntToString(red));
    a.SetChildString("G", IntToString(green));
    a.SetChildString("B", IntToString(blue));
    a.SetChildString("Lvalue", IntToString(s->margin_left));
    a.SetChildString("Rvalue", IntToString(s->margin_right));
    a.SetChildString("Uvalue", IntToString(s->margin_top));
    a.SetChildString("Bvalue", IntToString(s->margin_bottom));
    Exec(kContentView, kReader, u"SetPageColor", &a);
  };
  if (s->page_color_on) {
    set_page_color(s->page_red, s->page_green, s->page_blue);
    return;
  }
  // The pages show the default page colour until their picture has been decoded (off the UI
  // thread: a large picture takes seconds), and keep it when the file holds no picture.
  set_page_color(kDefaultPageRed, kDefaultPageGreen, kDefaultPageBlue);
  ZuGuiArgs args;
  view_args(&args);
  // Here "R" and "B" are the right and bottom margins.
  args.SetChildString("L", IntToString(s->margin_left));
  args.SetChildString("R", IntToString(s->margin_right));
  args.SetChildString("U", IntToString(s->margin_top));
  args.SetChildString("B", IntToString(s->margin_bottom));
  Exec(kContentView, kReader, u"SetPageImage", &args);
  if (args.GetChildString("Error").empty()) return;
  // The picture named there is none, or too large to be read as one: the pages keep the default
  // page colour for this run instead of no background at all. module.ini is left as it is.
  LOG(WARNING) << "The page picture " << WideToNarrow(velm::FileNameForDisplay(s->page_image_path))
               << " could not be read as a picture (not one, or too large); the default page colour is used";
}

// ---- Selection colours ----------------------------------------------------------------------------

void ReaderWindow::FillTextOptionPage() {
  const ReaderSettings* s = ReaderSettings::Instance();
  ZuGuiArgs sel;
  SetColorArgs(&sel, s->selection_color);
  Exec(kTextOption, u"ColorSel", u"SetBkColor", &sel);
  ZuGuiArgs text;
  SetColorArgs(&text, s->selected_text_color);
  Exec(kTextOption, u"ColorSelText", u"SetBkColor", &text);
  SetWidgetValue(window, kTextOption, u"SliderTransSelectText", WideToNarrow(s->selected_text_trans, 0));
}

void ReaderWindow::SaveTextOptionPage() {
  ReaderSettings* s = ReaderSettings::Instance();
  ZuGuiArgs sel;
  Exec(kTextOption, u"ColorSel", u"GetColor", &sel);
  ZuGuiArgs text;
  Exec(kTextOption, u"ColorSelText", u"GetColor", &text);
  ZuGuiArgs args;
  for (const char* c : {"R", "G", "B"}) {
    const std::string key = std::string(c) + "Value";
    args.SetChildString("Sel" + key, sel.GetChildString(key));
    args.SetChildString("SelText" + key, text.GetChildString(key));
  }
  SetColorArgs(&args, s->cursor_color, "Cursor");
  const std::string trans = GetWidgetValue(kTextOption, u"SliderTransSelectText", window);
  const ColorChannels band = ReadColorArgs(sel), fore = ReadColorArgs(text);
  SaveTextColors(band.r, band.g, band.b, fore.r, fore.g, fore.b, trans);
  // The popup opens next time with the strength now in use.
  s->selected_text_trans = NarrowToWide(trans, 0);
  SetText(&args, "TRANS", NarrowToWide(trans, 0));
  Exec(kContentView, kReader, u"SetTextArg", &args);
}

void ReaderWindow::OnTextOptionEvent(ZuObject*, ZuGuiArgs* args) {
  if (!args) return;
  const std::string id = args->GetString();
  if (id == "ReviseColorSelect" || id == "ReviseColorText") {
    const bool select = id == "ReviseColorSelect";
    ZuGuiArgs color;
    Exec(select ? u"color-revise-select" : u"color-revise-text", u"ColorDisplay", u"GetColor", &color);
    Exec(kTextOption, select ? u"ColorSel" : u"ColorSelText", u"SetBkColor", &color);
    ClosePopup(this, nullptr, kTextOption);
  } else if (id == "btnDefaultColor") {
    ZuGuiArgs sel;
    SetColorArgs(&sel, PackColor(255, 12, 134, 241));
    Exec(kTextOption, u"ColorSel", u"SetBkColor", &sel);
    ZuGuiArgs text;
    SetColorArgs(&text, PackColor(255, 255, 255, 255));
    Exec(kTextOption, u"ColorSelText", u"SetBkColor", &text);
  } else if (id == "btnApplyColorTextOption") {
    SaveTextOptionPage();
    ClosePopup(this, nullptr, u"root");
  }
}

// ---- Main option page -------------------------------------------------------------------------------

void ReaderWindow::FillMainOptionPage() {
  const std::u16string close_query = ReadIniString(u"USER", u"CLOSEQUERY");
  const std::u16string auto_login = ReadIniString(u"USER", u"AUTOLOGIN");
  const std::u16string view_big = ReadIniString(u"USER", u"VIEWBIG");
  const std::u16string join = ReadIniString(u"DAZEVOZO", u"JOIN");
  SetWidgetValue(window, kMainOption, u"checkAUTOLOGIN", WideToNarrow(auto_login, 0));
  SetWidgetValue(window, kMainOption, u"checkVIEWBIG", WideToNarrow(view_big, 0));
  SetWidgetValue(window, kMainOption, u"ClientUE", join == u"true" ? "ClientUEYES" : "ClientUENO");
  SetWidgetValue(window, kMainOption, u"checkCLOSEQUERY", WideToNarrow(close_query, 0));
}

void ReaderWindow::OnMainOptionEvent(ZuObject*, ZuGuiArgs* args) {
  if (!args) return;
  const std::string id = args->GetString();
  if (id == "checkAUTOLOGIN" || id == "ClientUE" || id == "checkCLOSEQUERY" || id == "checkVIEWBIG") {
    ZuGuiArgs enable;
    enable.SetChildString("Value", "true");
    Exec(kMainOption, u"btnSaveMainOption", u"Enable", &enable);
    return;
  }
  if (id != "btnSaveMainOption") return;
  const std::string auto_login = GetWidgetValue(kMainOption, u"checkAUTOLOGIN", window);
  const std::string join = GetWidgetValue(kMainOption, u"ClientUE", window);
  const std::string close_query = GetWidgetValue(kMainOption, u"checkCLOSEQUERY", window);
  const std::string view_big = GetWidgetValue(kMainOption, u"checkVIEWBIG", window);
  WriteIniString(u"USER", u"AUTOLOGIN", FlagW(auto_login == "true"));
  WriteIniString(u"DAZEVOZO", u"JOIN", FlagW(join == "ClientUEYES"));
  WriteIniString(u"USER", u"CLOSEQUERY", FlagW(close_query == "true"));
  big_user_card = view_big == "true";
  WriteIniString(u"USER", u"VIEWBIG", FlagW(big_user_card));
  if (signed_in) {
    SetWidgetValue(window, u"btnTavoUser", u"checkBIGAVATAR", Flag(big_user_card));
    if (big_user_card)
      ShowBigUserCard();
    else
      ShowSmallUserCard();
  }
  ClosePopup(this, nullptr, u"root");
}

// ---- Text colour and shadow -------------------------------------------------------------------------

void ReaderWindow::OnTextColorOptionEvent(ZuObject*, ZuGuiArgs* args) {
  if (!args) return;
  const std::string id = args->GetString();
  ReaderSettings* s = ReaderSettings::Instance();
  if (id == "SaveTextColor") {
    ZuGuiArgs color;
    Exec(kTextColorOption, u"ColorDisplay", u"GetColor", &color);
    const ColorChannels c = ReadColorArgs(color);
    const uint32_t word = PackColor(255, c.r, c.g, c.b);
    if (word != s->text_color) {
      s->text_color = word;
      WriteIniString(u"VIEW", u"TEXTCLR", NarrowToWide(ColorText(c.r, c.g, c.b), 0));
      Exec(kContentView, kReader, u"SetTextColor", &color);
    }
    ClosePopup(this, nullptr, u"root");
  } else if (id == "SaveShadowColor") {
    ZuGuiArgs shadow;
    Exec(kContentView, kReader, u"GetCurrentShadow", &shadow);
    const ColorChannels c = ReadColorArgs(shadow);
    const int a = StringToInt(shadow.GetChildString("AValue"));
    const int radius = StringToInt(shadow.GetChildString("ShadowRadius"));
    // Kept in memory too, so that the view settings and the file agree for the rest of the run.
    s->shadow_color = NarrowToWide(ColorText(c.r, c.g, c.b), 0);
    s->shadow_trans = NarrowToWide(IntToString(a), 0);
    s->shadow_radius = NarrowToWide(IntToString(radius), 0);
    WriteIniString(u"VIEW", u"TEXTSHADOWCLR", s->shadow_color);
    WriteIniString(u"VIEW", u"SHADOWTRANS", s->shadow_trans);
    WriteIniString(u"VIEW", u"SHADOWRADIUS", s->shadow_radius);
    // The shadow kept is shown from now on (the view turns it on and ticks its box).
    s->text_shadow = true;
    WriteIniInt(u"VIEW", u"TEXTSHADOW", 1);
    ClosePopup(this, nullptr, u"root");
  }
}

// ---- Page options -----------------------------------------------------------------------------------

void ReaderWindow::FillPageOptionPage() {
  // A fresh panel shows the stored picture: a pick found broken in an earlier one holds no more.
  picked_page_picture_broken = false;
  // From the file: the page options write it without changing the settings in memory.
  auto number = [](const char16_t* key) { return ReadIniString(u"PAGE", key); };
  const std::string left = WideToNarrow(number(u"L"), 0), right = WideToNarrow(number(u"R"), 0);
  const std::string top = WideToNarrow(number(u"U"), 0), bottom = WideToNarrow(number(u"B"), 0);
  const std::string trans = WideToNarrow(number(u"TRANS"), 0);
  struct Slider {
    const WCHAR* id;
    const std::string* value;
  } sliders[] = {{u"SliderL", &left},   {u"SliderR", &right},  {u"SliderU", &top},       {u"SliderB", &bottom},
                 {u"SliderTrans", &trans}, {u"SliderL2", &left}, {u"SliderU2", &top},     {u"SliderB2", &bottom},
                 {u"SliderTrans2", &trans}, {u"SliderL3", &left}, {u"SliderU3", &top},    {u"SliderB3", &bottom},
                 {u"SliderTrans3", &trans}};
  for (const Slider& sl : sliders)
    if (!sl.value->empty()) SetWidgetValue(window, kPageOption, sl.id, *sl.value);
  // The tab of the background in use: the colour, a built-in picture (its thumbnail chosen) or a
  // picture of one's own.
  if (ReadIniString(u"PAGE", u"COLOR") == u"true") {
    SetWidgetValue(window, kPageOption, u"page-option-tab", "2");
    return;
  }
  const std::u16string image = ReadIniPath(u"PAGE", u"IMAGEPATH");
  const std::u16string builtin = GetProgramDir() + u"pageres/page/";
  if (image.size() > builtin.size() + 4 && image.compare(0, builtin.size(), builtin) == 0 &&
      image.compare(image.size() - 4, 4, u".png") == 0) {
    const std::u16string name = image.substr(builtin.size(), image.size() - builtin.size() - 4);
    SetWidgetValue(window, kPageOption, u"InnerImageTab", WideToNarrow(name, 0));
  } else if (!ReadIniString(u"PAGE", u"NIPPLE").empty()) {
    SetWidgetValue(window, kPageOption, u"image-source-tab", "2");
  }
}

void ReaderWindow::ShowPickedPagePicture(const std::u16string& picture) {
  ZuGuiArgs shown;
  shown.SetChildStrings("Value", WideToNarrow(picture), picture);
  Exec(kPageOption, u"CustomImageDisplay", u"Set", &shown);
  ReaderSettings::Instance()->SaveReadFolder(picture, 1);
  // A file that is no picture, or one too large to be read as one: the panel keeps what it showed
  // (and 应用 what was picked before), and the tip line says why nothing changed.
  if (!shown.GetChildString("Error").empty()) {
    SetWidgetValue(window, kPageOption, u"page_option_tip", "3");
    return;
  }
  picked_page_picture = picture;
  picked_page_picture_broken = false;
  SetWidgetValue(window, kPageOption, u"page_option_tip", "1");
}

void ReaderWindow::FinishOwnPictureApply(ZuGuiArgs* answer, const OwnPictureApply& apply) {
  // Nothing answered (the panel went meanwhile: a second click on 应用) wrote no file either.
  if (!answer->GetChildString("Error").empty() || !answer->FindChild("SaveString")) {
    SetWidgetValue(window, kPageOption, u"page_option_tip", "2");
    return;
  }
  const std::u16string save_string = answer->GetChildWString("SaveString");
  if (apply.md5.empty()) return;
  ApplyPagePicture(apply.path, &save_string, apply.trans, apply.margins);
}

void ReaderWindow::OnOwnPictureSaved(ZuGuiArgs* args, bool popup_open) {
  const std::u16string path = args->GetChildWString("path");
  if (own_picture.path.empty() || path != own_picture.path) {
    // An apply no longer waited for (a built-in picture or a colour applied after it): its file
    // goes unless something names it.
    if (args->GetChildString("Error").empty()) RemoveReplacedPagePicture(path);
    return;
  }
  OwnPictureApply apply = own_picture;
  own_picture = OwnPictureApply();
  if (!args->GetChildString("Error").empty() || !args->FindChild("SaveString")) {
    if (popup_open) {
      SetWidgetValue(window, kPageOption, u"page_option_tip", "2");
    } else {
      // Nobody sees the pop-up's tip any more: the person is told beside the window, the earlier
      // picture staying on the pages and in the settings.
      const std::string code = args->GetChildString("ErrorCode");
      SayBesideTheWindow(PagePictureNotSavedText(apply.path, code.empty() ? 0 : static_cast<DWORD>(StringToInt(code))));
    }
    return;
  }
  const std::u16string save_string = args->GetChildWString("SaveString");
  if (apply.md5.empty()) return;
  ApplyPagePicture(apply.path, &save_string, apply.trans, apply.margins, popup_open);
}

void ReaderWindow::OnReaderViewEvent(ZuObject*, ZuGuiArgs* args) {
  if (args && args->GetChildString("EventName") == "Saved") OnOwnPictureSaved(args, false);
}

void ReaderWindow::ApplyPagePicture(const std::u16string& path, const std::u16string* save_string,
                                    const std::string& trans, const std::array<std::string, 4>& margins, bool close) {
  const auto& [left, right, top, bottom] = margins;
  const std::u16string before = ReadIniPath(u"PAGE", u"IMAGEPATH");
  SavePageImage(path, save_string ? *save_string : u"", StringToInt(left), StringToInt(right), StringToInt(top),
                StringToInt(bottom), StringToInt(trans));
  ZuGuiArgs set;
  SetText(&set, "image_path", path);
  set.SetChildString("TRANS", trans);
  set.SetChildString("L", left);
  set.SetChildString("R", right);
  set.SetChildString("U", top);
  set.SetChildString("B", bottom);
  // Stored with SHOWPAGE "true": the pages show it and the box is ticked.
  set.SetChildString("show_page", "true");
  if (save_string) {
    // A picture of one's own: the pages take it as its arrangement left it.
    set.SetChildString("restore_before", "true");
    SetText(&set, "save_string", *save_string);
  }
  Exec(kContentView, kReader, u"SetPageImage", &set);
  if (close) ClosePopup(this, nullptr, u"root");
  if (before != path) RemoveReplacedPagePicture(before);
}

std::u16string ReaderWindow::FreshPicturePath(const std::u16string& path) {
  // storeLink names the picture after the second: a second apply within it must not write over the
  // file the first one's settings name.
  const std::u16string tail = u"srcimage.png";
  if (path.size() <= tail.size() || path.compare(path.size() - tail.size(), tail.size(), tail) != 0) return path;
  const std::u16string stem = path.substr(0, path.size() - tail.size());
  std::u16string fresh = path;
  for (int n = 2; n < 1000 && PathFileExistsW(fresh.c_str()); ++n)
    fresh = stem + u"-" + NarrowToWide(IntToString(n), 0) + tail;
  return fresh;
}

std::u16string ReaderWindow::AppliedPictureFolder() {
  ZuGuiArgs paths;
  SendDataCommand("generate_image_path", &paths);
  const std::u16string path = paths.GetChildWString("path");
  const size_t slash = path.find_last_of(u'/');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

void ReaderWindow::RemoveUnfinishedPagePictures() {
  // A write cut off (the process killed during it) leaves its temporary file beside the pictures;
  // only those names go, once old enough and held by no writer (a second reader may be writing).
  std::string folder;
  if (!base::WideToFileName(AppliedPictureFolder(), &folder) || folder.empty()) return;
  std::thread([folder] { velm::RemoveStaleReplacementsIn(folder); }).detach();
}

void ReaderWindow::RemoveReplacedPagePicture(const std::u16string& before) {
  const size_t slash = before.find_last_of(u'/');
  if (slash == std::u16string::npos) return;
  const std::u16string folder = before.substr(0, slash + 1);
  if (!IsAppliedPagePicture(before, folder) || folder != AppliedPictureFolder()) return;
  replaced_pictures.push_back(before);
  // Once the settings naming the new picture are written: a moment, or longer while another
  // program holds the settings file, so not on the window's thread.
  std::thread([before, keep = own_picture.path] { RemovePagePictureNoLongerNamed(before, keep); }).detach();
}

void ReaderWindow::FinishOwnPictureWrite() {
  // Done well before the grace ends (the desktop's, when it asked the reader to end; else one from
  // now, as after the window manager's close), so that the settings naming the picture are written
  // after it and the process is gone within the grace.
  constexpr auto kAfterThePicture = std::chrono::milliseconds(2000);
  auto deadline = std::chrono::steady_clock::now() + win::display::kTerminationGrace - kAfterThePicture;
  if (const auto end = win::display::TerminationDeadline()) deadline = std::min(deadline, *end - kAfterThePicture);
  const OwnPictureApply apply = own_picture;
  own_picture = OwnPictureApply();
  const auto now = std::chrono::steady_clock::now();
  const auto within = deadline > now ? std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() : 0;
  // An apply whose picture is still being read from the file chosen is finished too: its
  // arrangement comes with the written picture.
  const bool can_finish = !apply.path.empty() && !apply.md5.empty();
  char16_t arrangement[256] = {};
  const bool written = ZuGuiFinishPageImageWrite(can_finish ? apply.path.c_str() : nullptr, static_cast<uint32_t>(within),
                                                 arrangement, static_cast<uint32_t>(std::size(arrangement))) != 0;
  const std::u16string save_string = arrangement[0] ? std::u16string(arrangement) : apply.save_string;
  if (written && !save_string.empty()) {
    const std::u16string before = ReadIniPath(u"PAGE", u"IMAGEPATH");
    const auto& [left, right, top, bottom] = apply.margins;
    SavePageImage(apply.path, save_string, StringToInt(left), StringToInt(right), StringToInt(top),
                  StringToInt(bottom), StringToInt(apply.trans));
    const size_t slash = apply.path.find_last_of(u'/');
    if (before != apply.path && IsAppliedPagePicture(before, apply.path.substr(0, slash + 1)))
      replaced_pictures.push_back(before);
  } else if (!apply.path.empty()) {
    std::fprintf(stderr, "TavoReader: 页面图片未能在退出前写完，页面仍用原来的图片\n");
    std::fflush(stderr);
    LOG(ERROR) << "The page picture applied last was not written before the program ended; the earlier one stays";
    // Said beside the window too, where the desktop can still show it (never waited for on the way out).
    velm::ShowMessageBoxDetached(PagePictureNotFinishedText(), u"TavoReader", MB_OK | MB_ICONWARNING);
  }
  for (const std::u16string& picture : replaced_pictures) RemovePagePictureNoLongerNamed(picture, std::u16string());
  replaced_pictures.clear();
}

void ReaderWindow::OnPageOptionEvent(ZuObject*, ZuGuiArgs* args) {
  if (!args) return;
  const std::string id = args->GetString();

  if (id == "btnSelImage1") {
    const std::u16string picture = PickPicture(this);
    if (picture.empty()) return;
    ShowPickedPagePicture(picture);
  } else if (id == "btnApplyImage1") {
    const std::string name = GetWidgetValue(kPageOption, u"InnerImageTab", window);
    const std::string trans = GetWidgetValue(kPageOption, u"SliderTrans", window);
    const std::string left = GetWidgetValue(kPageOption, u"SliderL", window);
    const std::string right = GetWidgetValue(kPageOption, u"SliderR", window);
    const std::string top = GetWidgetValue(kPageOption, u"SliderU", window);
    const std::string bottom = GetWidgetValue(kPageOption, u"SliderB", window);
    if (name.empty()) return;
    // The built-in images lie beside the program, wherever it is started from.
    const std::u16string path = GetProgramDir() + u"pageres/page/" + NarrowToWide(name, 0) + u".png";
    // It replaces a picture of one's own still being written.
    own_picture = OwnPictureApply();
    ApplyPagePicture(path, nullptr, trans, {left, right, top, bottom});
  } else if (id == "btnApplyImage2") {
    // Found broken before this click came, as it might have been after it: the same answer.
    if (picked_page_picture_broken) {
      SetWidgetValue(window, kPageOption, u"page_option_tip", "3");
      return;
    }
    ZuGuiArgs paths;
    paths.SetChildWString("filew", picked_page_picture);
    SendDataCommand("generate_image_path", &paths);
    // What the click asks for, read now: the pop-up may change (or go) while the picture is written.
    OwnPictureApply apply;
    apply.md5 = paths.GetChildWString("md5");
    apply.path = FreshPicturePath(paths.GetChildWString("path"));
    apply.trans = GetWidgetValue(kPageOption, u"SliderTrans2", window);
    const std::string left = GetWidgetValue(kPageOption, u"SliderL2", window);
    apply.margins = {left, left, GetWidgetValue(kPageOption, u"SliderU2", window),
                     GetWidgetValue(kPageOption, u"SliderB2", window)};
    ZuGuiArgs save;
    SetText(&save, "Value", apply.md5);
    SetText(&save, "path", apply.path);
    // The picture is written on the picture thread (a photo takes a moment to write): the window
    // answers meanwhile and the apply ends with the panel's "Saved" event (or the view's, when the
    // pop-up went first), or at the end. A later 应用 replaces this one.
    save.SetChildString("async", "true");
    own_picture = OwnPictureApply();
    Exec(kContentView, kReader, u"SaveiMage", &save);
    if (save.GetChildString("Saving") == "true") {
      apply.save_string = save.GetChildWString("SaveString");
      own_picture = apply;
      return;
    }
    FinishOwnPictureApply(&save, apply);
  } else if (id == "CustomImageDisplay" && args->GetChildString("EventName") == "Saved") {
    OnOwnPictureSaved(args, true);
  } else if (id == "CustomImageDisplay" && args->GetChildString("EventName") == "LoadFailed") {
    // The picture chosen turned out broken once read (cut short, or replaced since it was chosen):
    // the panel keeps what it showed, an apply waiting for it is not made, and the tip says why.
    if (args->GetChildWString("path") != picked_page_picture) return;
    picked_page_picture_broken = true;
    own_picture = OwnPictureApply();
    SetWidgetValue(window, kPageOption, u"page_option_tip", "3");
  } else if (id == "ReviseColor") {
    ZuGuiArgs color;
    Exec(u"image-color-revise", u"ColorDisplay", u"GetColor", &color);
    Exec(u"frameCostomImage", u"CustomImageDisplay", u"SetColor", &color);
    ClosePopup(this, u"root", kPageOption);
  } else if (id == "btnApplyColor") {
    ZuGuiArgs color;
    Exec(u"frameCostomColor", u"ColorDisplay", u"GetColor", &color);
    const std::string r = color.GetChildString("RValue");
    const std::string g = color.GetChildString("GValue");
    const std::string b = color.GetChildString("BValue");
    const std::string trans = GetWidgetValue(kPageOption, u"SliderTrans3", window);
    const std::string left = GetWidgetValue(kPageOption, u"SliderL3", window);
    const std::string top = GetWidgetValue(kPageOption, u"SliderU3", window);
    const std::string bottom = GetWidgetValue(kPageOption, u"SliderB3", window);
    const ColorChannels c = ReadColorArgs(color);
    const std::u16string text = NarrowToWide(ColorText(c.r, c.g, c.b), 0);
    // It replaces a picture of one's own still being written.
    own_picture = OwnPictureApply();
    SavePageColor(text, StringToInt(left), StringToInt(left), StringToInt(top), StringToInt(bottom),
                  StringToInt(trans));
    ZuGuiArgs set;
    set.SetChildString("R", r);
    set.SetChildString("G", g);
    set.SetChildString("B", b);
    set.SetChildString("TRANS", trans);
    set.SetChildString("Lvalue", left);
    set.SetChildString("Rvalue", left);
    set.SetChildString("Uvalue", top);
    set.SetChildString("Bvalue", bottom);
    set.SetChildString("show_page", "true");
    set.SetChildString("restore_before", "true");
    Exec(kContentView, kReader, u"SetPageColor", &set);
    ClosePopup(this, nullptr, u"root");
  }
}
