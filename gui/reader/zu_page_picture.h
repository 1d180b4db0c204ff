// The page picture read and written off the UI thread: a file decoded on the process's picture
// thread, shrunk to what a page can show, a picture written there as PNG, and the answers handed
// back to the UI thread (`Job`).
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/zu_geometry.h"

class SharedPageBitmap;
namespace Gdiplus {
class Bitmap;
}

namespace page_picture {

// A decoded picture is kept at most this large (64 MiB): a larger one is shrunk once, its sides in
// proportion, which still covers a page at the largest zoom. It is shrunk as its rows are read, so
// a PNG or JPEG of the largest picture the codecs take (64 Mi pixels, 256 MiB decoded) is never
// held whole (an interlaced PNG or another format is decoded whole first).
constexpr int64_t kKeptPixels = 16ll * 1024 * 1024;

// On the caller's thread, cheaply: a file that may hold a picture (a regular file within the bound
// picture files are read within, whose first bytes are those of a picture). Nothing else is read.
bool MayBePicture(const std::u16string& path);

// The size a picture of `full` pixels is kept at: itself, or shrunk within kKeptPixels.
ZuSize KeptSize(ZuSize full);
// The picture is smaller than the size its file is kept at (made at the size a page draws it).
bool KeptSmaller(const SharedPageBitmap* picture);

// The size a picture is wanted at, from the size of its file's picture (each side is made at most
// the file's; the whole picture is kept when the size asked for holds more pixels than that).
using Fit = std::function<ZuSize(ZuSize full)>;
// The size a picture of `full` pixels is made at: what `fit` asks for (each side at most the
// file's), or KeptSize(full) without a fit or when that asks for more pixels.
ZuSize SizeMade(ZuSize full, const Fit& fit);

// The file's picture, premultiplied, shrunk to at most kKeptPixels, or to what `fit` asks for (the
// size a page draws it at: a page's worth of memory, drawn pixel for pixel); null when it holds
// none, or when `stop` was set meanwhile (read before every row). Any thread; the result holds one
// reference. Its FullSize() is the file's picture's in either case. A photo stored turned (its
// EXIF orientation) comes upright, its sizes and `fit`'s too.
SharedPageBitmap* Decode(const std::u16string& path, const std::atomic<bool>* stop = nullptr, const Fit& fit = nullptr);

// A copy of a picture made from pixels, shrunk to `size` (each side at most its own; each pixel the
// average of those it covers), its FullSize() kept; null for a picture GDI+ decoded, or when `stop`
// was set meanwhile. Any thread; the result holds one reference.
SharedPageBitmap* Shrink(const SharedPageBitmap* picture, ZuSize size, const std::atomic<bool>* stop = nullptr);
// The same for premultiplied pixels (w x h) to w2 x h2 (each at most as large).
std::vector<uint32_t> ShrinkPixels(const uint32_t* pixels, int w, int h, int w2, int h2);

// The picture (its reduced copy when `from_reduced`) drawn at `size`, and of that drawing only the
// part `part` (the whole when it is (0, 0, size)): a copy the panel and its preview draw from
// pixel for pixel. Null when it cannot be made. Any thread: the picture is only read.
std::shared_ptr<Gdiplus::Bitmap> DrawnCopy(const SharedPageBitmap* picture, bool from_reduced, ZuSize size,
                                           const ZuRect& part);

// The picture written to `path` as PNG (its pixels as kept), under a temporary name renamed onto
// `path` once whole; false when the file could not be written whole or `stop` was set meanwhile
// (`path` is then left as it was). Any thread.
bool WritePng(const SharedPageBitmap* picture, const std::u16string& path, const std::atomic<bool>* stop = nullptr);

// The process's two threads for picture work, each running its jobs in turn, started with their
// first job and kept for the process's life. Posting a job never waits for them: the window's
// thread only takes a queue's lock, which its thread holds just to take its next job.
enum class Lane {
  // Reading, decoding, shrinking and writing pictures: one at a time, so one full-size picture at
  // most is held at once. Behind the window's thread on a busy machine (niceness 5, which the
  // threads a decode or a write starts take on): nothing of the window waits for it.
  kPictures,
  // The copies the panel and its preview draw from, each a page's worth of pixels made from a
  // picture already decoded: quick, and not kept behind a decode under way (a face waits for it).
  kCopies,
};
// Runs the job on that lane's thread. False when the thread cannot be had.
bool RunOn(Lane lane, std::function<void()> job);
inline bool RunOnPictureThread(std::function<void()> job) { return RunOn(Lane::kPictures, std::move(job)); }

// One piece of picture work of a UI object: `work` runs on a picture lane's thread (the picture
// thread unless asked otherwise) and its answer is handed to `done` on the UI loop that started it. Starting again, Cancel and the Job's end stop
// the work under way (its decode or write ends at its next row) and drop its answer, so only the
// latest work of an object is done to the end. Without a UI loop or the picture thread, `work`
// runs at once on the calling thread. `Await` hands the answer over at once when it comes within a
// bound (a window about to show its first paint). UI thread only, but for `work`.
class Job {
  struct State {
    std::atomic<bool> stop{false};
    bool finished = false;  // UI thread only
    // Posts to the UI loop that started the work (set when the work goes to the picture thread).
    std::function<void(std::function<void()>)> post_to_ui;
    // The answer's hand-over, once the work is done: run by the posted task or by Await, whichever
    // takes it first.
    std::mutex mu;
    std::condition_variable answered;
    std::function<void()> hand_over;
  };

