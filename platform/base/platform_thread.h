// The calling thread: its id, its name for debuggers, sleeping and yielding.
#pragma once
#include <cstdint>
#include <string>

#include "base/time.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

using PlatformThreadId = uint32_t;  // the kernel's thread id, as a Win32 thread id

class PlatformThread {
 public:
  static PlatformThreadId CurrentId();
  // Names the thread (debuggers show the first 15 bytes).
  static void SetName(const std::string& name);
  static const std::string& GetName();
  static void Sleep(TimeDelta duration);  // real time
  static void YieldCurrentThread();
};

}  // namespace base

VELM_PLATFORM_API_END
