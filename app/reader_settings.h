// The reader's settings: object_config/module.ini beside the executable. The view, page, folder,
// colour and window keys are loaded once into the process-wide ReaderSettings; the account and
// panel keys are read from the file each time they are needed (ReadIniString).
#pragma once
#include <cstdint>
#include <string>

// What a number of module.ini may be; every number is clamped into its range when it is read.
// Font sizes and margins span what the option bar and the page options offer, transparencies are
// percentages, shadow radii what the shadow options offer; a window's corners stay within reach of
// any desktop and its sides no longer than a screen's. ZOOM has its own rule (20 to 400, else 100).
inline constexpr int kMinFontSize = 10;
inline constexpr int kMaxFontSize = 32;
inline constexpr int kMaxPageMargin = 100;
inline constexpr int kMaxPercent = 100;
inline constexpr int kMinShadowRadius = 2;
inline constexpr int kMaxShadowRadius = 20;
inline constexpr int kMaxWindowCoordinate = 16384;
inline constexpr int kMaxWindowSide = 8192;
// The page colour the program ships with ([PAGE] PAGECOLOR of the shipped module.ini): the pages'
// background when the page picture cannot be read.
inline constexpr int kDefaultPageRed = 250;
inline constexpr int kDefaultPageGreen = 247;
inline constexpr int kDefaultPageBlue = 240;

class ReaderSettings {
 public:
  static ReaderSettings* Instance();

  // Reads every kept key; writes back the fill-ins of ZOOM, IMAGEPATH and HAJIME.
  void Load();
  // Cuts the path after its last '/' (kept); kind 0 is the book folder, 1 the image folder.
  void SaveReadFolder(const std::u16string& path, int kind);

  // Tests point the settings at another program folder (with a trailing '/').
  static void SetProgramDirForTesting(const std::u16string& dir);
  // A fresh object for the next Instance() (tests only).
  static void ResetForTesting();

  // [VIEW]
  std::u16string font_name;
  int32_t font_size = 0;
  int32_t zoom = 0;
  bool bold = false;
  bool underline = false;
  bool view_image = false;
  bool text_shadow = false;
  bool horizontal_drag = false;
  std::u16string view_image_path;
  uint32_t text_color = 0;  // alpha high byte, red low byte
  std::u16string shadow_color;
  std::u16string shadow_trans;
  std::u16string shadow_radius;
  // [PAGE]
  bool show_page = false;
  bool page_color_on = false;
  int32_t page_type = 0;
  int32_t page_trans = 0;
  int32_t margin_left = 0;
  int32_t margin_right = 0;
  int32_t margin_top = 0;
  int32_t margin_bottom = 0;
  int32_t page_red = 0;
  int32_t page_green = 0;
  int32_t page_blue = 0;
  std::u16string page_image_path;
  std::u16string page_image_adjust;  // NIPPLE
  // [READ]
  std::u16string last_image_folder;
  std::u16string last_book_folder;
  // [TEXT]
  uint32_t selection_color = 0;
  uint32_t selected_text_color = 0;
  uint32_t cursor_color = 0;
  std::u16string selected_text_trans;
  // [WINDOW] POS
  int32_t window_left = 0;
  int32_t window_top = 0;
  int32_t window_right = 0;
  int32_t window_bottom = 0;
  // [APP] HAJIME
  bool first_run = false;

 private:
  void LoadView();
  void LoadPage();
  void LoadRead();
  void LoadText();
};

// The program's folder, with a trailing '/'.
std::u16string GetProgramDir();
// The program folder + "object_config/" + name.
std::u16string GetConfigFilePath(const std::u16string& file_name);
// The fill-in page picture: the program folder + "res/srcimage.png".
std::u16string GetDefaultPageImagePath();

std::u16string ReadIniString(const std::u16string& section, const std::u16string& key,
                             const std::u16string& default_value = u"");
