// The resource package (one process-wide zip archive, entries read whole), whole-file reads, and the
// skin images on top: decoded bitmaps by name, cached for the life of the process.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/zu_geometry.h"

#include "win32.h"

class PackageReader {
 public:
  PackageReader();
  ~PackageReader();
  PackageReader(const PackageReader&) = delete;
  PackageReader& operator=(const PackageReader&) = delete;

  // A new array the caller frees with delete[], or null (length 0). The first package opened in
  // the process is read, whatever later calls name, until Reopen. Any thread may read: one lock
  // keeps the archive's single read position and its replacement by Reopen in order.
  uint8_t* ReadEntry(const char* package_path, const char* entry_name, size_t* out_length);
  uint8_t* ReadEntryW(const WCHAR* package_path, const WCHAR* entry_name, size_t* out_length);
  void Open();
  void Reopen(const char* package_path);
  bool IsOpen() const;
  std::string package_path() const;
  // Forgets the archive and the opened flag (tests start from a fresh process state).
  void ResetForTesting();

 private:
  void OpenLocked();
  uint8_t* ReadLocked(std::string entry, size_t* out_length);

  mutable std::mutex mu_;
  void* archive_ = nullptr;  // unzFile
  std::string package_path_;
  // Where each entry lies, by its name in ASCII lower case, made on the first read of an archive:
  // a lookup by name would otherwise walk the whole directory for every entry read.
  std::unordered_map<std::string, std::pair<uint64_t, uint64_t>> index_;
  void* indexed_ = nullptr;  // the archive index_ describes
};

PackageReader* GetPackageReader();

// Entries larger than this are not read.
constexpr size_t kMaxPackageEntrySize = size_t{256} << 20;

// Replaces every occurrence, resuming after each inserted replacement; returns the count.
int ReplaceAll(std::string* text, const std::string& find, const std::string& replacement);

uint8_t* ReadWholeFile(const char* path, const char* mode, size_t* out_length);
uint8_t* ReadWholeFileW(const WCHAR* path, const WCHAR* mode, size_t* out_length);

// The framework's resource documents (layouts, world data) by name, read whole: the entry of res.dat
// in package mode, else the file under the skin folder (a name that leaves the folder is refused).
// The caller frees the buffer with delete[]; null (length 0) when nothing was read.
uint8_t* ReadResourceDocument(const std::u16string& name, size_t* out_length);

// A bitmap of an image file composed over opaque black, or null.
HBITMAP LoadBitmapFile(const std::u16string& path);

struct SkinImage {
  HBITMAP bitmap = nullptr;
  int width = 0;
  int height = 0;
  int scaled_width = 0;   // never set: skin images are not scaled
  int scaled_height = 0;
  bool valid = true;
  int last_word = 0;
};

class SkinImageCache {
 public:
  SkinImage* Find(const std::u16string& name) const;
  void Insert(const std::u16string& name, SkinImage* image);
  void ReloadAll();
  size_t size() const { return images_.size(); }

 private:
  std::map<std::u16string, SkinImage*> images_;
};

SkinImageCache* GetSkinImageCache();
// The cached image of a name, loaded on first use; the caller does not own it.
SkinImage* GetSkinImage(const std::u16string& name);
// The same lookup without the cache; the caller owns the record.
SkinImage* LoadSkinImage(const std::u16string& name);
void ReloadSkinImage(SkinImage* image, const std::u16string& name);
// A picture file the user chose, anywhere and named by its own bytes, as a skin image (over opaque
// black); it is no skin name, so no skin folder or package is looked in. Null when it does not
// load; the caller owns the record.
SkinImage* LoadSkinImageFromFile(const std::u16string& path);

namespace Gdiplus {
class Image;
}
// Package mode only: the entry "default\" + name as a GDI+ image, or null. The caller owns it.
Gdiplus::Image* LoadSkinGdipImage(const std::u16string& name);

// An image with frames along time (GIF), or a still one.
class AnimatedImage {
 public:
  AnimatedImage();
  ~AnimatedImage();
  AnimatedImage(const AnimatedImage&) = delete;
  AnimatedImage& operator=(const AnimatedImage&) = delete;
  void Clear();
  // From the package in package mode, else from the file of that name.
  bool Load(const std::u16string& name);
  // A skin image by its skin name ("pop_win/..."): the package entry "default/" + name, or in
  // skin-folder mode the file under the skin folder; absolute names and ".." are refused.
  bool LoadSkin(const std::u16string& name);
  bool IsAnimated() const { return frame_count_ > 1; }
  void SelectFrame(int index);
  // -1 keeps the current frame.
  bool DrawFrame(HDC hdc, const ZuRect& rect, int frame_index);
  unsigned frame_count() const { return frame_count_; }
  int current_frame() const { return current_frame_; }
  // Milliseconds per frame (at least 100); empty for a still image.
  const std::vector<int>& delays() const { return delays_; }

 private:
  std::unique_ptr<Gdiplus::Image> image_;
  unsigned frame_count_ = 0;
  int current_frame_ = 0;
  std::vector<int> delays_;
};
