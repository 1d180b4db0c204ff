// Sleep, the tick counts (over the platform's one monotonic clock), wall-clock time and the
// debugger output.
#include "win/kernel.h"

#include "base/clock.h"

#include <ctime>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// Serves waiting, tick counts, wall-clock time and debugger text from standard C++ and POSIX
// calls. GetLocalTime and GetSystemTime read the same realtime clock and differ only in the time
// zone conversion before the shared fill step. Debug text goes to stderr first and then to one
// process-wide sink guarded by a mutex. A scoped capture chains itself in front of the current
// sink, so captures must be destroyed in reverse order of creation.
void FillSystemTime(const struct tm& t, long nanos, LPSYSTEMTIME st) {
  st->wYear = static_cast<WORD>(t.tm_year + 1900);
  st->wMonth = static_cast<WORD>(t.tm_mon + 1);
  st->wDayOfWeek = static_cast<WORD>(t.tm_wday);
  st->wDay = static_cast<WORD>(t.tm_mday);
  st->wHour = static_cast<WORD>(t.tm_hour);
  st->wMinute = static_cast<WORD>(t.tm_min);
  // A leap second reported as 60 is shown as 59.
  st->wSecond = static_cast<WORD>(t.tm_sec > 59 ? 59 : t.tm_sec);
  st->wMilliseconds = static_cast<WORD>(nanos / 1000000);
}

struct DebugSink {
  std::mutex mu;
  velm::DebugOutputSink sink;
};

DebugSink& Sink() {
  static DebugSink* s = new DebugSink();
  return *s;
}

}  // namespace

extern "C" {

void Sleep(DWORD ms) {
  if (ms == 0) std::this_thread::yield();
  else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Keeps the low 32 bits, so the count wraps to 0 after 2^32 ms, about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(static_cast<uint64_t>(base::MonotonicMicros() / 1000)); }
ULONGLONG GetTickCount64() { return static_cast<ULONGLONG>(base::MonotonicMicros() / 1000); }
DWORD timeGetTime() { return GetTickCount(); }

void GetLocalTime(LPSYSTEMTIME st) {
  if (!st) return;
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm t {};
  localtime_r(&ts.tv_sec, &t);
  FillSystemTime(t, ts.tv_nsec, st);
}

void GetSystemTime(LPSYSTEMTIME st) {
  if (!st) return;
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm t {};
  gmtime_r(&ts.tv_sec, &t);
  FillSystemTime(t, ts.tv_nsec, st);
}

void OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  std::u16string s(text);
  std::string utf8 = velm::Utf16ToUtf8(s);
  std::fputs(utf8.c_str(), stderr);
  std::fflush(stderr);
  // The sink is copied under the lock and called after it is released, so a sink may itself print
  // or replace the sink without deadlocking.
  velm::DebugOutputSink sink;
  {
    std::lock_guard<std::mutex> l(Sink().mu);
    sink = Sink().sink;
  }
  if (sink) sink(s);
}

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  OutputDebugStringW(velm::Utf8ToUtf16(text).c_str());
}

}  // extern "C"

namespace velm {

void SetDebugOutputSink(DebugOutputSink sink) {
  std::lock_guard<std::mutex> l(Sink().mu);
  Sink().sink = std::move(sink);
}

struct ScopedDebugOutputCapture::State {
  std::mutex mu;
  std::u16string text;
  DebugOutputSink previous;
};

ScopedDebugOutputCapture::ScopedDebugOutputCapture() : state_(new State()) {
  State* st = state_;
  std::lock_guard<std::mutex> l(Sink().mu);
  // Read and replaced under one lock, so no other sink change can slip in between.
  st->previous = Sink().sink;
  Sink().sink = [st](const std::u16string& s) {
    {
      std::lock_guard<std::mutex> g(st->mu);
      st->text += s;
    }
    if (st->previous) st->previous(s);
  };
}

ScopedDebugOutputCapture::~ScopedDebugOutputCapture() {
  {
    std::lock_guard<std::mutex> l(Sink().mu);
    // The earlier sink goes back before the state is deleted, because the installed lambda holds a
    // pointer to it.
    Sink().sink = state_->previous;
  }
  delete state_;
}

std::u16string ScopedDebugOutputCapture::Text() const {
  std::lock_guard<std::mutex> l(state_->mu);
  return state_->text;
}

}  // namespace velm