 public:
  Job() = default;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  ~Job() { Cancel(); }

  template <typename T>
  void Start(std::function<T(const std::atomic<bool>& stop)> work, std::function<void(T)> done,
             Lane lane = Lane::kPictures) {
    Cancel();
    auto state = std::make_shared<State>();
    state_ = state;
    auto run = [state, work = std::move(work), done = std::move(done)](bool here) {
      if (state->stop.load()) return;
      T answer = work(state->stop);
      if (here) {
        Finish<T>(state, std::move(answer), done);
        return;
      }
      if (state->stop.load()) return;
      {
        std::lock_guard<std::mutex> lock(state->mu);
        state->hand_over = [state, answer = std::move(answer), done] { Finish<T>(state, answer, done); };
      }
      state->answered.notify_all();
      PostToUi(state, [state] { HandOver(state); });
    };
    if (StartOnLane(state, lane, [run] { run(false); })) return;
    run(true);
  }
  // Work started and not yet answered.
  bool Pending() const { return state_ && !state_->finished; }
  // Waits at most `limit` for the work under way and hands its answer over now, as its posted task
  // would. False when none is under way or it has not come within the limit (it is then handed
  // over when its task runs, as always).
  bool Await(std::chrono::milliseconds limit) {
    const std::shared_ptr<State> state = state_;
    if (!state || state->finished) return false;
    {
      std::unique_lock<std::mutex> lock(state->mu);
      if (!state->answered.wait_for(lock, limit, [&] { return static_cast<bool>(state->hand_over); })) return false;
    }
    HandOver(state);
    return state->finished;
  }
  void Cancel() {
    if (state_) state_->stop.store(true);
    state_.reset();
  }

 private:
  template <typename T>
  static void Finish(const std::shared_ptr<State>& state, T answer, const std::function<void(T)>& done) {
    if (state->stop.load()) return;
    state->finished = true;
    done(std::move(answer));
  }
  // False without a UI loop or the lane's thread (the work then runs on the caller's thread).
  static bool StartOnLane(const std::shared_ptr<State>& state, Lane lane, std::function<void()> work);
  static void PostToUi(const std::shared_ptr<State>& state, std::function<void()> answer) {
    state->post_to_ui(std::move(answer));
  }
  // On the UI thread: the answer handed over once, and released here.
  static void HandOver(const std::shared_ptr<State>& state) {
    std::function<void()> hand_over;
    {
      std::lock_guard<std::mutex> lock(state->mu);
      hand_over.swap(state->hand_over);
    }
    if (hand_over) hand_over();
  }

