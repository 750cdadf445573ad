#pragma once
// The clocks the client reads. Tests may replace both for the whole process.

#include <chrono>
#include <cstdint>

namespace vq::platform {

std::chrono::system_clock::time_point wall_now();
std::chrono::steady_clock::time_point monotonic_now();

// Whole seconds since 1970; 0 when the time is before 1970.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point t);
// Milliseconds since 1970, truncated; 0 when the time is before 1970.
std::uint64_t unix_millis(std::chrono::system_clock::time_point t);
inline std::uint64_t unix_seconds_now() { return unix_seconds(wall_now()); }

// Replaces the clocks while it lives. For tests; install before other threads
// read the clocks.
class ClockOverride {
 public:
  using WallFn = std::chrono::system_clock::time_point (*)();
  using MonotonicFn = std::chrono::steady_clock::time_point (*)();
  ClockOverride(WallFn wall, MonotonicFn monotonic);
  ~ClockOverride();
  ClockOverride(const ClockOverride&) = delete;
  ClockOverride& operator=(const ClockOverride&) = delete;

 private:
  WallFn previous_wall_;
  MonotonicFn previous_monotonic_;
};

}  // namespace vq::platform
