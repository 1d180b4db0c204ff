/*
 * Stores the start-up settings and the screen scale for the whole process, and derives folders and
 * the framework module from the executable's path. StoreGuiSettings fills the one settings object
 * that the getters read, so it has to run before them; until then they answer with the defaults.
 * GetSkinDirectory depends on those settings too, while GetFrameworkModule needs only the path.
 */
#include <dlfcn.h>

#include <atomic>

#include "gui/draw/zu_gui_services.h"
#include "gui/public/zu_gui_init.h"

// A null name leaves the earlier name and its flag in place, so a second call can replace a name
// but not clear it.
void GuiSettings::Assign(const ZuGuiInitParams& p) {
  use_package = p.use_package;
  load_private_font = p.load_private_font;
  if (p.package_name) {
    has_package_name = 1;
    package_name = p.package_name;
  }
  if (p.second_name) {
    has_second_name = 1;
    second_name = p.second_name;
  }
  if (p.third_name) {
    has_third_name = 1;
    third_name = p.third_name;
  }
}

GuiSettings* GetGuiSettings() {
  // Created on first use and not deleted, so it stays valid while other static objects are
  // destroyed at exit.
  static GuiSettings* settings = new GuiSettings();
  return settings;
}

void StoreGuiSettings(const ZuGuiInitParams& params) { GetGuiSettings()->Assign(params); }
bool GetUseResourcePackage() { return GetGuiSettings()->use_package != 0; }
bool GetLoadPrivateFont() { return GetGuiSettings()->load_private_font != 0; }

std::u16string GetPackageName() {
  GuiSettings* s = GetGuiSettings();
  return s->has_package_name ? s->package_name : std::u16string(u"res.dat");
}

std::u16string GetModuleDirectoryW() {
  WCHAR path[MAX_PATH + 1] = {0};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string p(path, n);
  size_t slash = p.find_last_of(u'/');
  // Cuts after the last slash: "/a/b/prog" gives "/a/b/". A failed lookup has length 0 and so
  // gives an empty folder.
  return slash == std::u16string::npos ? std::u16string() : p.substr(0, slash + 1);
}

std::string GetSkinDirectory() {
  char path[MAX_PATH + 1] = {0};
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p(path, n);
  size_t slash = p.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
  if (!GetUseResourcePackage()) dir += "skin/";
  return dir;
}

void ScreenScale::ComputeFromDpi(int dpi) {
  // Only values above 96 count: 120 / 96 = 1.25 sets the flag, 96 does not.
  if (dpi / 96.0 > 1.0) high_dpi_ = true;
  // Recorded whatever the resolution; IsHighDpi() keeps every caller from using it.
  factor_ = 1.35;
}

void ScreenScale::Compute() {
  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen) DeleteDC(screen);
  ComputeFromDpi(dpi);
}

ScreenScale* GetDpiScale() {
  static ScreenScale* scale = new ScreenScale();
  return scale;
}

HMODULE GetFrameworkModule() {
  std::u16string path = GetModuleDirectoryW() + u"VelmGui.dll";
  if (HMODULE module = GetModuleHandleW(path.c_str())) return module;
  return IsFrameworkInProgram() ? GetModuleHandleW(nullptr) : nullptr;
}

bool IsFrameworkInProgram() {
  // dladdr yields the load base of the module that holds this very function; it equals the
  // program's handle only when the framework is linked into the program.
  Dl_info info{};
  HMODULE program = GetModuleHandleW(nullptr);
  return program && dladdr(reinterpret_cast<void*>(&IsFrameworkInProgram), &info) && info.dli_fbase == program;
}
