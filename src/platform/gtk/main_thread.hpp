#pragma once
// The main thread's queue: closures posted from any thread run on the main
// loop, in order. Once the loop has ended the queue is closed: posting fails
// and closures that never ran are dropped, which wakes anyone waiting for
// their result with an error instead of leaving them blocked.

#include <functional>
#include <future>
#include <memory>

#include "platform/api/error.hpp"

namespace vq::platform::gtk {

// Marks the calling thread as the main thread and opens the queue.
void start_main_thread_queue();
bool on_main_thread();
// False when the queue is closed (or was never opened).
bool post_to_main_thread(std::function<void()> task);
// Closes the queue and drops what is still in it. Main thread.
void close_main_thread_queue();

// Destroys `value` on the main thread: toolkit objects must not be finalized
// anywhere else. Once the loop has ended it is left to the process's end.
template <class T>
void release_on_main_thread(std::unique_ptr<T> value) {
  if (!value) return;
  if (on_main_thread()) {
    value.reset();
    return;
  }
  T* raw = value.release();
  (void)post_to_main_thread([raw] { delete raw; });
}

inline Error loop_ended_error() { return Error{"the event loop has ended"}; }

// Runs `action` on the main thread: at once when called there, else posted.
// Off the main thread the result says only whether it could be posted.
inline Result<void> run_action(std::function<Result<void>()> action) {
  if (on_main_thread()) return action();
  if (!post_to_main_thread([action = std::move(action)] { (void)action(); })) {
    return std::unexpected(loop_ended_error());
  }
  return {};
}

// Runs `query` on the main thread and waits for its answer.
template <class T>
Result<T> run_query(std::function<Result<T>()> query) {
  if (on_main_thread()) return query();
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto answer = promise->get_future();
  if (!post_to_main_thread([promise, query = std::move(query)] { promise->set_value(query()); })) {
    return std::unexpected(loop_ended_error());
  }
  try {
    return answer.get();
  } catch (const std::future_error&) {
    // The task was dropped unrun when the queue closed.
    return std::unexpected(loop_ended_error());
  }
}

}  // namespace vq::platform::gtk
