// Time spans and points on the monotonic clock (clock.h), so tests that replace the clock move them too.
#pragma once
#include <cstdint>
#include <compare>
#include <limits>

#include "base/clock.h"
#include "velm_platform_export.h"

// Both types wrap a signed 64-bit count of microseconds, so arithmetic and comparison are plain
// integer operations with no overflow check. Keeping them apart lets the compiler reject adding
// two points in time, while subtracting one point from another gives a span.
VELM_PLATFORM_API_BEGIN

namespace base {

class TimeDelta {
 public:
  constexpr TimeDelta() = default;
  static constexpr TimeDelta FromMicroseconds(int64_t us) { return TimeDelta(us); }
  // The product must fit in 64 bits, as in the other conversions that multiply.
  static constexpr TimeDelta FromMilliseconds(int64_t ms) { return TimeDelta(ms * 1000); }
  static constexpr TimeDelta FromSeconds(int64_t s) { return TimeDelta(s * 1000000); }
  // Adding a positive span to this overflows, so test for it before computing a deadline.
  static constexpr TimeDelta Max() { return TimeDelta(std::numeric_limits<int64_t>::max()); }

  constexpr int64_t InMicroseconds() const { return us_; }
  // Division drops the fraction toward zero: 1999 microseconds give 1, and -1500 give -1.
  constexpr int64_t InMilliseconds() const { return us_ / 1000; }
  // For spans of zero or more, a started millisecond counts as a whole one: 1 gives 1000 / 1000 =
  // 1, 1000 gives 1999 / 1000 = 1, and 0 stays 0. A short wait thus does not turn into no wait.
  constexpr int64_t InMillisecondsRoundedUp() const { return (us_ + 999) / 1000; }
  constexpr double InMillisecondsF() const { return static_cast<double>(us_) / 1000.0; }
  constexpr int64_t InSeconds() const { return us_ / 1000000; }
  constexpr bool is_zero() const { return us_ == 0; }

  constexpr TimeDelta operator+(TimeDelta o) const { return TimeDelta(us_ + o.us_); }
  constexpr TimeDelta operator-(TimeDelta o) const { return TimeDelta(us_ - o.us_); }
  constexpr TimeDelta operator*(int64_t n) const { return TimeDelta(us_ * n); }
  TimeDelta& operator+=(TimeDelta o) { us_ += o.us_; return *this; }
  TimeDelta& operator-=(TimeDelta o) { us_ -= o.us_; return *this; }
  constexpr auto operator<=>(const TimeDelta&) const = default;

 private:
  constexpr explicit TimeDelta(int64_t us) : us_(us) {}
  int64_t us_ = 0;
};

// A point on the monotonic clock.
class TimeTicks {
 public:
  constexpr TimeTicks() = default;
  static TimeTicks Now() { return TimeTicks(MonotonicMicros()); }
  static constexpr TimeTicks FromInternalValue(int64_t us) { return TimeTicks(us); }
  constexpr int64_t ToInternalValue() const { return us_; }
  // Zero doubles as "not set", which is what a default-constructed value holds.
  constexpr bool is_null() const { return us_ == 0; }

  constexpr TimeTicks operator+(TimeDelta d) const { return TimeTicks(us_ + d.InMicroseconds()); }
  constexpr TimeTicks operator-(TimeDelta d) const { return TimeTicks(us_ - d.InMicroseconds()); }
  // Negative when o is the later point.
  constexpr TimeDelta operator-(TimeTicks o) const { return TimeDelta::FromMicroseconds(us_ - o.us_); }
  constexpr auto operator<=>(const TimeTicks&) const = default;

 private:
  constexpr explicit TimeTicks(int64_t us) : us_(us) {}
  int64_t us_ = 0;
};

}  // namespace base

VELM_PLATFORM_API_END
