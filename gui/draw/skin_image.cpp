/*
 * Turns names into bitmaps, GDI+ images and documents, read from res.dat or from loose files as
 * GetUseResourcePackage() says at the time of the call. GetSkinImage asks the cache first; on a
 * miss LoadSkinImage fetches and decodes the picture and records its size. ReloadAll later puts
 * new bitmaps into those same records, so pointers already handed out stay valid. AnimatedImage
 * bypasses the cache: each object owns its image and works out frame count and delays in Load.
 */
#include "gui/draw/skin_image.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "common/zu_string_util.h"
#include "gdiplus.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/draw/zu_image.h"

namespace {

// Loose skin files are looked up under the executable's folder only: an absolute name or one that
// climbs out with ".." is refused.
bool IsSafeRelativeName(const std::u16string& name) {
  if (name.empty() || name[0] == u'/' || name[0] == u'\\') return false;
  // A colon in second place marks a drive, as in "c:x.png", which is not relative even without a
  // slash.
  if (name.size() > 1 && name[1] == u':') return false;
  size_t start = 0;
  // Checks the name part by part between slashes of either kind. "a/../b" is refused at its second
  // part, while "a..b/c" passes because no whole part equals "..". With "a/" the last part is
  // empty and starts at size(), which compare still accepts.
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

// The mixed separators are harmless because the reader normalizes them and ignores ASCII case:
// "Pop\a.png" is looked up as "default/pop/a.png". The caller frees the result with delete[].
uint8_t* ReadSkinEntry(const std::u16string& name, size_t* length) {
  std::string package = GetSkinDirectory() + "res.dat";
  std::string entry = "default\\" + WideToNarrow(name, 0);
  return GetPackageReader()->ReadEntry(package.c_str(), entry.c_str(), length);
}

// A top-down bitmap can report a negative height, so the sign is removed. If GetObjectW fails, the
// earlier size is kept, which is 0 by 0 for a new record.
void TakeSize(SkinImage* image) {
  BITMAP bm;
  std::memset(&bm, 0, sizeof bm);
  if (image->bitmap && GetObjectW(image->bitmap, sizeof bm, &bm)) {
    image->width = bm.bmWidth;
    image->height = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
  }
}

}  // namespace

uint8_t* ReadResourceDocument(const std::u16string& name, size_t* out_length) {
  if (out_length) *out_length = 0;
  if (!out_length) return nullptr;
  std::u16string folder = GetModuleDirectoryW();
  if (GetUseResourcePackage()) {
    const std::u16string package = folder + u"res.dat";
    // The name is the whole entry name here, without the "default\" prefix of skin images. It
    // needs no path check, since it only selects an entry inside the archive.
    return GetPackageReader()->ReadEntryW(package.c_str(), name.c_str(), out_length);
  }
  folder += u"skin/";
  if (!IsSafeRelativeName(name)) return nullptr;
  std::u16string path = folder + name;
  std::replace(path.begin(), path.end(), u'\\', u'/');
  return ReadWholeFileW(path.c_str(), u"rb", out_length);
}

HBITMAP LoadBitmapFile(const std::u16string& path) {
  // Decoded straight into the bitmap: a large photo is held once, not twice.
  HBITMAP out = nullptr;
  if (velm::gdiplus::LoadFileAsHBITMAP(path.c_str(), Gdiplus::Color(255, 0, 0, 0), &out) != Gdiplus::Ok) return nullptr;
  return out;
}

Gdiplus::Image* LoadSkinGdipImage(const std::u16string& name) {
  if (!GetUseResourcePackage()) return nullptr;
  size_t length = 0;
  std::unique_ptr<uint8_t[]> data(ReadSkinEntry(name, &length));
  if (!data || length == 0) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, length);
  void* p = block ? GlobalLock(block) : nullptr;
  if (!p) {
    if (block) GlobalFree(block);
    return nullptr;
  }
  std::memcpy(p, data.get(), length);
  GlobalUnlock(block);
  // The stream owns the block and frees it with its last reference.
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)) || !stream) {
    // A failed call has not taken ownership of the block, so it is freed here.
    GlobalFree(block);
    return nullptr;
  }
  Gdiplus::Image* image = Gdiplus::Image::FromStream(stream);
  // Drops only the local reference; a GDI+ image holds its own for as long as it reads from the
  // stream.
  stream->Release();
  return image;
}

// The map has no lock, so callers must not use the cache from several threads at once.
SkinImage* SkinImageCache::Find(const std::u16string& name) const {
  auto it = images_.find(name);
  return it == images_.end() ? nullptr : it->second;
}

// An existing record of that name is replaced in the map but not deleted, as widgets may still
// point to it.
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
    // Null means the entry could not be read, and the loose file is tried. An empty entry still
    // gives a non-null buffer, so it goes to the decoder instead.
    if (data) {
      // A damaged image in the package is not replaced by a loose file.
      image->bitmap = BitmapFromPackage(data.get(), length);
    } else {
      image->bitmap = LoadLooseFile(module_dir, name);
    }
  } else {
    // The skin folder wins over a file of the same name directly beside the program.
    image->bitmap = LoadLooseFile(module_dir + u"skin/default/", name);
    if (!image->bitmap) image->bitmap = LoadLooseFile(module_dir, name);
  }
  if (!image->bitmap) return nullptr;
  TakeSize(image.get());
  return image.release();
}

