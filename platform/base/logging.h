// LOG, CHECK and DCHECK. Lines go to "debug.log" in the executable's folder (and ERROR and FATAL also
// to stderr). A failed CHECK logs "Check failed: <condition>. " and ends the process; a failed DCHECK
// logs the same line and processing goes on.
#pragma once
#include <sstream>
#include <string>
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace logging {

typedef int LogSeverity;
const LogSeverity LOG_VERBOSE = -1;
const LogSeverity LOG_INFO = 0;
const LogSeverity LOG_WARNING = 1;
const LogSeverity LOG_ERROR = 2;
const LogSeverity LOG_FATAL = 3;
const LogSeverity LOG_NUM_SEVERITIES = 4;
const LogSeverity LOG_DFATAL = LOG_ERROR;  // DCHECK failures: reported, not fatal

// Sees every finished line first; returning true keeps it out of the file (tests read lines this way).
// message_start is where the text after the "[...] " header begins.
typedef bool (*LogMessageHandlerFunction)(int severity, const char* file, int line, size_t message_start,
                                          const std::string& str);
void SetLogMessageHandler(LogMessageHandlerFunction handler);
LogMessageHandlerFunction GetLogMessageHandler();

// The log file ("debug.log" beside the executable unless changed). An empty path turns the file off.
void SetLogFilePath(const std::string& path);
std::string GetLogFilePath();
void SetMinLogLevel(int level);
int GetMinLogLevel();

class LogMessage {
 public:
  LogMessage(const char* file, int line, LogSeverity severity);
  // A failed check: the line starts "Check failed: <condition>. ".
  LogMessage(const char* file, int line, LogSeverity severity, const char* condition);
  ~LogMessage();
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  std::ostream& stream() { return stream_; }

 private:
  void Init(const char* file, int line);
  LogSeverity severity_;
  std::ostringstream stream_;
  size_t message_start_ = 0;
  const char* file_;
  int line_;
};

// Swallows the stream of a disabled or passed statement.
class LogMessageVoidify {
 public:
  void operator&(std::ostream&) {}
};

}  // namespace logging

#define LOG_IS_ON(severity) (::logging::LOG_##severity >= ::logging::GetMinLogLevel())
#define LOG(severity) \
  !LOG_IS_ON(severity) ? (void)0 : ::logging::LogMessageVoidify() & ::logging::LogMessage(__FILE__, __LINE__, ::logging::LOG_##severity).stream()
#define LOG_IF(severity, condition) \
  !(LOG_IS_ON(severity) && (condition)) ? (void)0 : ::logging::LogMessageVoidify() & ::logging::LogMessage(__FILE__, __LINE__, ::logging::LOG_##severity).stream()
#define DLOG(severity) LOG(severity)
#define DLOG_IF(severity, condition) LOG_IF(severity, condition)
#define VLOG(level) LOG_IF(INFO, false)

#define CHECK(condition)                                              \
  (condition) ? (void)0                                               \
              : ::logging::LogMessageVoidify() &                      \
                    ::logging::LogMessage(__FILE__, __LINE__, ::logging::LOG_FATAL, #condition).stream()
#define DCHECK(condition)                                             \
  (condition) ? (void)0                                               \
              : ::logging::LogMessageVoidify() &                      \
                    ::logging::LogMessage(__FILE__, __LINE__, ::logging::LOG_DFATAL, #condition).stream()

#define CHECK_OP_(a, op, b) CHECK((a)op(b))
#define CHECK_EQ(a, b) CHECK((a) == (b))
#define CHECK_NE(a, b) CHECK((a) != (b))
#define CHECK_LT(a, b) CHECK((a) < (b))
#define CHECK_LE(a, b) CHECK((a) <= (b))
#define CHECK_GT(a, b) CHECK((a) > (b))
#define CHECK_GE(a, b) CHECK((a) >= (b))
#define DCHECK_EQ(a, b) DCHECK((a) == (b))
#define DCHECK_NE(a, b) DCHECK((a) != (b))
#define DCHECK_LT(a, b) DCHECK((a) < (b))
#define DCHECK_LE(a, b) DCHECK((a) <= (b))
#define DCHECK_GT(a, b) DCHECK((a) > (b))
#define DCHECK_GE(a, b) DCHECK((a) >= (b))
#define NOTREACHED() DCHECK(false)
#define NOTIMPLEMENTED() LOG(ERROR) << "Not implemented reached in " << __func__

VELM_PLATFORM_API_END