// Writes never wait: the change is kept at once (ReadIniString answers with it) and the platform's
// writer puts it in the file as soon as the file's lock is free (velm::QueuePrivateProfileStringW).
void WriteIniString(const std::u16string& section, const std::u16string& key, const std::u16string& value);
void WriteIniInt(const std::u16string& section, const std::u16string& key, int value);
// Paths in module.ini, which stays UTF-8 text. A path under the program's folder (the pictures that
// ship with it) is kept relative to that folder, so a copy of the program elsewhere finds its own.
// A name the text cannot hold as itself (bytes that are not UTF-8, control characters, blanks or
// quotes at an end, which the file trims) is kept as a file URI (base::FileNameToUri): lossless,
// and a reader that does not know the form takes it for a relative name that names nothing, never
// for a look-alike. Reading gives the full path back.
std::u16string ReadIniPath(const std::u16string& section, const std::u16string& key);
void WriteIniPath(const std::u16string& section, const std::u16string& key, const std::u16string& path);

// Parses "a,r,g,b"; false (and out untouched) unless all four numbers are there. A number beyond
// the int range saturates.
bool ParseColorText(const std::u16string& text, int out[4]);
// Packs alpha, red, green, blue (lowest 8 bits of each) with red in the low byte.
uint32_t PackColor(int alpha, int red, int green, int blue);

void SaveTextColors(int sel_red, int sel_green, int sel_blue, int text_red, int text_green, int text_blue,
                    const std::string& selection_trans);
void SavePageImage(const std::u16string& image_path, const std::u16string& adjust, int left, int right, int top,
                   int bottom, int trans);
void SavePageColor(const std::u16string& color_text, int left, int right, int top, int bottom, int trans);
// A page picture an apply of one's own picture wrote: a file of `folder` (where those applies write
// theirs, the data folder's "res/") named as they name theirs: 14 digits of the time, then
// "srcimage.png" ("-<n>srcimage.png" for a later one within the same second). Only such a file is
// ever removed as a picture no longer named; a built-in picture or one chosen from elsewhere never.
bool IsAppliedPagePicture(const std::u16string& path, const std::u16string& folder);
// Removes such a picture once the settings no longer name it: the kept changes are written first,
// then [PAGE] IMAGEPATH is read again from the file (another reader on the same settings may have
// named it meanwhile); the file goes only when neither that nor `keep` (an apply under way) is it.
// False when it was kept. Blocks while the changes are written: off the UI thread.
bool RemovePagePictureNoLongerNamed(const std::u16string& path, const std::u16string& keep);
// Saves any rectangle of positive width and height.
void SaveWindowPos(int left, int top, int right, int bottom);

// Changes that cannot be written to module.ini (its folder refuses them, something that is no file
// stands where its lock file goes) are said to the person in a message box, once until the file is
// written again: from the call on, on the calling thread's loop (the UI thread's). The changes stay
// in effect for this run.
void ReportSettingsThatCannotBeSaved();
// What that box says about the file and the Win32 error.
std::u16string SettingsNotSavedText(const std::u16string& file, uint32_t error);
// What the person is told when the page picture an apply wrote after its pop-up closed could not be
// written (the Win32 error, 0 when unknown), and when the program ended before it was; the earlier
// picture stays in both.
std::u16string PagePictureNotSavedText(const std::u16string& file, uint32_t error);
std::u16string PagePictureNotFinishedText();
// A box beside the window, as the settings' are shown: the desktop's dialog program, left on its own
// (the window's own box, waited for, only where there is none).
void SayBesideTheWindow(const std::u16string& text);
// On the way out, as the window goes: the changes still kept reach module.ini within the grace a
// program ending has, on a thread of their own beside the window's teardown; those that cannot are
// said ("设置无法保存到 <file>：<reason>") on standard error and in a box left on the desktop (not
// again for a file the person was told about in a box during the run).
void StartFinishingSettingsWrites();
// Starts that when it was not started, and waits for it; then writes what was kept since (the page
// picture an apply finished on the way out names).
void FinishSettingsWrites();
