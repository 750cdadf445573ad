#pragma once
// A one-shot channel that carries no value: the sending half may live on any
// thread, the receiving half is awaited by one coroutine of the run time.
//
// The receiver completes once a signal was sent or the sender was dropped, and
// stays complete: every later wait completes at once. A signal sent after the
// receiver has gone is discarded. Neither half ever blocks: sending only marks
// the channel and posts a wake-up to the receiver's executor.
//
// The receiver is bound to an executor that runs one handler at a time (a
// strand, or an io_context run by one thread); the coroutine that waits on it
// must run on that executor. The wait is an Asio asynchronous operation with
// per-operation cancellation, so it can take part in a parallel group.

#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/cancellation_type.hpp>
#include <asio/compose.hpp>
#include <asio/error.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

namespace vq::platform {

namespace oneshot_detail {

struct Shared {
  std::mutex mutex;
  bool fired = false;          // signalled, or the sender is gone
  std::function<void()> wake;  // empty once the receiver is gone
};

}  // namespace oneshot_detail

class OneshotSender {
 public:
  OneshotSender() = default;
  explicit OneshotSender(std::shared_ptr<oneshot_detail::Shared> shared) : shared_(std::move(shared)) {}
  ~OneshotSender() { fire(); }
  OneshotSender(OneshotSender&& other) noexcept = default;
  OneshotSender& operator=(OneshotSender&& other) noexcept {
    if (this != &other) {
      fire();
      shared_ = std::move(other.shared_);
    }
    return *this;
  }
  OneshotSender(const OneshotSender&) = delete;
  OneshotSender& operator=(const OneshotSender&) = delete;

  // Marks the channel and wakes the receiver. The sender is spent afterwards.
  void send() noexcept { fire(); }

 private:
  void fire() noexcept {
    if (!shared_) return;
    std::function<void()> wake;
    {
      std::lock_guard lock(shared_->mutex);
      if (!shared_->fired) {
        shared_->fired = true;
        wake = shared_->wake;
      }
    }
    shared_.reset();
    if (wake) wake();
  }

  std::shared_ptr<oneshot_detail::Shared> shared_;
};

class OneshotReceiver {
 public:
  OneshotReceiver(std::shared_ptr<oneshot_detail::Shared> shared, const asio::any_io_executor& executor)
      : shared_(std::move(shared)),
        timer_(std::make_shared<asio::steady_timer>(executor, asio::steady_timer::time_point::max())) {
    // The wake-up runs on the receiver's executor, where the waits run, so
    // the timer is only ever touched from there.
    std::lock_guard lock(shared_->mutex);
    shared_->wake = [executor, weak = std::weak_ptr<asio::steady_timer>(timer_)] {
      asio::post(executor, [weak] {
        if (auto timer = weak.lock()) timer->cancel();
      });
    };
  }
  ~OneshotReceiver() {
    if (!shared_) return;
    std::lock_guard lock(shared_->mutex);
    shared_->wake = nullptr;
  }
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&&) = delete;
  OneshotReceiver(const OneshotReceiver&) = delete;
  OneshotReceiver& operator=(const OneshotReceiver&) = delete;

  // True once a signal was sent or the sender dropped.
  bool ready() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->fired;
  }

  // Completes with no error once the channel is ready; with
  // asio::error::operation_aborted when the wait itself is cancelled first.
  template <class CompletionToken>
  auto async_wait(CompletionToken&& token) {
    return asio::async_compose<CompletionToken, void(std::error_code)>(
        [shared = shared_, timer = timer_, started = false](auto& self, std::error_code = {}) mutable {
          bool fired;
          {
            std::lock_guard lock(shared->mutex);
            fired = shared->fired;
          }
          if (!started) {
            started = true;
            if (fired) {
              // Never complete inside the initiating call.
              asio::post(std::move(self));
              return;
            }
          } else if (fired) {
            self.complete(std::error_code());
            return;
          } else if (self.get_cancellation_state().cancelled() != asio::cancellation_type::none) {
            self.complete(asio::error::operation_aborted);
            return;
          }
          // A signal sent from now on posts the timer's cancellation behind
          // this handler, so it cannot slip past the wait.
          auto* wait_timer = timer.get();
          wait_timer->async_wait(std::move(self));
        },
        token, *timer_);
  }

 private:
  std::shared_ptr<oneshot_detail::Shared> shared_;
  std::shared_ptr<asio::steady_timer> timer_;
};

// A fresh channel whose receiver waits on `executor` (see above).
inline std::pair<OneshotSender, OneshotReceiver> make_oneshot(const asio::any_io_executor& executor) {
  auto shared = std::make_shared<oneshot_detail::Shared>();
  OneshotReceiver receiver(shared, executor);
  return {OneshotSender(std::move(shared)), std::move(receiver)};
}

}  // namespace vq::platform