  std::shared_ptr<State> state_;
};

// A picture made on the picture thread, owned until it is handed over (released when dropped).
using PictureRef = std::shared_ptr<SharedPageBitmap>;
PictureRef Own(SharedPageBitmap* picture);
// A reference of the caller's own to the picture (null for none).
SharedPageBitmap* NewReference(const PictureRef& picture);

// A decode of the page options' picture on the picture thread that an apply clicked meanwhile may
// write: the apply takes the decode's picture instead of waiting for the panel (which may be gone by
// then) or decoding the file again. Only the decode's work holds a DecodeShare; once its last copy
// goes the decode is over (nothing decoded unless Keep was told a picture).
struct PendingDecode;
class DecodeShare {
 public:
  explicit DecodeShare(std::shared_ptr<PendingDecode> pending) : pending_(std::move(pending)) {}
  ~DecodeShare();
  DecodeShare(const DecodeShare&) = delete;
  DecodeShare& operator=(const DecodeShare&) = delete;
  // What the decode gave; `unreadable` when it found the file no picture (not when it was stopped):
  // an apply waiting for it with nothing else to write is then not made (the panel says why).
  void Keep(const PictureRef& picture, bool unreadable = false);

 private:
  std::shared_ptr<PendingDecode> pending_;
};
// A decode of `file` about to start (its work given a DecodeShare of it).
std::shared_ptr<PendingDecode> NewPendingDecode(const std::u16string& file);

// What an apply of the page options writes, and the arrangement stored with it.
struct ApplyRequest {
  PictureRef picture;  // the picture shown at the click (null while the one chosen is being decoded)
  // A decode under way of the picture to write: its picture is written when it gives one (of
  // `picture`'s full size when that is given, else the file is decoded again for the write when the
  // decode gave nothing: the panel went meanwhile).
  std::shared_ptr<PendingDecode> decode;
  std::u16string path;
  // The arrangement, as known at the click; else made from the picture once it is there.
  std::u16string settings;
  std::function<std::u16string(const SharedPageBitmap& picture)> settings_for;
};
// How an apply's write ended (handed to its asker once, on the UI loop).
struct ApplyOutcome {
  bool written = false;   // the file is there whole
  int error = 0;          // why not (errno) when known
  std::u16string settings;
  PictureRef picture;     // what was written (the pages may take it)
};

// The picture an apply of the page options writes to `path`, on the process's apply thread (at the
// window's priority, not behind the picture thread's work), under a temporary name beside it that is
// renamed onto it once whole. One at a time for the process, the latest asked for: starting another
// replaces it (one not begun is never written, one being written stops and leaves nothing, one
// written whose answer was not handed over yet is removed, as its asker never learns of it);
// starting one for the same picture (or the same decode), in the same folder, before the last is
// answered takes that write over instead (its path, arrangement and answer become the new one's; a
// file already written is renamed), so the same picture is not written twice. `done` gets the outcome
// on the UI loop that started the write, once; never for a write replaced. Without a UI loop the write
// is done at once. UI thread.
void StartApplyWrite(ApplyRequest request, std::function<void(const ApplyOutcome&)> done);
// The same for a picture at hand whose arrangement the asker keeps.
void StartApplyWrite(PictureRef picture, const std::u16string& path, std::function<void(bool written)> done);
// Every write under way is stopped and leaves nothing, as a later apply would replace it (one already
// handed over stays). Any thread.
void StopApplyWrites();
// On the way out, once no UI loop runs: the write for `path` (the latest) is finished by `deadline`
// (on a thread of the caller's when the apply thread has not begun it) and true is answered when the
// file is there whole, `*settings` (when given) getting its arrangement; otherwise it is stopped, its
// temporary file removed, and false is answered (also when the latest write is for another path, or
// none). Every other write under way is stopped the same way; an empty path stops them all.
bool FinishApplyWrite(const std::u16string& path, std::chrono::steady_clock::time_point deadline,
                      std::u16string* settings = nullptr);

// Test builds: a call the picture thread makes before each decode (a slow or held decode), one
// made before each apply's write (a slow write, on whichever thread writes it), and one the
// copies' thread makes before each copy.
void SetDecodeHookForTesting(std::function<void()> hook);
void SetApplyWriteHookForTesting(std::function<void()> hook);
void SetCopyHookForTesting(std::function<void()> hook);

}  // namespace page_picture
