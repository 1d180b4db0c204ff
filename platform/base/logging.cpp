/*
 * Builds one log line per LogMessage: the constructor writes the prefix, message text is streamed
 * after it, and the destructor ends the line and hands it out. A handler, when set, gets the line
 * first; if it returns false, the line goes to the log file and, from LOG_ERROR up, to stderr as
 * well. The handler and the level are atomics, while the log file and its path share one mutex.
 */
#include "base/logging.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/platform_thread.h"

namespace logging {
namespace {

const char* const kSeverityNames[] = {"INFO", "WARNING", "ERROR", "FATAL"};

std::atomic<LogMessageHandlerFunction> g_handler{nullptr};
std::atomic<int> g_min_level{LOG_INFO};

struct LogFile {
  std::mutex mu;
  bool path_set = false;
  std::string path;
  FILE* file = nullptr;
};
LogFile& File() {
  static auto* f = new LogFile;  // lines may be written while the process exits
  return *f;
}

std::string DefaultLogPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return "debug.log";
  std::string exe(buf, static_cast<size_t>(n));
  // Keeps the folder with its slash: "/opt/x/app" gives "/opt/x/debug.log".
  return exe.substr(0, exe.rfind('/') + 1) + "debug.log";
}

void WriteToFile(const std::string& line) {
  LogFile& f = File();
  std::lock_guard<std::mutex> lock(f.mu);
  if (!f.path_set) {
    f.path = DefaultLogPath();
    f.path_set = true;
  }
  // An empty path set by SetLogFilePath turns the file off.
  if (f.path.empty()) return;
  if (!f.file) {
    // Appends to what is there. After a failed open the file stays null, so the next line tries
    // again.
    f.file = fopen(f.path.c_str(), "ae");
    if (!f.file) return;
  }
  fwrite(line.data(), 1, line.size(), f.file);
  // Flushed line by line so that a fatal line is out of the buffer before abort().
  fflush(f.file);
}

}  // namespace

void SetLogMessageHandler(LogMessageHandlerFunction handler) { g_handler = handler; }
LogMessageHandlerFunction GetLogMessageHandler() { return g_handler; }

void SetLogFilePath(const std::string& path) {
  LogFile& f = File();
  std::lock_guard<std::mutex> lock(f.mu);
  // The new path is opened only when the next line is written.
  if (f.file) fclose(f.file);
  f.file = nullptr;
  f.path = path;
  f.path_set = true;
}

std::string GetLogFilePath() {
  LogFile& f = File();
  std::lock_guard<std::mutex> lock(f.mu);
  if (!f.path_set) {
    f.path = DefaultLogPath();
    f.path_set = true;
  }
  return f.path;
}

void SetMinLogLevel(int level) { g_min_level = level < LOG_FATAL ? level : LOG_FATAL; }
int GetMinLogLevel() { return g_min_level; }

LogMessage::LogMessage(const char* file, int line, LogSeverity severity)
    : severity_(severity), file_(file), line_(line) {
  Init(file, line);
}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity, const char* condition)
    : severity_(severity), file_(file), line_(line) {
  Init(file, line);
  stream_ << "Check failed: " << condition << ". ";
}

void LogMessage::Init(const char* file, int line) {
  const char* base = file;
  for (const char* p = file; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  localtime_r(&ts.tv_sec, &tm);
  char stamp[64];
  snprintf(stamp, sizeof(stamp), "%02d%02d/%02d%02d%02d.%03ld", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
           tm.tm_sec, ts.tv_nsec / 1000000);
  // Keeps the index inside kSeverityNames for severities out of range.
  int sev = severity_ < 0 ? 0 : (severity_ >= LOG_NUM_SEVERITIES ? LOG_FATAL : severity_);
  stream_ << '[' << getpid() << ':' << base::PlatformThread::CurrentId() << ':' << stamp << ':'
          << (severity_ < 0 ? "VERBOSE" : kSeverityNames[sev]) << ':' << base << '(' << line << ")] ";
  // Marks where the prefix ends; "Check failed" is added after this, so it counts as message.
  message_start_ = stream_.str().size();
}

LogMessage::~LogMessage() {
  stream_ << '\n';
  std::string line = stream_.str();
  LogMessageHandlerFunction handler = g_handler;
  bool handled = handler && handler(severity_, file_, line_, message_start_, line);
  if (!handled) {
    WriteToFile(line);
    if (severity_ >= LOG_ERROR) {
      fwrite(line.data(), 1, line.size(), stderr);
      fflush(stderr);
    }
  }
  // Runs even when the handler took the line.
  if (severity_ == LOG_FATAL) abort();
}

}  // namespace logging
