#include "reader_settings.h"

#include <sys/stat.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "gui/core/zu_string_util.h"
#include "win32.h"

namespace {

std::u16string& ProgramDirOverride() {
  static std::u16string* dir = new std::u16string();
  return *dir;
}

ReaderSettings*& InstanceSlot() {
  static ReaderSettings* settings = nullptr;
  return settings;
}

std::u16string IniPath() { return GetConfigFilePath(u"module.ini"); }

int ReadIniInt(const std::u16string& section, const std::u16string& key) {
  return static_cast<int>(GetPrivateProfileIntW(section.c_str(), key.c_str(), 0, IniPath().c_str()));
}

std::u16string ColorText(int red, int green, int blue) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "255,%d,%d,%d", red, green, blue);
  return NarrowToWide(buf);
}

}  // namespace

std::u16string GetProgramDir() {
  if (!ProgramDirOverride().empty()) return ProgramDirOverride();
  WCHAR buf[4096] = {};
  DWORD n = GetModuleFileNameW(nullptr, buf, 4096);
  std::u16string path(buf, n);
  size_t slash = path.find_last_of(u'/');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

std::u16string GetConfigFilePath(const std::u16string& file_name) {
  return GetProgramDir() + u"object_config/" + file_name;
}

std::u16string GetDefaultPageImagePath() { return GetProgramDir() + u"res/srcimage.png"; }

std::u16string ReadIniString(const std::u16string& section, const std::u16string& key,
                             const std::u16string& default_value) {
  WCHAR buf[256] = {};
  DWORD n = GetPrivateProfileStringW(section.c_str(), key.c_str(), default_value.c_str(), buf, 256,
                                     IniPath().c_str());
  return std::u16string(buf, n);
}

void WriteIniString(const std::u16string& section, const std::u16string& key, const std::u16string& value) {
  const std::u16string path = IniPath();
  WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), path.c_str());
  // The file holds the account's client key: only its owner reads it.
  ::chmod(WideToNarrow(path).c_str(), 0600);
}

void WriteIniInt(const std::u16string& section, const std::u16string& key, int value) {
  WriteIniString(section, key, IntToWString(value));
}