SkinImage* LoadSkinImageFromFile(const std::u16string& path) {
  HBITMAP bitmap = path.empty() ? nullptr : LoadBitmapFile(path);
  if (!bitmap) return nullptr;
  auto* image = new SkinImage();
  image->bitmap = bitmap;
  TakeSize(image);
  return image;
}

SkinImage* GetSkinImage(const std::u16string& name) {
  SkinImageCache* cache = GetSkinImageCache();
  if (SkinImage* found = cache->Find(name)) return found;
  SkinImage* image = LoadSkinImage(name);
  // Failures are not cached, so a missing image is looked up again on each call.
  if (image) cache->Insert(name, image);
  return image;
}

// Does nothing in skin-folder mode. The new bitmap is decoded before the old one is touched, so a
// failed reload leaves the record as it was.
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
  // The old handle dies here: code that copied image->bitmap, rather than keeping the record, must
  // fetch it again after a reload.
  if (old && old != bitmap) DeleteObject(old);
}

// ---- Animated images -------------------------------------------------------------------------------

AnimatedImage::AnimatedImage() = default;
AnimatedImage::~AnimatedImage() { Clear(); }

void AnimatedImage::Clear() {
  frame_count_ = 0;
  current_frame_ = 0;
  delays_.clear();
  image_.reset();
}

bool AnimatedImage::LoadSkin(const std::u16string& name) {
  // The plain name is passed on because the package lookup adds the "default\" prefix itself; in
  // folder mode the full path is built below.
  if (GetUseResourcePackage()) return Load(name);
  Clear();
  if (!IsSafeRelativeName(name)) return false;
  return Load(GetModuleDirectoryW() + u"skin/default/" + name);
}

// Outside package mode the name is opened as a path without any check, so skin names should come
// through LoadSkin.
bool AnimatedImage::Load(const std::u16string& name) {
  Clear();
  if (name.empty()) return false;
  std::unique_ptr<Gdiplus::Image> image(GetUseResourcePackage() ? LoadSkinGdipImage(name)
                                                                : Gdiplus::Image::FromFile(name.c_str()));
  if (!image || image->GetLastStatus() != Gdiplus::Ok) return false;
  UINT dims = image->GetFrameDimensionsCount();
  if (dims > 0) {
    std::vector<GUID> ids(dims);
    // Only the first frame dimension is counted.
    if (image->GetFrameDimensionsList(ids.data(), dims) == Gdiplus::Ok) frame_count_ = image->GetFrameCount(&ids[0]);
  }
  image_ = std::move(image);
  // A still image is complete at this point and keeps its delays empty.
  if (frame_count_ < 2) return true;
  // Several frames without a delay property count as a failed load, and the image is dropped
  // again.
  UINT size = image_->GetPropertyItemSize(Gdiplus::PropertyTagFrameDelay);
  if (size == 0) {
    Clear();
    return false;
  }
  std::vector<uint8_t> buffer(size);
  auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(buffer.data());
  // This also reports success but leaves delays_ empty although IsAnimated() is true, so check the
  // size of delays() before indexing it.
  if (image_->GetPropertyItem(Gdiplus::PropertyTagFrameDelay, size, item) != Gdiplus::Ok || !item->value)
    return true;
  // One 32-bit count of hundredths per frame, as far as the property holds them.
  size_t held = item->length / 4;
  const auto* values = static_cast<const uint8_t*>(item->value);
  // Frames for which the property holds no value keep 100 ms: with 12 bytes and 5 frames, the last
  // two do.
  delays_.assign(frame_count_, 100);
  for (size_t i = 0; i < frame_count_ && i < held; ++i) {
    uint32_t hundredths;
    // Copied bytewise because the value pointer need not be aligned for a 32-bit read.
    std::memcpy(&hundredths, values + i * 4, 4);
    // 25 hundredths become 250 ms, while 5 become 50 and are raised to 100. The product is 64-bit
    // because a large count times ten would not fit in 32 bits; it is then capped at the largest
    // int.
    int64_t ms = static_cast<int64_t>(hundredths) * 10;
    delays_[i] = static_cast<int>(std::max<int64_t>(100, std::min<int64_t>(ms, 0x7FFFFFFF)));
  }
  return true;
}

void AnimatedImage::SelectFrame(int index) {
  // An index out of range is ignored, so the current frame stays selected.
  if (!image_ || !IsAnimated() || index < 0 || static_cast<unsigned>(index) >= frame_count_) return;
  image_->SelectActiveFrame(&Gdiplus::FrameDimensionTime, static_cast<UINT>(index));
  current_frame_ = index;
}

bool AnimatedImage::DrawFrame(HDC hdc, const ZuRect& rect, int frame_index) {
  if (!image_) return false;
  // The chosen frame stays current for later calls with -1. A rejected index does not stop the
  // drawing: the frame selected before is drawn, stretched to the rectangle.
  if (frame_index != -1) SelectFrame(frame_index);
  Gdiplus::Graphics graphics(hdc);
  return graphics.DrawImage(image_.get(), rect.left, rect.top, rect.Width(), rect.Height()) == Gdiplus::Ok;
}
