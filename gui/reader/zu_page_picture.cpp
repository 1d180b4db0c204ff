// The page picture read and written off the UI thread (see the header).
#include "gui/reader/zu_page_picture.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/file_name_conversions.h"
#include "base/message_loop.h"
#include "base/platform_thread.h"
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

// Rows of pixels (w x h, top first) shrunk as they come to w2 x h2 (each at most as large)
// premultiplied pixels: each new pixel the average of the premultiplied pixels it covers. Only one
// band of sums is held besides the result. Each new column's pixels are summed in a run before they
// are added to the band's sums (adding each pixel to memory made every add wait for the one before).
class RowShrinker {
 public:
  // `premultiply`: the rows hold straight pixels (a decoder's), made premultiplied here.
  RowShrinker(int w, int h, int w2, int h2, bool premultiply)
      : w_(w), h_(h), w2_(w2), h2_(h2), premultiply_(premultiply), starts_(static_cast<size_t>(w2) + 1),
        sums_(static_cast<size_t>(w2) * 4, 0) {
    // Rows are appended as they are made: the picture's memory is written once, not zeroed first.
    out_.reserve(static_cast<size_t>(w2) * static_cast<size_t>(h2));
    // Column x goes to x * w2 / w (rounded down): new column x2 takes [starts_[x2], starts_[x2 + 1]).
    for (int x2 = 0; x2 <= w2; ++x2)
      starts_[static_cast<size_t>(x2)] = static_cast<int>((static_cast<int64_t>(x2) * w + w2 - 1) / w2);
    band_end_ = BandEnd(0);
  }
  void Add(int y, const uint32_t* row) {
    if (y != next_ || y2_ >= h2_) return;
    ++next_;
    uint64_t* s = sums_.data();
    for (int x2 = 0; x2 < w2_; ++x2, s += 4) {
      uint64_t b = 0, g = 0, r = 0, a = 0;
      const int end = starts_[static_cast<size_t>(x2) + 1];
      for (int x = starts_[static_cast<size_t>(x2)]; x < end; ++x) {
        uint32_t p = row[x];
        if (premultiply_ && (p >> 24) != 255) p = Premultiply(p);
        b += p & 0xFF;
        g += (p >> 8) & 0xFF;
        r += (p >> 16) & 0xFF;
        a += p >> 24;
      }
      s[0] += b;
      s[1] += g;
      s[2] += r;
      s[3] += a;
    }
    ++band_rows_;
    if (next_ < band_end_) return;
    s = sums_.data();
    for (int x2 = 0; x2 < w2_; ++x2, s += 4) {
      const uint64_t columns = static_cast<uint64_t>(starts_[static_cast<size_t>(x2) + 1] - starts_[static_cast<size_t>(x2)]);
      const uint64_t n = std::max<uint64_t>(1, columns * band_rows_);
      // (sum + n / 2) / n without a division per channel (they took longer than the sums): the
      // product is within 2^-44 of the quotient, which is an integer or at least 1 / n (2^-26)
      // below the next one, so the small nudge makes it round down exactly as the division does.
      const double inverse = 1.0 / static_cast<double>(n);
      uint32_t p = 0;
      for (int k = 0; k < 4; ++k)
        p |= static_cast<uint32_t>(static_cast<double>(s[k] + n / 2) * inverse + 1e-9) << (8 * k);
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
  bool premultiply_;
  std::vector<uint32_t> out_;
  std::vector<int> starts_;
  std::vector<uint64_t> sums_;
  int next_ = 0, y2_ = 0, band_end_ = 0;
  uint64_t band_rows_ = 0;
};

}  // namespace

ZuSize SizeMade(ZuSize full, const Fit& fit) {
  ZuSize kept = KeptSize(full);
  if (!fit) return kept;
  ZuSize want = fit(full);
  want = ZuSize(std::clamp(want.width, 1, full.width), std::clamp(want.height, 1, full.height));
  if (static_cast<int64_t>(want.width) * want.height > static_cast<int64_t>(kept.width) * kept.height) return kept;
  return want;
}

namespace {

std::mutex& HookLock() {
  static std::mutex lock;
  return lock;
}
std::function<void()>& Hook() {
  static std::function<void()> hook;
  return hook;
}
std::function<void()>& CopyHook() {
  static std::function<void()> hook;
  return hook;
}
void CallHook(std::function<void()>& (*which)()) {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(HookLock());
    hook = which();
  }
  if (hook) hook();
}

}  // namespace

bool MayBePicture(const std::u16string& path) {
  std::string name;
  return base::WideToFileName(path, &name) && velm::codec::LooksLikePictureFile(name);
}

ZuSize KeptSize(ZuSize full) {
  const double area = static_cast<double>(full.width) * full.height;
  if (area <= static_cast<double>(kKeptPixels)) return full;
  const double s = std::sqrt(static_cast<double>(kKeptPixels) / area);
  return ZuSize(std::max(1, static_cast<int>(full.width * s)), std::max(1, static_cast<int>(full.height * s)));
}

bool KeptSmaller(const SharedPageBitmap* picture) {
  return picture && picture->Width() < KeptSize(picture->FullSize()).width;
}

