// The page picture read off the UI thread (see the header).
#include "gui/reader/zu_page_picture.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "base/file_name_conversions.h"
#include "base/thread.h"
#include "gui/reader/zu_novel_widget.h"
#include "win/codec_image.h"

namespace page_picture {
namespace {

uint32_t Premultiply(uint32_t p) {
  const uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  uint32_t out = a << 24;
  for (int shift = 0; shift < 24; shift += 8) out |= ((((p >> shift) & 0xFF) * a + 127) / 255) << shift;
  return out;
}

// Straight pixels (w x h) shrunk by averaging the premultiplied pixels each new pixel covers into
// premultiplied pixels (w2 x h2, each at most as large).
std::vector<uint32_t> Shrink(const std::vector<uint32_t>& from, int w, int h, int w2, int h2) {
  std::vector<uint32_t> to(static_cast<size_t>(w2) * static_cast<size_t>(h2));
  std::vector<int> column(static_cast<size_t>(w));
  std::vector<uint32_t> columns_in(static_cast<size_t>(w2), 0);
  for (int x = 0; x < w; ++x) {
    column[static_cast<size_t>(x)] = static_cast<int>(static_cast<int64_t>(x) * w2 / w);
    ++columns_in[static_cast<size_t>(column[static_cast<size_t>(x)])];
  }
  std::vector<uint32_t> sums(static_cast<size_t>(w2) * 4);
  int y = 0;
  for (int y2 = 0; y2 < h2; ++y2) {
    std::fill(sums.begin(), sums.end(), 0u);
    const int end = static_cast<int>(static_cast<int64_t>(y2 + 1) * h / h2);
    const int rows = end - y;
    for (; y < end; ++y) {
      const uint32_t* row = from.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
      for (int x = 0; x < w; ++x) {
        const uint32_t p = Premultiply(row[x]);
        uint32_t* s = sums.data() + static_cast<size_t>(column[static_cast<size_t>(x)]) * 4;
        s[0] += p & 0xFF;
        s[1] += (p >> 8) & 0xFF;
        s[2] += (p >> 16) & 0xFF;
        s[3] += p >> 24;
      }
    }
    uint32_t* out = to.data() + static_cast<size_t>(y2) * static_cast<size_t>(w2);
    for (int x2 = 0; x2 < w2; ++x2) {
      const uint32_t n = columns_in[static_cast<size_t>(x2)] * static_cast<uint32_t>(std::max(rows, 1));
      const uint32_t* s = sums.data() + static_cast<size_t>(x2) * 4;
      uint32_t p = 0;
      for (int k = 0; k < 4; ++k) p |= ((s[k] + n / 2) / std::max(n, 1u)) << (8 * k);
      out[x2] = p;
    }
  }
  return to;
}

std::mutex& HookLock() {
  static std::mutex lock;
  return lock;
}
std::function<void()>& Hook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

bool MayBePicture(const std::u16string& path) {
  std::string name;
  return base::WideToFileName(path, &name) && velm::codec::LooksLikePictureFile(name);
}

SharedPageBitmap* Decode(const std::u16string& path) {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(HookLock());
    hook = Hook();
  }
  if (hook) hook();
  std::string name;
  if (!base::WideToFileName(path, &name)) return nullptr;
  velm::codec::Image image;
  if (!velm::codec::DecodeFile(name, &image) || image.frames.empty() || image.width <= 0 || image.height <= 0)
    return nullptr;
  const int w = image.width, h = image.height;
  std::vector<uint32_t> pixels = std::move(image.frames.front().pixels);
  image.frames.clear();
  if (pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) return nullptr;
  const double area = static_cast<double>(w) * h;
  int w2 = w, h2 = h;
  if (area > static_cast<double>(kKeptPixels)) {
    const double s = std::sqrt(static_cast<double>(kKeptPixels) / area);
    w2 = std::max(1, static_cast<int>(w * s));
    h2 = std::max(1, static_cast<int>(h * s));
  }
  if (w2 != w || h2 != h) {
    std::vector<uint32_t> shrunk = Shrink(pixels, w, h, w2, h2);
    pixels = std::vector<uint32_t>();  // the full-size picture goes at once
    pixels = std::move(shrunk);
  } else {
    for (uint32_t& p : pixels) p = Premultiply(p);
  }
  return SharedPageBitmap::AdoptPixels(std::move(pixels), w2, h2, ZuSize(w, h));
}

bool RunOnPictureThread(std::function<void()> job) {
  // Started with the first picture and kept for the process's life: it is never joined, so a
  // window that ends while a picture is decoded does not wait for it (the decode's answer finds
  // the window gone and is dropped).
  static base::Thread* thread = [] {
    auto* t = new base::Thread("PagePicture");
    if (t->Start()) return t;
    delete t;
    return static_cast<base::Thread*>(nullptr);
  }();
  if (!thread) return false;
  return thread->task_runner()->PostTask(FROM_HERE, base::Closure(std::move(job)));
}

#ifdef VELM_TEST_HOOKS
void SetDecodeHookForTesting(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(HookLock());
  Hook() = std::move(hook);
}
#endif

}  // namespace page_picture
