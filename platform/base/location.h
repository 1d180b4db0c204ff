// Where a task was posted from; kept with the task for log lines.
#pragma once
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

class Location {
 public:
  constexpr Location() = default;
  constexpr Location(const char* function, const char* file, int line)
      : function_(function), file_(file), line_(line) {}
  constexpr const char* function_name() const { return function_; }
  constexpr const char* file_name() const { return file_; }
  constexpr int line_number() const { return line_; }

 private:
  const char* function_ = "";
  const char* file_ = "";
  int line_ = 0;
};

}  // namespace base

namespace tracked_objects {
using Location = base::Location;
}

#define FROM_HERE ::base::Location(__func__, __FILE__, __LINE__)

VELM_PLATFORM_API_END
