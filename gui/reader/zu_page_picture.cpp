// The page picture read and written off the UI thread (see the header).
#include "gui/reader/zu_page_picture.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
#include "gui/public/zu_gui_init.h"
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
// Rows of a photo stored turned are shrunk as stored and their new rows put straight where they
// stand upright (`turn`), a few at a time: the result is the upright picture, never turned as a
// second copy.
class RowShrinker {
 public:
  // `premultiply`: the rows hold straight pixels (a decoder's), made premultiplied here.
  RowShrinker(int w, int h, int w2, int h2, bool premultiply,
              velm::codec::Orientation turn = velm::codec::Orientation::kNone)
      : w_(w), h_(h), w2_(w2), h2_(h2), premultiply_(premultiply), turn_(turn), starts_(static_cast<size_t>(w2) + 1),
        sums_(static_cast<size_t>(w2) * 4, 0) {
    // Rows are appended as they are made: the picture's memory is written once, not zeroed first.
    // A turned picture's rows land anywhere in it, so it is made whole first.
    if (turn_ == velm::codec::Orientation::kNone) {
      out_.reserve(static_cast<size_t>(w2) * static_cast<size_t>(h2));
    } else {
      out_.resize(static_cast<size_t>(w2) * static_cast<size_t>(h2));
      band_.reserve(static_cast<size_t>(w2) * velm::codec::kPlaceBand);
    }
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
    std::vector<uint32_t>& target = turn_ == velm::codec::Orientation::kNone ? out_ : band_;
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
      target.push_back(p);
    }
    std::fill(sums_.begin(), sums_.end(), 0u);
    band_rows_ = 0;
    band_end_ = BandEnd(++y2_);
    if (turn_ != velm::codec::Orientation::kNone &&
        (band_.size() == static_cast<size_t>(w2_) * velm::codec::kPlaceBand || y2_ == h2_)) {
      const int rows = static_cast<int>(band_.size() / static_cast<size_t>(w2_));
      const int upright_w = velm::codec::SwapsSides(turn_) ? h2_ : w2_;
      velm::codec::PlaceRows(band_.data(), y2_ - rows, rows, w2_, h2_, turn_, reinterpret_cast<uint8_t*>(out_.data()),
                             static_cast<ptrdiff_t>(upright_w) * 4);
      band_.clear();
    }
  }
  bool Complete() const { return next_ == h_ && y2_ == h2_; }
  std::vector<uint32_t> Take() { return std::move(out_); }

 private:
  int BandEnd(int y2) const { return static_cast<int>(static_cast<int64_t>(y2 + 1) * h_ / h2_); }
  int w_, h_, w2_, h2_;
  bool premultiply_;
  velm::codec::Orientation turn_;
  std::vector<uint32_t> out_;
  std::vector<uint32_t> band_;  // a turned picture's new rows not yet put in place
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
std::function<void()>& WriteHook() {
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
  // held whole, only its kept copy. A photo stored turned (its EXIF orientation) is sized upright
  // and shrunk as stored, each new row put where it stands upright.
  ZuSize full, made;  // upright
  velm::codec::Orientation turn = velm::codec::Orientation::kNone;
  std::unique_ptr<RowShrinker> shrinker;
  const bool read = velm::codec::DecodeFileRows(
      name,
      [&](int width, int height, velm::codec::Orientation orientation) {
        turn = orientation;
        const bool swaps = velm::codec::SwapsSides(turn);
        full = swaps ? ZuSize(height, width) : ZuSize(width, height);
        made = SizeMade(full, fit);
        shrinker = std::make_unique<RowShrinker>(width, height, swaps ? made.height : made.width,
                                                 swaps ? made.width : made.height, true, turn);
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

// A decode an apply may take its picture from: guarded by the writes' lock.
struct PendingDecode {
  std::u16string file;
  bool over = false;
  bool unreadable = false;  // it ended on a file that is no picture
  PictureRef picture;       // what it decoded (null: nothing, or it was stopped)
};

namespace {

// One apply's write (see StartApplyWrite). Its state but `stop` is guarded by the writes' lock; the
// file is named under that lock too, so that a write replaced is either named before or never.
struct ApplyWrite {
  PictureRef picture;                     // what is written: the asker's, then the decode's when it gives one
  std::shared_ptr<PendingDecode> decode;  // the decode whose picture is written, when there is one
  std::u16string path;                    // may be given another apply's of the same picture before naming
  std::u16string settings;                // the arrangement stored with it; else made by settings_for
  std::function<std::u16string(const SharedPageBitmap&)> settings_for;
  std::function<void(const ApplyOutcome&)> done;  // the asker's, handed the outcome once
  std::atomic<bool> stop{false};
  enum class Phase { kQueued, kWriting, kDone } phase = Phase::kQueued;
  bool abandoned = false;    // replaced, or out of time at the end: never named, nothing left
  bool written = false;      // the file has its name, whole
  bool handed_over = false;  // its asker knows of it (it may be named in the settings)
  int error = 0;             // why the write failed (errno), when it did
  std::string temporary;     // the temporary file while it is there
};

struct ApplyWrites {
  std::mutex mu;
  // Told of every change of a write's phase, of a decode's end and of a write given up.
  std::condition_variable changed;
  // The writes not yet done, and the latest (done or not).
  std::vector<std::shared_ptr<ApplyWrite>> live;
  std::shared_ptr<ApplyWrite> latest;
};

ApplyWrites& Writes() {
  static ApplyWrites* writes = new ApplyWrites;  // used by writers to the process's end
  return *writes;
}

// Under the writes' lock: the write will never be named, and leaves nothing. A write already named
// but not handed over is removed: nobody will name it in the settings.
void AbandonLocked(ApplyWrite* w) {
  if (w->handed_over) return;
  w->abandoned = true;
  w->stop.store(true);
  if (!w->temporary.empty()) ::unlink(w->temporary.c_str());
  w->temporary.clear();
  if (w->written) {
    std::string name;
    if (base::WideToFileName(w->path, &name)) ::unlink(name.c_str());
    w->written = false;
  }
  // A write waiting for its decode gives up.
  Writes().changed.notify_all();
}

// Under the writes' lock: the arrangement stored with the write (made from its picture when the
// click could not know it yet).
std::u16string SettingsLocked(ApplyWrite* w) {
  if (w->settings.empty() && w->settings_for && w->picture) w->settings = w->settings_for(*w->picture);
  return w->settings;
}

// On the writing thread: the picture to write. A decode under way is waited for and its picture
// taken (the asker's own is kept when the decode gives another size); when it gave nothing (its
// panel went, which stops it) the file is decoded here. Null when there is none, or when stopped.
PictureRef TakePictureToWrite(const std::shared_ptr<ApplyWrite>& w) {
  ApplyWrites& writes = Writes();
  std::u16string file;
  {
    std::unique_lock<std::mutex> lock(writes.mu);
    const std::shared_ptr<PendingDecode> decode = w->decode;
    if (!decode) return w->picture;
    writes.changed.wait(lock, [&] { return decode->over || w->stop.load(); });
    if (w->stop.load()) return nullptr;
    // The file chosen is no picture and nothing else was asked for: the apply is not made (the
    // panel says the file cannot be read), and nobody is answered.
    if (decode->unreadable && !w->picture) {
      AbandonLocked(w.get());
      return nullptr;
    }
    if (decode->picture && (!w->picture || decode->picture->FullSize() == w->picture->FullSize())) {
      w->picture = decode->picture;
      return w->picture;
    }
    file = decode->file;
  }
  PictureRef decoded = Own(Decode(file, &w->stop));
  std::lock_guard<std::mutex> lock(writes.mu);
  if (decoded && (!w->picture || decoded->FullSize() == w->picture->FullSize())) w->picture = decoded;
  return w->stop.load() ? nullptr : w->picture;
}

// Writes the picture, on whichever thread claimed the write.
void RunApplyWrite(const std::shared_ptr<ApplyWrite>& w) {
  CallHook(&WriteHook);
  ApplyWrites& writes = Writes();
  const PictureRef picture = TakePictureToWrite(w);
  std::string name;
  const uint32_t* pixels = picture ? picture->Pixels() : nullptr;
  int error = 0;
  if (pixels && base::WideToFileName(w->path, &name)) {
    velm::codec::PngFileNaming naming;
    naming.begun = [&writes, w](const std::string& temporary) {
      std::lock_guard<std::mutex> lock(writes.mu);
      if (w->abandoned) return false;
      w->temporary = temporary;
      return true;
    };
    naming.name = [&writes, w](const std::string& temporary, const std::string&) {
      std::lock_guard<std::mutex> lock(writes.mu);
      w->temporary.clear();
      // The path of the latest apply it was given (in the same folder, as the temporary file is).
      std::string path;
      if (w->abandoned || !base::WideToFileName(w->path, &path) || ::rename(temporary.c_str(), path.c_str()) != 0)
        return false;
      w->written = true;
      return true;
    };
    if (!velm::codec::WritePngFile(name, picture->Width(), picture->Height(), pixels, true, &w->stop, &naming))
      error = errno;
  } else if (picture || !w->stop.load()) {
    error = EINVAL;  // nothing that can be written as PNG (a file that no longer holds a picture)
  }
  std::lock_guard<std::mutex> lock(writes.mu);
  if (!w->written) w->error = error != 0 ? error : EIO;
  w->phase = ApplyWrite::Phase::kDone;
  writes.live.erase(std::remove(writes.live.begin(), writes.live.end(), w), writes.live.end());
  writes.changed.notify_all();
}

// The write claimed for this thread, unless it was begun elsewhere or given up meanwhile.
bool ClaimLocked(ApplyWrite* w) {
  if (w->phase != ApplyWrite::Phase::kQueued || w->abandoned) return false;
  w->phase = ApplyWrite::Phase::kWriting;
  return true;
}

// The folder part of a path, its last '/' kept.
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u'/');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

// Under the writes' lock: the write is of the picture the request asks for (the same decode, or the
// picture that write was given or took from its decode).
bool SamePictureLocked(const ApplyWrite* w, const ApplyRequest& request) {
  if (request.decode) return request.decode == w->decode;
  if (!request.picture) return false;
  if (w->decode) return w->decode->picture.get() == request.picture.get() || w->picture.get() == request.picture.get();
  return w->picture.get() == request.picture.get();
}

// Under the writes' lock: the latest write, of the same picture and not yet answered, is given this
// apply's path, arrangement and answer instead of a write of its own (the file's bytes are the
// picture's alone, whatever the arrangement): a second click, or twenty, write the photo once, and
// one under way is not begun again. One already named is renamed. False when it cannot be (another
// picture, another folder, answered already).
bool RetargetLocked(ApplyWrite* w, ApplyRequest* request, std::function<void(const ApplyOutcome&)>* done) {
  if (!w || w->abandoned || w->handed_over || !SamePictureLocked(w, *request) || FolderOf(w->path) != FolderOf(request->path))
    return false;
  if (w->written && w->path != request->path) {
    std::string from, to;
    if (!base::WideToFileName(w->path, &from) || !base::WideToFileName(request->path, &to) ||
        ::rename(from.c_str(), to.c_str()) != 0)
      return false;
  }
  w->path = request->path;
  w->settings = std::move(request->settings);
  w->settings_for = std::move(request->settings_for);
  w->done = std::move(*done);
  return true;
}

// Runs the job on the thread applies are written on, one for the process, made by the UI thread at
// its priority: the picture the person applied is not kept behind the picture thread's work (nor at
// its niceness, which a busy machine would make tens of seconds), and the end finds it far along.
bool RunOnApplyThread(std::function<void()> job) {
  static LaneThread* thread = new LaneThread("PageApply", 0);
  return thread->Post(std::move(job));
}

}  // namespace

DecodeShare::~DecodeShare() {
  if (!pending_) return;
  std::lock_guard<std::mutex> lock(Writes().mu);
  pending_->over = true;
  Writes().changed.notify_all();
}

void DecodeShare::Keep(const PictureRef& picture, bool unreadable) {
  if (!pending_) return;
  std::lock_guard<std::mutex> lock(Writes().mu);
  if (!pending_->over) {
    pending_->picture = picture;
    pending_->unreadable = !picture && unreadable;
  }
  pending_->over = true;
  Writes().changed.notify_all();
}

std::shared_ptr<PendingDecode> NewPendingDecode(const std::u16string& file) {
  auto pending = std::make_shared<PendingDecode>();
  pending->file = file;
  return pending;
}

void StartApplyWrite(ApplyRequest request, std::function<void(const ApplyOutcome&)> done) {
  ApplyWrites& writes = Writes();
  {
    std::lock_guard<std::mutex> lock(writes.mu);
    const std::shared_ptr<ApplyWrite> latest = writes.latest;
    if (RetargetLocked(latest.get(), &request, &done)) {
      // Earlier writes still stopping are no longer wanted either way.
      for (const auto& other : writes.live)
        if (other != latest) AbandonLocked(other.get());
      return;
    }
  }
  auto w = std::make_shared<ApplyWrite>();
  w->picture = std::move(request.picture);
  w->decode = std::move(request.decode);
  w->path = request.path;
  w->settings = std::move(request.settings);
  w->settings_for = std::move(request.settings_for);
  w->done = std::move(done);
  {
    std::lock_guard<std::mutex> lock(writes.mu);
    for (const auto& other : writes.live) AbandonLocked(other.get());
    if (writes.latest) AbandonLocked(writes.latest.get());
    writes.live.push_back(w);
    writes.latest = w;
  }
  // The answer, on the UI loop: never for a write replaced meanwhile, to the asker it was last given.
  auto hand_over = [w] {
    ApplyOutcome outcome;
    std::function<void(const ApplyOutcome&)> done;
    {
      std::lock_guard<std::mutex> lock(Writes().mu);
      if (w->abandoned || w->handed_over) return;
      w->handed_over = true;
      outcome.written = w->written;
      outcome.error = w->written ? 0 : w->error;
      outcome.settings = SettingsLocked(w.get());
      outcome.picture = w->picture;
      done = std::move(w->done);
      // The picture is the asker's again (the pages may take it); the write holds it no longer.
      w->picture.reset();
      w->decode.reset();
    }
    if (done) done(outcome);
  };
  base::MessageLoop* loop = base::MessageLoop::current();
  if (loop) {
    scoped_refptr<base::SingleThreadTaskRunner> ui = loop->task_runner();
    const bool posted = RunOnApplyThread([w, ui, hand_over] {
      {
        std::lock_guard<std::mutex> lock(Writes().mu);
        if (!ClaimLocked(w.get())) return;
      }
      RunApplyWrite(w);
      ui->PostTask(FROM_HERE, base::Closure(hand_over));
    });
    if (posted) return;
  }
  {
    std::lock_guard<std::mutex> lock(writes.mu);
    ClaimLocked(w.get());
  }
  RunApplyWrite(w);
  hand_over();
}

void StartApplyWrite(PictureRef picture, const std::u16string& path, std::function<void(bool written)> done) {
  ApplyRequest request;
  request.picture = std::move(picture);
  request.path = path;
  StartApplyWrite(std::move(request), [done = std::move(done)](const ApplyOutcome& outcome) {
    if (done) done(outcome.written);
  });
}

void StopApplyWrites() {
  ApplyWrites& writes = Writes();
  std::lock_guard<std::mutex> lock(writes.mu);
  for (const auto& w : writes.live) AbandonLocked(w.get());
  if (writes.latest) AbandonLocked(writes.latest.get());
}

bool FinishApplyWrite(const std::u16string& path, std::chrono::steady_clock::time_point deadline,
                      std::u16string* settings) {
  ApplyWrites& writes = Writes();
  std::unique_lock<std::mutex> lock(writes.mu);
  const std::shared_ptr<ApplyWrite> w = writes.latest;
  for (const auto& other : writes.live)
    if (other != w) AbandonLocked(other.get());
  if (!w || path.empty() || w->path != path) {
    if (w) AbandonLocked(w.get());
    return false;
  }
  auto answer = [&] {
    w->handed_over = true;
    if (settings) *settings = SettingsLocked(w.get());
    return true;
  };
  if (w->handed_over || w->phase == ApplyWrite::Phase::kDone) return w->written && answer();
  if (std::chrono::steady_clock::now() >= deadline) {
    AbandonLocked(w.get());
    return false;
  }
  // Not begun by the apply thread (behind a write being stopped): written on a thread of this
  // one's, as the process goes, within the grace.
  if (ClaimLocked(w.get())) std::thread([w] { RunApplyWrite(w); }).detach();
  writes.changed.wait_until(lock, deadline, [&] { return w->phase == ApplyWrite::Phase::kDone; });
  if (w->written) return answer();
  AbandonLocked(w.get());
  return false;
}

}  // namespace page_picture

extern "C" int ZuGuiFinishPageImageWrite(const WCHAR* path, uint32_t within_ms, WCHAR* settings, uint32_t settings_size) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(within_ms);
  std::u16string arrangement;
  const bool written =
      page_picture::FinishApplyWrite(path ? std::u16string(path) : std::u16string(), deadline, &arrangement);
  if (settings && settings_size > 0) {
    const size_t n = std::min<size_t>(arrangement.size(), settings_size - 1);
    std::copy(arrangement.begin(), arrangement.begin() + static_cast<std::ptrdiff_t>(n), settings);
    settings[n] = 0;
  }
  return written ? 1 : 0;
}

namespace page_picture {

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
void SetApplyWriteHookForTesting(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(HookLock());
  WriteHook() = std::move(hook);
}
void SetCopyHookForTesting(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(HookLock());
  CopyHook() = std::move(hook);
}
#endif

}  // namespace page_picture
