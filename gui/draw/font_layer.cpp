/*
 * Picks the way text is drawn from the system version and keeps the result in one process-wide
 * record. InitFontLayer maps the version to a class: 3 and above switch the YaHei flag on, while
 * lower classes may load a private font file. CurrentTextPath works the answer out anew from the
 * flag and the loaded family, so a later SetFontYahei counts from the next query. Before
 * InitFontLayer the record holds its defaults, which lead to kSimSun.
 */
#include "gui/draw/font_layer.h"

#include <memory>

#include "gdiplus.h"
#include "gui/draw/agg_canvas.h"
#include "gui/draw/zu_gui_services.h"

namespace {

struct FontLayerState {
  bool yahei = false;
  bool server_2008 = false;
  bool not_2003_nor_2008 = false;
  int version_class = -1;
  std::unique_ptr<Gdiplus::PrivateFontCollection> collection;
  std::unique_ptr<Gdiplus::FontFamily> family;  // set only when the collection has a family
};

FontLayerState& State() {
  // Allocated once and not deleted, so the getters still work while other static objects are being
  // destroyed at exit.
  static FontLayerState* state = new FontLayerState();
  return *state;
}

}  // namespace

// For example, 5.1 gives 1, 5.2 gives 2, 6.0 gives 3 on a workstation, 6.1 gives 5 there, and a
// server with major version 6 gives 4 whatever its minor version.
int ComputeOsVersionClass(DWORD major, DWORD minor, bool workstation) {
  if (major < 5 || (major == 5 && minor == 0)) return 0;
  if (major == 5) return minor == 1 ? 1 : 2;
  if (major == 6) {
    if (!workstation) return 4;
    return minor == 0 ? 3 : 5;
  }
  // Reached only by major versions above 6, where the product type no longer matters: a 10.0
  // server gets 5, not 4.
  return 5;
}

#ifdef VELM_TEST_HOOKS
bool LoadPrivateFontForTesting(const std::u16string& path) {
  FontLayerState& s = State();
  // The family was found in the old collection, so it is dropped before that collection is
  // replaced.
  s.family.reset();
  s.collection = std::make_unique<Gdiplus::PrivateFontCollection>();
  if (s.collection->AddFontFile(path.c_str()) != Gdiplus::Ok) return false;
  Gdiplus::FontFamily found;
  INT count = 0;
  Gdiplus::Status st = s.collection->GetFamilies(1, &found, &count);
  if (st != Gdiplus::Ok) return false;
  // A collection without a family would draw nothing: only a real family selects the private path.
  if (count >= 1) s.family = std::make_unique<Gdiplus::FontFamily>(found);
  return count >= 1;
}

void ResetPrivateFontForTesting() {
  State().family.reset();
  State().collection.reset();
}
#endif

void InitFontLayer() {
  FontLayerState& s = State();
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // Without a version the class stays at -1 and no private font is tried.
  if (!GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info))) {
    s.yahei = false;
    return;
  }
  const int cls = ComputeOsVersionClass(info.dwMajorVersion, info.dwMinorVersion,
                                        info.wProductType == VER_NT_WORKSTATION);
  s.version_class = cls;
  if (cls < 3) {
    s.yahei = false;
    // The collection is stored before its outcome is known, so this test allows one attempt: a
    // repeated InitFontLayer does not load the file or show the message again.
    if (!s.collection && GetLoadPrivateFont()) {
      // Only the file beside the program is read, never one from the current folder.
      const std::u16string path = GetModuleDirectoryW() + u"font/font.ttf";
      s.collection = std::make_unique<Gdiplus::PrivateFontCollection>();
      s.collection->AddFontFile(path.c_str());
      Gdiplus::FontFamily found;
      INT count = 0;
      Gdiplus::Status st = s.collection->GetFamilies(1, &found, &count);
      if (st != Gdiplus::Ok) {
        MessageBoxW(nullptr, u"\u6DFB\u52A0\u5B57\u4F53\u6587\u4EF6\u5931\u8D25", nullptr, MB_OK);
      } else if (count >= 1) {
        s.family = std::make_unique<Gdiplus::FontFamily>(found);
      }
    }
  } else {
    s.yahei = true;
    if (cls == 4) s.server_2008 = true;
  }
  // Set for classes 0, 1, 3 and 5.
  if (cls != 2 && cls != 4) s.not_2003_nor_2008 = true;
  GetIconFontCanvas();
}

bool IsFontYahei() { return State().yahei; }
void SetFontYahei(bool on) { State().yahei = on; }
bool IsServer2008() { return State().server_2008; }
#ifdef VELM_TEST_HOOKS
void SetServer2008ForTesting(bool on) { State().server_2008 = on; }
#endif
bool IsNotServer2003Or2008() { return State().not_2003_nor_2008; }
int GetFontLayerVersionClass() { return State().version_class; }

std::u16string GetPrivateFontFamilyName() {
  const FontLayerState& s = State();
  return s.family ? s.family->name() : std::u16string();
}

TextPath CurrentTextPath() {
  // The flag outranks a loaded family: switching it on hides the private font without unloading
  // it, and switching it off brings it back.
  if (State().yahei) return TextPath::kYahei;
  if (State().family) return TextPath::kPrivate;
  return TextPath::kSimSun;
}

// The private family for the painter (null when there is none).
const Gdiplus::FontFamily* PrivateFontFamily() { return State().family.get(); }