bool ParseColorText(const std::u16string& text, int out[4]) {
  int v[4] = {0, 0, 0, 0};
  if (std::sscanf(WideToNarrow(text).c_str(), "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]) != 4) return false;
  for (int i = 0; i < 4; ++i) out[i] = v[i];
  return true;
}

uint32_t PackColor(int alpha, int red, int green, int blue) {
  return (static_cast<uint32_t>(alpha & 0xFF) << 24) | (static_cast<uint32_t>(blue & 0xFF) << 16) |
         (static_cast<uint32_t>(green & 0xFF) << 8) | static_cast<uint32_t>(red & 0xFF);
}

ReaderSettings* ReaderSettings::Instance() {
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  if (!InstanceSlot()) InstanceSlot() = new ReaderSettings();
  return InstanceSlot();
}

void ReaderSettings::SetProgramDirForTesting(const std::u16string& dir) { ProgramDirOverride() = dir; }

void ReaderSettings::ResetForTesting() {
  delete InstanceSlot();
  InstanceSlot() = nullptr;
}

void ReaderSettings::Load() {
  LoadView();
  LoadPage();
  LoadRead();
  LoadText();
  std::u16string pos = ReadIniString(u"WINDOW", u"POS");
  if (!pos.empty()) {
    int l = 0, r = 0, t = 0, b = 0;
    if (std::sscanf(WideToNarrow(pos).c_str(), "%d,%d,%d,%d", &l, &r, &t, &b) == 4) {
      window_left = l;
      window_right = r;
      window_top = t;
      window_bottom = b;
    }
  }
  if (ReadIniString(u"APP", u"HAJIME") == u"true") {
    WriteIniString(u"APP", u"HAJIME", u"false");
    first_run = true;
  } else {
    first_run = false;
  }
}

void ReaderSettings::LoadView() {
  font_name = ReadIniString(u"VIEW", u"FONT");
  font_size = ReadIniInt(u"VIEW", u"FONTSIZE");
  zoom = ReadIniInt(u"VIEW", u"ZOOM");
  if (zoom < 20 || zoom > 400) {
    WriteIniString(u"VIEW", u"ZOOM", u"100");
    zoom = 100;
  }
  bold = ReadIniInt(u"VIEW", u"BOLD") > 0;
  underline = ReadIniInt(u"VIEW", u"UNDERLINE") > 0;
  view_image = ReadIniInt(u"VIEW", u"VIEWIMAGE") > 0;
  text_shadow = ReadIniInt(u"VIEW", u"TEXTSHADOW") > 0;
  horizontal_drag = ReadIniInt(u"VIEW", u"HDRAG") > 0;
  view_image_path = ReadIniString(u"VIEW", u"IMAGE");
  std::u16string text_clr = ReadIniString(u"VIEW", u"TEXTCLR");
  std::u16string shadow_clr = ReadIniString(u"VIEW", u"TEXTSHADOWCLR");
  std::u16string trans = ReadIniString(u"VIEW", u"SHADOWTRANS");
  std::u16string radius = ReadIniString(u"VIEW", u"SHADOWRADIUS");
  int c[4];
  if (!text_clr.empty() && ParseColorText(text_clr, c)) text_color = PackColor(c[0], c[1], c[2], c[3]);
  if (!shadow_clr.empty()) {
    shadow_color = shadow_clr;
    shadow_trans = trans;
    shadow_radius = radius;
  }
}

void ReaderSettings::LoadPage() {
  show_page = ReadIniString(u"PAGE", u"SHOWPAGE") == u"true";
  page_color_on = ReadIniString(u"PAGE", u"COLOR") == u"true";
  std::u16string page_clr = ReadIniString(u"PAGE", u"PAGECOLOR");
  int c[4];
  if (!page_clr.empty() && ParseColorText(page_clr, c)) {
    page_red = c[1];
    page_green = c[2];
    page_blue = c[3];
  }
  page_type = ReadIniInt(u"PAGE", u"TYPE");
  page_trans = ReadIniInt(u"PAGE", u"TRANS");
  page_image_path = ReadIniString(u"PAGE", u"IMAGEPATH");
  if (page_image_path.empty()) {
    page_image_path = GetDefaultPageImagePath();
    WriteIniString(u"PAGE", u"IMAGEPATH", page_image_path);
  }
  page_image_adjust = ReadIniString(u"PAGE", u"NIPPLE");
  margin_left = ReadIniInt(u"PAGE", u"L");
  margin_right = ReadIniInt(u"PAGE", u"R");
  margin_top = ReadIniInt(u"PAGE", u"U");
  margin_bottom = ReadIniInt(u"PAGE", u"B");
}

void ReaderSettings::LoadRead() {
  last_image_folder = ReadIniString(u"READ", u"IMAGE");
  last_book_folder = ReadIniString(u"READ", u"TEXT");
}

void ReaderSettings::LoadText() {
  int c[4];
  std::u16string sel = ReadIniString(u"TEXT", u"CLRSEL");
  selection_color = (!sel.empty() && ParseColorText(sel, c)) ? PackColor(c[0], c[1], c[2], c[3])
                                                             : PackColor(255, 12, 134, 241);
  std::u16string sel_text = ReadIniString(u"TEXT", u"CLRSELTEXT");
  selected_text_color = (!sel_text.empty() && ParseColorText(sel_text, c)) ? PackColor(c[0], c[1], c[2], c[3])
                                                                           : PackColor(255, 255, 255, 255);
  std::u16string cursor = ReadIniString(u"TEXT", u"CLRCURSOR");
  if (!cursor.empty() && ParseColorText(cursor, c)) cursor_color = PackColor(c[0], c[1], c[2], c[3]);
  selected_text_trans = ReadIniString(u"TEXT", u"SELTEXTTRANS");
  if (selected_text_trans.empty()) selected_text_trans = u"50";
}

void ReaderSettings::SaveReadFolder(const std::u16string& path, int kind) {
  size_t slash = path.find_last_of(u'/');
  if (slash == std::u16string::npos || (kind != 0 && kind != 1)) return;
  std::u16string folder = path.substr(0, slash + 1);
  if (kind == 0) {
    WriteIniString(u"READ", u"TEXT", folder);
    last_book_folder = folder;
  } else {
    WriteIniString(u"READ", u"IMAGE", folder);
    last_image_folder = folder;
  }
}

void SaveTextColors(int sel_red, int sel_green, int sel_blue, int text_red, int text_green, int text_blue,
                    const std::string& selection_trans) {
  WriteIniString(u"TEXT", u"CLRSEL", ColorText(sel_red, sel_green, sel_blue));
  WriteIniString(u"TEXT", u"CLRSELTEXT", ColorText(text_red, text_green, text_blue));
  ReaderSettings* s = ReaderSettings::Instance();
  s->selection_color = PackColor(255, sel_red, sel_green, sel_blue);
  s->selected_text_color = PackColor(255, text_red, text_green, text_blue);
  WriteIniString(u"TEXT", u"SELTEXTTRANS", NarrowToWide(selection_trans));
}

void SavePageImage(const std::u16string& image_path, const std::u16string& adjust, int left, int right, int top,
                   int bottom, int trans) {
  WriteIniString(u"PAGE", u"IMAGEPATH", image_path);
  WriteIniString(u"PAGE", u"COLOR", u"false");
  WriteIniString(u"PAGE", u"SHOWPAGE", u"true");
  WriteIniString(u"PAGE", u"NIPPLE", adjust);
  WriteIniInt(u"PAGE", u"L", left);
  WriteIniInt(u"PAGE", u"R", right);
  WriteIniInt(u"PAGE", u"U", top);
  WriteIniInt(u"PAGE", u"B", bottom);
  WriteIniInt(u"PAGE", u"TRANS", trans);
}

void SavePageColor(const std::u16string& color_text, int left, int right, int top, int bottom, int trans) {
  WriteIniString(u"PAGE", u"PAGECOLOR", color_text);
  WriteIniString(u"PAGE", u"COLOR", u"true");
  WriteIniString(u"PAGE", u"SHOWPAGE", u"true");
  WriteIniInt(u"PAGE", u"L", left);
  WriteIniInt(u"PAGE", u"R", right);
  WriteIniInt(u"PAGE", u"U", top);
  WriteIniInt(u"PAGE", u"B", bottom);
  WriteIniInt(u"PAGE", u"TRANS", trans);
}

void SaveWindowPos(int left, int top, int right, int bottom) {
  // Any placement on any monitor counts, negative coordinates included; only an empty one is skipped.
  if (right <= left || bottom <= top) return;
  char buf[80];
  std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", left, right, top, bottom);
  WriteIniString(u"WINDOW", u"POS", NarrowToWide(buf));
}
