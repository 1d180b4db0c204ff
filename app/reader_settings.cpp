#include "reader_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "base/file_name_conversions.h"
#include "base/logging.h"
#include "base/message_loop.h"
#include "common/zu_string_util.h"
#include "win/file_name_display.h"
#include "win/profile_writes.h"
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

// A decimal number at *p ("%d" style: leading blanks, a sign, at least one digit), saturated to
// the int range; p moves past it. False when no digit is there.
bool ParseSaturated(const char*& p, int* out) {
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) v = std::min<long long>(v * 10 + (*p - '0'), 1LL << 32);
  *out = static_cast<int>(std::clamp<long long>(negative ? -v : v, INT_MIN, INT_MAX));
  return true;
}

// "n,n,n,n" read like "%d,%d,%d,%d" (text after the fourth number is ignored), each number
// saturated rather than overflowing.
bool ParseFourNumbers(const std::string& text, int out[4]) {
  int v[4];
  const char* p = text.c_str();
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && *p++ != ',') return false;
    if (!ParseSaturated(p, &v[i])) return false;
  }
  for (int i = 0; i < 4; ++i) out[i] = v[i];
  return true;
}

// An int key as the profile functions read it (leading digits, default 0), except that a number
// beyond the int range saturates instead of wrapping, then clamped into [low, high].
int ReadIniInt(const std::u16string& section, const std::u16string& key, int low = INT_MIN, int high = INT_MAX) {
  const std::string text = WideToNarrow(ReadIniString(section, key));
  const char* p = text.c_str();
  int value = 0;
  const char* digits = p + (*p == '-' || *p == '+' ? 1 : 0);
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    value = static_cast<int>(GetPrivateProfileIntW(section.c_str(), key.c_str(), 0, IniPath().c_str()));
  else if (!ParseSaturated(p, &value))
    value = 0;
  return std::clamp(value, low, high);
}

// A number kept as text ([VIEW] SHADOWTRANS, SHADOWRADIUS, [TEXT] SELTEXTTRANS): an empty text stays
// empty, anything else becomes its number clamped into [low, high].
std::u16string ClampNumberText(const std::u16string& text, int low, int high) {
  if (text.empty()) return text;
  return IntToWString(std::clamp(WStringToInt(text), low, high));
}

// A colour text whose four numbers are each clamped to a byte.
bool ReadColorText(const std::u16string& text, int out[4]) {
  if (text.empty() || !ParseColorText(text, out)) return false;
  for (int i = 0; i < 4; ++i) out[i] = std::clamp(out[i], 0, 255);
  return true;
}

// True when a path reads back from module.ini as the same text: no bytes that are not text, no
// control characters, nothing the file trims or unquotes at its ends, and no file URI of its own.
bool KeepsAsText(const std::u16string& path) {
  if (path.empty()) return true;
  if (base::HasCarriedBytes(path)) return false;
  for (const char16_t c : path)
    if (c < 0x20 || c == 0x7F) return false;
  auto trimmed = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'"' || c == u'\''; };
  return !trimmed(path.front()) && !trimmed(path.back()) && path.compare(0, 7, u"file://") != 0;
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
  // Read whole, however long: a path cut short would name another file.
  const std::u16string ini = IniPath();
  std::u16string buf(256, u'\0');
  for (;;) {
    const DWORD n = GetPrivateProfileStringW(section.c_str(), key.c_str(), default_value.c_str(), buf.data(),
                                             static_cast<DWORD>(buf.size()), ini.c_str());
    if (n + 1 < buf.size()) return buf.substr(0, n);
    buf.assign(buf.size() * 2, u'\0');
  }
}

void WriteIniString(const std::u16string& section, const std::u16string& key, const std::u16string& value) {
  const std::u16string path = IniPath();
  // The file holds the account's client key: only its owner reads it. Made so before the change is
  // handed to the writer, whose replacement keeps the file's mode (a new file is the owner's only).
  std::string bytes;
  if (base::WideToFileName(path, &bytes)) ::chmod(bytes.c_str(), 0600);
  velm::QueuePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), path.c_str());
}

