#include "gui/draw/skin_image.h"

#include <cstring>
#include <memory>
#include <vector>

#include "gui/core/zu_gui_init.h"
#include "gui/core/zu_string_util.h"
#include "gui/draw/zu_image.h"

namespace {

// Loose skin files are looked up under the executable's folder only: an absolute name or one that
// climbs out with ".." is refused.
bool IsSafeRelativeName(const std::u16string& name) {
  if (name.empty() || name[0] == u'/' || name[0] == u'\\') return false;
  if (name.size() > 1 && name[1] == u':') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of(u"/\\", start);
    if (end == std::u16string::npos) end = name.size();
    if (name.compare(start, end - start, u"..") == 0) return false;
    start = end + 1;
  }
  return true;
}

HBITMAP LoadLooseFile(const std::u16string& folder, const std::u16string& name) {
  if (!IsSafeRelativeName(name)) return nullptr;
  std::u16string path = folder + name;
  for (char16_t& c : path)
    if (c == u'\\') c = u'/';
  return LoadBitmapFile(path);
}

// Decodes a package entry into a new DIB section; null when it is not a PNG.
HBITMAP BitmapFromPackage(const uint8_t* data, size_t length) {
  ImageDecoder decoder;
  if (!decoder.Decode(data, length, 1)) return nullptr;
  return decoder.ToHBitmap();
}

uint8_t* ReadSkinEntry(const std::u16string& name, size_t* length) {
  std::string package = GetSkinDirectory() + "res.dat";
  std::string entry = "default\\" + WideToNarrow(name, 0);
  return GetPackageReader()->ReadEntry(package.c_str(), entry.c_str(), length);
}

void TakeSize(SkinImage* image) {
  BITMAP bm;
  std::memset(&bm, 0, sizeof bm);
  if (image->bitmap && GetObjectW(image->bitmap, sizeof bm, &bm)) {
    image->width = bm.bmWidth;
    image->height = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
  }
}

}  // namespace

HBITMAP LoadBitmapFile(const std::u16string& path) {
  size_t length = 0;
  std::unique_ptr<uint8_t[]> data(ReadWholeFileW(path.c_str(), u"rb", &length));
  if (!data || length == 0) return nullptr;
  ImageDecoder decoder;
  if (!decoder.Decode(data.get(), length, 2)) return nullptr;
  // Composed over opaque black: the premultiplied colour stays, alpha becomes opaque.
  int w = decoder.width(), h = decoder.height();
  BITMAPINFO bmi;
  std::memset(&bmi, 0, sizeof bmi);
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = -h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return bitmap;
  auto* dst = static_cast<uint32_t*>(bits);
  const uint32_t* src = decoder.pixels();
  for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) dst[i] = src[i] | 0xFF000000u;
  return bitmap;
}

SkinImage* SkinImageCache::Find(const std::u16string& name) const {
  auto it = images_.find(name);
  return it == images_.end() ? nullptr : it->second;
}

void SkinImageCache::Insert(const std::u16string& name, SkinImage* image) { images_[name] = image; }

void SkinImageCache::ReloadAll() {
  for (auto& [name, image] : images_)
    if (image) ReloadSkinImage(image, name);
}

// Lives until the process ends: widgets keep the records it hands out.
SkinImageCache* GetSkinImageCache() {
  static SkinImageCache* cache = new SkinImageCache();
  return cache;
}

SkinImage* LoadSkinImage(const std::u16string& name) {
  auto image = std::make_unique<SkinImage>();
  std::u16string module_dir = GetModuleDirectoryW();
  if (GetUseResourcePackage()) {
    size_t length = 0;
    std::unique_ptr<uint8_t[]> data(ReadSkinEntry(name, &length));
    if (data) {
      // A damaged image in the package is not replaced by a loose file.
      image->bitmap = BitmapFromPackage(data.get(), length);
    } else {
      image->bitmap = LoadLooseFile(module_dir, name);
    }
  } else {
    image->bitmap = LoadLooseFile(module_dir + u"skin/default/", name);
    if (!image->bitmap) image->bitmap = LoadLooseFile(module_dir, name);
  }
  if (!image->bitmap) return nullptr;
  TakeSize(image.get());
  return image.release();
}

SkinImage* GetSkinImage(const std::u16string& name) {
  SkinImageCache* cache = GetSkinImageCache();
  if (SkinImage* found = cache->Find(name)) return found;
  SkinImage* image = LoadSkinImage(name);
  if (image) cache->Insert(name, image);
  return image;
}

void ReloadSkinImage(SkinImage* image, const std::u16string& name) {
  if (!image || !GetUseResourcePackage()) return;
  size_t length = 0;
  std::unique_ptr<uint8_t[]> data(ReadSkinEntry(name, &length));
  if (!data) return;
  HBITMAP bitmap = BitmapFromPackage(data.get(), length);
  if (!bitmap) return;
  HBITMAP old = image->bitmap;
  image->bitmap = bitmap;
  TakeSize(image);
  if (old && old != bitmap) DeleteObject(old);
}
