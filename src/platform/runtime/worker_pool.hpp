#pragma once
// The asynchronous run time's workers: one io_context run by a fixed number of
// threads. Tasks are C++20 coroutines (asio::awaitable) started with
// spawn_or_end; nobody waits for them.

#include <exception>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "platform/api/fatal.hpp"

namespace vq::platform {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads = 2);
  // Stops the context and joins the threads; unfinished tasks are dropped.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  asio::any_io_executor executor() { return context_.get_executor(); }

 private:
  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::vector<std::thread> threads_;
};

// Starts `task` on `executor` (the pool's, or a strand of it), detached: its
// handle is dropped at once. A task that ends with an exception is an internal
// failure and ends the process with `failure`, rather than vanishing unnoticed.
template <class Awaitable>
void spawn_or_end(const asio::any_io_executor& executor, Awaitable&& task, std::string_view failure) {
  asio::co_spawn(executor, std::forward<Awaitable>(task),
                 [failure = std::string(failure)](std::exception_ptr error, auto&&...) {
                   if (error) fatal(failure);
                 });
}

}  // namespace vq::platform