namespace {

// A path under the program's folder as relative to it; empty for any other path.
std::u16string InProgramDir(const std::u16string& path) {
  const std::u16string dir = GetProgramDir();
  return !dir.empty() && path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 ? path.substr(dir.size())
                                                                                           : std::u16string();
}

// The path a module.ini value names: a file URI's bytes, a relative path under the program's folder.
std::u16string PathOfIniText(const std::u16string& value) {
  std::string bytes;
  if (base::UriToFileName(WideToNarrow(value), &bytes)) return base::FileNameToWide(bytes);
  if (!value.empty() && value[0] != u'/') return GetProgramDir() + value;
  return value;
}

// The full path of the file a path given now names, as the system resolves it (a relative one from
// the current folder, through the links it passes): a relative value in module.ini is read against
// the program's folder, and a link may change later. Empty for a relative path when it cannot be
// had.
std::u16string AbsolutePath(const std::u16string& path) {
  std::u16string absolute;
  if (path.empty()) return path;
  if (base::AbsoluteWideFileName(path, &absolute)) return absolute;
  return path[0] == u'/' ? path : std::u16string();
}

}  // namespace

std::u16string ReadIniPath(const std::u16string& section, const std::u16string& key) {
  return PathOfIniText(ReadIniString(section, key));
}

void WriteIniPath(const std::u16string& section, const std::u16string& key, const std::u16string& given) {
  const std::u16string path = AbsolutePath(given);
  if (path.empty() && !given.empty()) return;  // where it is cannot be told: the value stays as it was
  std::u16string value = InProgramDir(path);
  if (value.empty()) value = path;
  if (!KeepsAsText(value)) {
    std::string bytes;
    value = base::WideToFileName(path, &bytes) ? NarrowToWide(base::FileNameToUri(bytes)) : std::u16string();
  }
  WriteIniString(section, key, value);
}

void WriteIniInt(const std::u16string& section, const std::u16string& key, int value) {
  WriteIniString(section, key, IntToWString(value));
}

bool ParseColorText(const std::u16string& text, int out[4]) { return ParseFourNumbers(WideToNarrow(text), out); }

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

#ifdef VELM_TEST_HOOKS
void ReaderSettings::SetProgramDirForTesting(const std::u16string& dir) { ProgramDirOverride() = dir; }

void ReaderSettings::ResetForTesting() {
  // What the last test changed is in the file before the next one looks at it.
  velm::FlushQueuedProfileWrites();
  delete InstanceSlot();
  InstanceSlot() = nullptr;
}
#endif

