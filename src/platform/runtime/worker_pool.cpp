/*
 * Starts the pool's threads on one shared io_context and stops and joins them on destruction.
 */
#include "platform/runtime/worker_pool.hpp"

#include <pthread.h>

namespace vq::platform {

// The work guard keeps run() from returning while the context has nothing queued, so the threads
// stay alive between tasks.
WorkerPool::WorkerPool(unsigned threads) : guard_(asio::make_work_guard(context_)) {
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([this] {
      ::pthread_setname_np(::pthread_self(), "worker");
      context_.run();
    });
  }
}

WorkerPool::~WorkerPool() {
  // Releasing the guard and stopping makes every run() return even with handlers still queued;
  // joining then waits for each thread.
  guard_.reset();
  context_.stop();
  for (auto& thread : threads_) thread.join();
}

}  // namespace vq::platform
