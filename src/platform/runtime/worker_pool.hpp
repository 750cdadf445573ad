#pragma once
// The asynchronous run time's workers: one io_context run by a fixed number of
// threads. Tasks are C++20 coroutines (asio::awaitable) or plain closures;
// nobody waits for them.

#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include "platform/api/fatal.hpp"

namespace vq::platform {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads = 2);
  // Stops the context and joins the threads; unfinished tasks are dropped.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  asio::io_context& context() { return context_; }
  asio::any_io_executor executor() { return context_.get_executor(); }

  // Runs `task` on a worker, detached.
  void post(std::function<void()> task) { asio::post(context_, std::move(task)); }

  // Starts `task` on a worker, detached: its handle is dropped at once. A
  // task that ends with an exception is an internal failure and ends the
  // process, rather than vanishing unnoticed.
  template <class Awaitable>
  void spawn(Awaitable&& task) {
    asio::co_spawn(context_, std::forward<Awaitable>(task), [](std::exception_ptr failure, auto&&...) {
      if (failure) fatal("a worker task failed");
    });
  }

 private:
  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::vector<std::thread> threads_;
};

}  // namespace vq::platform
