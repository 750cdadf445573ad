#pragma once
// A notifier that keeps one wake-up: notify_one() wakes the waiter, or, when
// nobody waits, is stored for the next wait; further ones merge into it. A
// waiter that gives up without taking the wake-up leaves it stored.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vq::platform {

class Notify {
 public:
  // Never blocks for long; safe from any thread.
  void notify_one() {
    {
      std::lock_guard lock(mutex_);
      stored_ = true;
    }
    ready_.notify_one();
  }

  // Waits until a wake-up is there (and takes it) or `deadline` passes.
  // True when a wake-up ended the wait.
  template <class Clock, class Duration>
  bool wait_until(std::chrono::time_point<Clock, Duration> deadline) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_until(lock, deadline, [this] { return stored_; })) return false;
    stored_ = false;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  bool stored_ = false;
};

}  // namespace vq::platform