SharedPageBitmap* Decode(const std::u16string& path, const std::atomic<bool>* stop, const Fit& fit) {
  CallHook(&Hook);
  std::string name;
  if (!base::WideToFileName(path, &name)) return nullptr;
  // The rows are shrunk as they are read: a PNG at the codecs' bound (256 MiB decoded) is never
  // held whole, only its kept copy.
  ZuSize full, made;
  std::unique_ptr<RowShrinker> shrinker;
  const bool read = velm::codec::DecodeFileRows(
      name,
      [&](int width, int height) {
        full = ZuSize(width, height);
        made = SizeMade(full, fit);
        shrinker = std::make_unique<RowShrinker>(width, height, made.width, made.height, true);
        return true;
      },
      [&](int y, const uint32_t* row) {
        if (shrinker) shrinker->Add(y, row);
      },
      stop);
  if (!read || !shrinker || !shrinker->Complete()) return nullptr;
  return SharedPageBitmap::AdoptPixels(shrinker->Take(), made.width, made.height, full);
}

SharedPageBitmap* Shrink(const SharedPageBitmap* picture, ZuSize size, const std::atomic<bool>* stop) {
  const uint32_t* pixels = picture ? picture->Pixels() : nullptr;
  if (!pixels) return nullptr;
  const int w = picture->Width(), h = picture->Height();
  const int w2 = std::clamp(size.width, 1, w), h2 = std::clamp(size.height, 1, h);
  RowShrinker shrinker(w, h, w2, h2, false);
  for (int y = 0; y < h; ++y) {
    if (stop && stop->load(std::memory_order_relaxed)) return nullptr;
    shrinker.Add(y, pixels + static_cast<size_t>(y) * static_cast<size_t>(w));
  }
  return SharedPageBitmap::AdoptPixels(shrinker.Take(), w2, h2, picture->FullSize());
}

std::vector<uint32_t> ShrinkPixels(const uint32_t* pixels, int w, int h, int w2, int h2) {
  RowShrinker shrinker(w, h, w2, h2, false);
  for (int y = 0; y < h; ++y) shrinker.Add(y, pixels + static_cast<size_t>(y) * static_cast<size_t>(w));
  return shrinker.Take();
}

std::shared_ptr<Gdiplus::Bitmap> DrawnCopy(const SharedPageBitmap* picture, bool from_reduced, ZuSize size,
                                           const ZuRect& part) {
  CallHook(&CopyHook);
  Gdiplus::Bitmap* src = picture ? (from_reduced ? picture->Reduced() : picture->get()) : nullptr;
  if (!src || size.width <= 0 || size.height <= 0 || part.Width() <= 0 || part.Height() <= 0) return nullptr;
  auto made = std::make_shared<Gdiplus::Bitmap>(part.Width(), part.Height(), Gdiplus::PixelFormat32bppPARGB);
  if (made->GetLastStatus() != Gdiplus::Ok) return nullptr;
  // Drawn into an image of its own (no device context, so no lock the window's drawing takes);
  // the picture is only read.
  Gdiplus::Graphics g(made.get());
  if (g.DrawImage(src, Gdiplus::Rect(-part.left, -part.top, size.width, size.height), 0, 0,
                  static_cast<INT>(src->GetWidth()), static_cast<INT>(src->GetHeight()), Gdiplus::UnitPixel) != Gdiplus::Ok)
    return nullptr;
  return made;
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

bool Job::StartOnLane(const std::shared_ptr<State>& state, Lane lane, std::function<void()> work) {
  base::MessageLoop* loop = base::MessageLoop::current();
  if (!loop) return false;
  scoped_refptr<base::SingleThreadTaskRunner> ui = loop->task_runner();
  state->post_to_ui = [ui](std::function<void()> answer) { ui->PostTask(FROM_HERE, base::Closure(std::move(answer))); };
  return RunOn(lane, std::move(work));
}

namespace {

// A thread that runs its jobs in turn. It is started by the first job posted, without waiting for
// it to run (a thread made on a loaded machine may take a while to get a processor, and the window
// that posts must not wait for that), and kept for the process's life: it is never joined, so a
// window that ends while a picture is decoded does not wait for it (the decode's answer finds the
// window gone and is dropped). Its lock is held only to add or take a job.
class LaneThread {
 public:
  LaneThread(const char* name, int niceness) : name_(name), niceness_(niceness) {}

  bool Post(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!started_) {
        try {
          std::thread(&LaneThread::Run, this).detach();
        } catch (const std::system_error&) {
          return false;
        }
        started_ = true;
      }
      jobs_.push_back(std::move(job));
    }
    more_.notify_one();
    return true;
  }

 private:
  void Run() {
    base::PlatformThread::SetName(name_);
    // The threads a decode or a write starts from here take this niceness on.
    if (niceness_ != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceness_);
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mu_);
        more_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
      // What the job held (a picture, a file's bytes) goes here, not under the lock.
      job = nullptr;
    }
  }

  const char* name_;
  int niceness_;
  std::mutex mu_;
  std::condition_variable more_;
  std::deque<std::function<void()>> jobs_;
  bool started_ = false;
};

}  // namespace

bool RunOn(Lane lane, std::function<void()> job) {
  // Made once and never destroyed: jobs may still run while the process ends.
  static LaneThread* pictures = new LaneThread("PagePicture", 5);
  // At the window's own niceness: the panel's face and the preview wait for its copies, each of
  // a page's worth of pixels.
  static LaneThread* copies = new LaneThread("PictureCopies", 0);
  return (lane == Lane::kPictures ? pictures : copies)->Post(std::move(job));
}

#ifdef VELM_TEST_HOOKS
void SetDecodeHookForTesting(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(HookLock());
  Hook() = std::move(hook);
}
void SetCopyHookForTesting(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(HookLock());
  CopyHook() = std::move(hook);
}
#endif

}  // namespace page_picture
