// The resource package on any bytes as a zip file: every entry (up to sixteen) is read whole, and
// skin images are taken from it as the framework takes them (decoded bitmaps, GDI+ images,
// animations).
#include <minizip/unzip.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/zu_string_util.h"
#include "gdiplus.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_gui_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    GetGuiSettings()->use_package = 1;
    Gdiplus::GdiplusStartupInput in;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &in, nullptr);
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_package_" + std::to_string(getpid()) + ".res";
  }();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  PackageReader* reader = GetPackageReader();
  reader->Reopen(path.c_str());
  // The names in the archive, as minizip lists them.
  std::vector<std::string> names;
  if (unzFile zip = unzOpen64(path.c_str())) {
    for (int r = unzGoToFirstFile(zip); r == UNZ_OK && names.size() < 16; r = unzGoToNextFile(zip)) {
      char name[260];
      unz_file_info info;
      if (unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK) names.push_back(name);
    }
    unzClose(zip);
  }
  names.push_back("default/missing.png");
  for (const std::string& name : names) {
    size_t length = 0;
    std::unique_ptr<uint8_t[]> entry(reader->ReadEntry(path.c_str(), name.c_str(), &length));
    if (name.rfind("default/", 0) != 0) continue;
    const std::u16string skin = NarrowToWide(name.substr(8), 0);
    if (SkinImage* image = LoadSkinImage(skin)) {
      if (image->bitmap) DeleteObject(image->bitmap);
      delete image;
    }
    delete LoadSkinGdipImage(skin);
    AnimatedImage animation;
    if (animation.Load(skin) && animation.IsAnimated()) animation.SelectFrame(1);
  }
  reader->ResetForTesting();
  return 0;
}
