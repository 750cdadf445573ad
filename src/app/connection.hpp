#pragma once
// The shell's shared record, between the main thread (page loads, navigation
// policy, menu, retry command) and the connection monitor's thread.

#include <atomic>
#include <cstdint>

#include "platform/runtime/notify.hpp"
#include "url/url.hpp"

namespace vq::app {

struct Connection {
  explicit Connection(url::Url root, std::uint64_t started_at) : game_root(std::move(root)), load_started_at(started_at) {}

  // Never written after setup.
  const url::Url game_root;
  // Unix seconds when the game page load in progress started; 0 when none.
  std::atomic<std::uint64_t> load_started_at;
  // Wakes the monitor; keeps one wake-up.
  platform::Notify notify;
  // The recovery screen is shown or being shown.
  std::atomic<bool> recovering{false};
  // One-shot permission for the navigation policy to admit the recovery screen.
  std::atomic<bool> allow_recovery_navigation{false};
};

}  // namespace vq::app