void ReaderSettings::Load() {
  LoadView();
  LoadPage();
  LoadRead();
  LoadText();
  std::u16string pos = ReadIniString(u"WINDOW", u"POS");
  int n[4];  // left, right, top, bottom
  if (!pos.empty() && ParseFourNumbers(WideToNarrow(pos), n)) {
    // On the screen's scale: corners within reach of any desktop, sides no longer than a screen's.
    // An empty rectangle stays empty (nothing is restored).
    for (int& v : n) v = std::clamp(v, -kMaxWindowCoordinate, kMaxWindowCoordinate);
    window_left = n[0];
    window_right = std::min(n[1], n[0] + kMaxWindowSide);
    window_top = n[2];
    window_bottom = std::min(n[3], n[2] + kMaxWindowSide);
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
  font_size = ReadIniInt(u"VIEW", u"FONTSIZE", kMinFontSize, kMaxFontSize);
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
  view_image_path = ReadIniPath(u"VIEW", u"IMAGE");
  std::u16string text_clr = ReadIniString(u"VIEW", u"TEXTCLR");
  std::u16string shadow_clr = ReadIniString(u"VIEW", u"TEXTSHADOWCLR");
  std::u16string trans = ReadIniString(u"VIEW", u"SHADOWTRANS");
  std::u16string radius = ReadIniString(u"VIEW", u"SHADOWRADIUS");
  int c[4];
  if (ReadColorText(text_clr, c)) text_color = PackColor(c[0], c[1], c[2], c[3]);
  if (!shadow_clr.empty()) {
    // The colour's numbers are read by the reading view; out of range they are put back in.
    if (ReadColorText(shadow_clr, c))
      shadow_color = IntToWString(c[0]) + u"," + IntToWString(c[1]) + u"," + IntToWString(c[2]) + u"," + IntToWString(c[3]);
    else
      shadow_color = shadow_clr;
    shadow_trans = ClampNumberText(trans, 0, kMaxPercent);
    shadow_radius = ClampNumberText(radius, kMinShadowRadius, kMaxShadowRadius);
  }
}

void ReaderSettings::LoadPage() {
  show_page = ReadIniString(u"PAGE", u"SHOWPAGE") == u"true";
  page_color_on = ReadIniString(u"PAGE", u"COLOR") == u"true";
  std::u16string page_clr = ReadIniString(u"PAGE", u"PAGECOLOR");
  int c[4];
  if (ReadColorText(page_clr, c)) {
    page_red = c[1];
    page_green = c[2];
    page_blue = c[3];
  }
  // No routine reads the page type; it is kept as read.
  page_type = ReadIniInt(u"PAGE", u"TYPE");
  page_trans = ReadIniInt(u"PAGE", u"TRANS", 0, kMaxPercent);
  const std::u16string stored = ReadIniString(u"PAGE", u"IMAGEPATH");
  page_image_path = stored.empty() ? GetDefaultPageImagePath() : PathOfIniText(stored);
  // The fill-in is written back, and so is a picture of the program's own that an older run kept
  // as a full path: relative to the program's folder, where a copy of the program finds its own.
  if (stored.empty() || (stored[0] == u'/' && !InProgramDir(stored).empty()))
    WriteIniPath(u"PAGE", u"IMAGEPATH", page_image_path);
  page_image_adjust = ReadIniString(u"PAGE", u"NIPPLE");
  margin_left = ReadIniInt(u"PAGE", u"L", 0, kMaxPageMargin);
  margin_right = ReadIniInt(u"PAGE", u"R", 0, kMaxPageMargin);
  margin_top = ReadIniInt(u"PAGE", u"U", 0, kMaxPageMargin);
  margin_bottom = ReadIniInt(u"PAGE", u"B", 0, kMaxPageMargin);
}

void ReaderSettings::LoadRead() {
  last_image_folder = ReadIniPath(u"READ", u"IMAGE");
  last_book_folder = ReadIniPath(u"READ", u"TEXT");
}

void ReaderSettings::LoadText() {
  int c[4];
  std::u16string sel = ReadIniString(u"TEXT", u"CLRSEL");
  selection_color = ReadColorText(sel, c) ? PackColor(c[0], c[1], c[2], c[3]) : PackColor(255, 12, 134, 241);
  std::u16string sel_text = ReadIniString(u"TEXT", u"CLRSELTEXT");
  selected_text_color = ReadColorText(sel_text, c) ? PackColor(c[0], c[1], c[2], c[3]) : PackColor(255, 255, 255, 255);
  std::u16string cursor = ReadIniString(u"TEXT", u"CLRCURSOR");
  if (ReadColorText(cursor, c)) cursor_color = PackColor(c[0], c[1], c[2], c[3]);
  selected_text_trans = ClampNumberText(ReadIniString(u"TEXT", u"SELTEXTTRANS"), 0, kMaxPercent);
  if (selected_text_trans.empty()) selected_text_trans = u"50";
}

void ReaderSettings::SaveReadFolder(const std::u16string& given, int kind) {
  if (given.find(u'/') == std::u16string::npos || (kind != 0 && kind != 1)) return;
  // A folder is kept by its full path, as the system resolves it.
  const std::u16string path = AbsolutePath(given);
  const size_t slash = path.find_last_of(u'/');
  if (slash == std::u16string::npos) return;
  std::u16string folder = path.substr(0, slash + 1);
  if (kind == 0) {
    WriteIniPath(u"READ", u"TEXT", folder);
    last_book_folder = folder;
  } else {
    WriteIniPath(u"READ", u"IMAGE", folder);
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
  WriteIniPath(u"PAGE", u"IMAGEPATH", image_path);
  WriteIniString(u"PAGE", u"COLOR", u"false");
  WriteIniString(u"PAGE", u"SHOWPAGE", u"true");
  WriteIniString(u"PAGE", u"NIPPLE", adjust);
  WriteIniInt(u"PAGE", u"L", left);
  WriteIniInt(u"PAGE", u"R", right);
  WriteIniInt(u"PAGE", u"U", top);
  WriteIniInt(u"PAGE", u"B", bottom);
  WriteIniInt(u"PAGE", u"TRANS", trans);
}

bool IsAppliedPagePicture(const std::u16string& path, const std::u16string& folder) {
  if (folder.empty() || folder.back() != u'/' || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
    return false;
  const std::u16string name = path.substr(folder.size());
  const std::u16string tail = u"srcimage.png";
  if (name.size() < 14 + tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return false;
  const std::u16string stamp = name.substr(0, name.size() - tail.size());
  auto digits = [](const std::u16string& t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
  };
  if (stamp.size() == 14) return digits(stamp);
  return stamp.size() > 15 && digits(stamp.substr(0, 14)) && stamp[14] == u'-' && digits(stamp.substr(15));
}

bool RemovePagePictureNoLongerNamed(const std::u16string& path, const std::u16string& keep) {
  if (path.empty() || path == keep) return false;
  // Not before the settings naming another picture are in the file: a reader ended meanwhile must
  // not find its picture gone.
  if (!velm::FlushQueuedProfileWrites()) return false;
  if (ReadIniPath(u"PAGE", u"IMAGEPATH") == path) return false;
  std::string name;
  return base::WideToFileName(path, &name) && ::unlink(name.c_str()) == 0;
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

namespace {

// Why a file could not be written, from the Win32 error, as the person is told it.
std::u16string WriteFailureReason(uint32_t error) {
  switch (error) {
    case ERROR_ACCESS_DENIED: return u"文件或它所在的文件夹不允许写入";
    case ERROR_PATH_NOT_FOUND: return u"它所在的文件夹不存在";
    case ERROR_DISK_FULL: return u"磁盘已满";
    case ERROR_CANT_RESOLVE_FILENAME: return u"文件的链接无法解析";
    case ERROR_SHARING_VIOLATION: return u"另一个程序正占用它，没能及时写入";
    default: return u"错误 " + NarrowToWide(std::to_string(error));
  }
}

}  // namespace

std::u16string SettingsNotSavedText(const std::u16string& file, uint32_t error) {
  return u"设置无法保存到 " + velm::FileNameForDisplay(file) + u"：" + WriteFailureReason(error) +
         u"。\n刚才的更改在这次运行中有效，关闭阅读器后不会保留。";
}

std::u16string PagePictureNotSavedText(const std::u16string& file, uint32_t error) {
  const std::u16string reason = error != 0 ? u"：" + WriteFailureReason(error) : std::u16string();
  return u"页面图片无法保存到 " + velm::FileNameForDisplay(file) + reason + u"。\n页面仍用原来的图片。";
}

std::u16string PagePictureNotFinishedText() {
  return u"页面图片未能在阅读器关闭前保存完，页面仍用原来的图片。请再次打开阅读器后重新应用。";
}

void SayBesideTheWindow(const std::u16string& text) {
  // The box stands beside the window on its own (the desktop's dialog program): the person reads it
  // while the reader goes on.
  if (!velm::ShowMessageBoxDetached(text, u"TavoReader", MB_OK | MB_ICONWARNING))
    MessageBoxW(nullptr, text.c_str(), u"TavoReader", MB_OK | MB_ICONWARNING);
}

namespace {

// The files the person was told about in a box this run (and not written since): the end tells them
// on standard error only.
struct ToldFiles {
  std::mutex mu;
  std::set<std::u16string> files;
};
ToldFiles& Told() {
  static auto* told = new ToldFiles();
  return *told;
}

void ShowSettingsNotSaved(const std::u16string& file, DWORD error) {
  {
    std::lock_guard<std::mutex> lock(Told().mu);
    Told().files.insert(file);
  }
  SayBesideTheWindow(SettingsNotSavedText(file, error));
}

}  // namespace

void ReportSettingsThatCannotBeSaved() {
  base::MessageLoop* loop = base::MessageLoop::current();
  if (!loop) return;
  scoped_refptr<base::SingleThreadTaskRunner> ui = loop->task_runner();
  velm::SetProfileWriteObserver([ui](const std::u16string& file, DWORD error) {
    if (error == ERROR_SUCCESS) {
      std::lock_guard<std::mutex> lock(Told().mu);
      Told().files.erase(file);
      return;
    }
    ui->PostTask(FROM_HERE, [file, error] { ShowSettingsNotSaved(file, error); });
  });
}

namespace {

// The way out's settings writes: started as the window goes, waited for before the process ends.
struct SettingsEnd {
  std::mutex mu;
  std::condition_variable cv;
  bool started = false;
  bool done = false;
  std::vector<std::u16string> lost;  // the files the first flush could not write, said already
};
SettingsEnd& TheSettingsEnd() {
  static auto* end = new SettingsEnd();  // never destroyed: its thread may outlive main
  return *end;
}

// Changes lost as the program ends are said on standard error and, as during the run, in a box; the
// window is gone, so the box stands on the desktop by itself (the desktop's dialog program) and the
// end does not wait for it. Where the desktop shows no such box, standard error alone tells.
void TellSettingsLost(const std::u16string& file, DWORD error) {
  const std::u16string text = SettingsNotSavedText(file, error);
  std::fprintf(stderr, "TavoReader: %s\n", WideToNarrow(text).c_str());
  std::fflush(stderr);
  LOG(ERROR) << "Settings changes were not all written to " << WideToNarrow(velm::FileNameForDisplay(file))
             << " (error " << error << ")";
  {
    std::lock_guard<std::mutex> lock(Told().mu);
    if (!Told().files.insert(file).second) return;  // the person was told in a box already
  }
  velm::ShowMessageBoxDetached(text, u"TavoReader", MB_OK | MB_ICONWARNING);
}

void WriteKeptSettings() {
  std::vector<velm::UnwrittenProfile> unwritten;
  if (!velm::FlushQueuedProfileWrites(&unwritten))
    for (const velm::UnwrittenProfile& u : unwritten) TellSettingsLost(u.file, u.error);
  SettingsEnd& end = TheSettingsEnd();
  std::lock_guard<std::mutex> lock(end.mu);
  for (const velm::UnwrittenProfile& u : unwritten) end.lost.push_back(u.file);
  end.done = true;
  end.cv.notify_all();
}

}  // namespace

void StartFinishingSettingsWrites() {
  SettingsEnd& end = TheSettingsEnd();
  {
    std::lock_guard<std::mutex> lock(end.mu);
    if (end.started) return;
    end.started = true;
  }
  try {
    std::thread(WriteKeptSettings).detach();
  } catch (const std::system_error&) {
    WriteKeptSettings();
  }
}

void FinishSettingsWrites() {
  StartFinishingSettingsWrites();
  SettingsEnd& end = TheSettingsEnd();
  {
    std::unique_lock<std::mutex> lock(end.mu);
    end.cv.wait(lock, [&] { return end.done; });
  }
  // What was kept since that began (the settings naming the page picture an apply finished on the
  // way out) goes too.
  // A file that could not be written then, and cannot now, is not said twice.
  std::vector<velm::UnwrittenProfile> unwritten;
  if (!velm::FlushQueuedProfileWrites(&unwritten))
    for (const velm::UnwrittenProfile& u : unwritten)
      if (std::find(end.lost.begin(), end.lost.end(), u.file) == end.lost.end()) TellSettingsLost(u.file, u.error);
}
