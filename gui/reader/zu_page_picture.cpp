// The page picture read and written off the UI thread (see the header).
#include "gui/reader/zu_page_picture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/file_name_conversions.h"
#include "base/message_loop.h"
#include "base/thread.h"
#include "gdiplus.h"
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

// Rows of straight pixels (w x h, top first) shrunk as they come to w2 x h2 (each at most as large)
// premultiplied pixels: each new pixel the average of the premultiplied pixels it covers. Only one
// band of sums is held besides the result.
class RowShrinker {
 public:
  RowShrinker(int w, int h, int w2, int h2)
      : w_(w), h_(h), w2_(w2), h2_(h2), column_(static_cast<size_t>(w)), in_column_(static_cast<size_t>(w2), 0),
        sums_(static_cast<size_t>(w2) * 4, 0) {
    // Rows are appended as they are made: the picture's memory is written once, not zeroed first.
    out_.reserve(static_cast<size_t>(w2) * static_cast<size_t>(h2));
    for (int x = 0; x < w; ++x) {
      column_[static_cast<size_t>(x)] = static_cast<int>(static_cast<int64_t>(x) * w2 / w);
      ++in_column_[static_cast<size_t>(column_[static_cast<size_t>(x)])];
    }
    band_end_ = BandEnd(0);
  }
  void Add(int y, const uint32_t* row) {
    if (y != next_ || y2_ >= h2_) return;
    ++next_;
    for (int x = 0; x < w_; ++x) {
      const uint32_t p = Premultiply(row[x]);
      uint32_t* s = sums_.data() + static_cast<size_t>(column_[static_cast<size_t>(x)]) * 4;
      s[0] += p & 0xFF;
      s[1] += (p >> 8) & 0xFF;
      s[2] += (p >> 16) & 0xFF;
      s[3] += p >> 24;
    }
    ++band_rows_;
    if (next_ < band_end_) return;
    for (int x2 = 0; x2 < w2_; ++x2) {
      const uint32_t n = std::max(1u, in_column_[static_cast<size_t>(x2)] * band_rows_);
      const uint32_t* s = sums_.data() + static_cast<size_t>(x2) * 4;
      uint32_t p = 0;
      for (int k = 0; k < 4; ++k) p |= ((s[k] + n / 2) / n) << (8 * k);
      out_.push_back(p);
    }
    std::fill(sums_.begin(), sums_.end(), 0u);
    band_rows_ = 0;
    band_end_ = BandEnd(++y2_);
  }
  bool Complete() const { return next_ == h_ && y2_ == h2_; }
  std::vector<uint32_t> Take() { return std::move(out_); }

 private:
  int BandEnd(int y2) const { return static_cast<int>(static_cast<int64_t>(y2 + 1) * h_ / h2_); }
  int w_, h_, w2_, h2_;
  std::vector<uint32_t> out_;
  std::vector<int> column_;
  std::vector<uint32_t> in_column_;
  std::vector<uint32_t> sums_;
  int next_ = 0, y2_ = 0, band_end_ = 0;
  uint32_t band_rows_ = 0;
};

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

SharedPageBitmap* Decode(const std::u16string& path, const std::atomic<bool>* stop) {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(HookLock());
    hook = Hook();
  }
  if (hook) hook();
  std::string name;
  if (!base::WideToFileName(path, &name)) return nullptr;
  // The rows are shrunk as they are read: a PNG at the codecs' bound (256 MiB decoded) is never
  // held whole, only its kept copy.
  int w = 0, h = 0, w2 = 0, h2 = 0;
  std::unique_ptr<RowShrinker> shrinker;
  const bool read = velm::codec::DecodeFileRows(
      name,
      [&](int width, int height) {
        w = width;
        h = height;
        w2 = width;
        h2 = height;
        const double area = static_cast<double>(width) * height;
        if (area > static_cast<double>(kKeptPixels)) {
          const double s = std::sqrt(static_cast<double>(kKeptPixels) / area);
          w2 = std::max(1, static_cast<int>(width * s));
          h2 = std::max(1, static_cast<int>(height * s));
        }
        shrinker = std::make_unique<RowShrinker>(w, h, w2, h2);
        return true;
      },
      [&](int y, const uint32_t* row) {
        if (shrinker) shrinker->Add(y, row);
      },
      stop);
  if (!read || !shrinker || !shrinker->Complete()) return nullptr;
  return SharedPageBitmap::AdoptPixels(shrinker->Take(), w2, h2, ZuSize(w, h));
}

bool WritePng(const SharedPageBitmap* picture, const std::u16string& path, const std::atomic<bool>* stop) {
  std::string name;
  if (!picture || !base::WideToFileName(path, &name)) return false;
  if (const uint32_t* pixels = picture->Pixels())
    return velm::codec::WritePngFile(name, picture->Width(), picture->Height(), pixels, true, stop);
  // A picture GDI+ decoded (a small built-in one): its own encoder.
  CLSID clsid{};
  return picture->get() && ZuWidget::GetImageEncoderClsid(u"image/png", &clsid) >= 0 &&
         picture->get()->Save(path.c_str(), &clsid, nullptr) == Gdiplus::Ok;
}

PictureRef Own(SharedPageBitmap* picture) {
  return PictureRef(picture, [](SharedPageBitmap* p) {
    if (p) p->Release();
  });
}

SharedPageBitmap* NewReference(const PictureRef& picture) {
  if (picture) picture->AddRef();
  return picture.get();
}

bool Job::StartOnPictureThread(const std::shared_ptr<State>& state, std::function<void()> work) {
  base::MessageLoop* loop = base::MessageLoop::current();
  if (!loop) return false;
  scoped_refptr<base::SingleThreadTaskRunner> ui = loop->task_runner();
  state->post_to_ui = [ui](std::function<void()> answer) { ui->PostTask(FROM_HERE, base::Closure(std::move(answer))); };
  return RunOnPictureThread(std::move(work));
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
