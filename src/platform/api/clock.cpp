/*
 * Routes every clock read through two atomic function pointers that default to the system clocks,
 * so a ClockOverride can swap both and restore the previous pair when it is destroyed; the Unix
 * conversions clamp times before 1970 to 0.
 */
#include "platform/api/clock.hpp"

#include <atomic>

namespace vq::platform {
namespace {

std::chrono::system_clock::time_point system_wall() { return std::chrono::system_clock::now(); }
std::chrono::steady_clock::time_point system_monotonic() { return std::chrono::steady_clock::now(); }

std::atomic<ClockOverride::WallFn> wall_fn{&system_wall};
std::atomic<ClockOverride::MonotonicFn> monotonic_fn{&system_monotonic};

}  // namespace

std::chrono::system_clock::time_point wall_now() { return wall_fn.load(std::memory_order_acquire)(); }
std::chrono::steady_clock::time_point monotonic_now() { return monotonic_fn.load(std::memory_order_acquire)(); }

std::uint64_t unix_seconds(std::chrono::system_clock::time_point t) {
  auto since = t.time_since_epoch();
  // A negative count means before the epoch; returning 0 avoids casting a negative value to
  // unsigned.
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

std::uint64_t unix_millis(std::chrono::system_clock::time_point t) {
  auto since = t.time_since_epoch();
  if (since.count() < 0) return 0;
  // Whole seconds * 1000 + sub-second nanoseconds / 1e6. The clock counts
  // signed 64-bit nanoseconds, so the seconds stay below 2^34 and the product
  // cannot overflow 64 bits.
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
  return static_cast<std::uint64_t>(secs.count()) * 1000u + static_cast<std::uint64_t>(nanos.count()) / 1'000'000u;
}

ClockOverride::ClockOverride(WallFn wall, MonotonicFn monotonic)
    : previous_wall_(wall_fn.exchange(wall ? wall : &system_wall)),
      previous_monotonic_(monotonic_fn.exchange(monotonic ? monotonic : &system_monotonic)) {}

ClockOverride::~ClockOverride() {
  // Restores whatever was installed before, so nested overrides destroyed in reverse order unwind
  // layer by layer.
  wall_fn.store(previous_wall_);
  monotonic_fn.store(previous_monotonic_);
}

}  // namespace vq::platform
