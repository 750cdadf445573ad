/*
 * Runs a piece of work on a new POSIX thread with a chosen stack size and blocks until it
 * finishes. Each pthread error becomes a Result failure carrying the strerror text.
 */
#include "app/config_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <string>

namespace vq::app {
namespace {

// pthread needs a void*(void*) entry point, so this casts the argument back to the std::function
// and calls it.
void* run_work(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

platform::Result<void> run_on_thread_with_stack(std::size_t stack_size, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (int error = ::pthread_attr_init(&attributes); error != 0) {
    return platform::fail(std::strerror(error));
  }
  int error = ::pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread{};
  if (error == 0) {
    // Passing work by address holds because the join below waits for the thread before this
    // function returns. The const_cast only fits the void* parameter; run_work reads the function
    // as const.
    error = ::pthread_create(&thread, &attributes, &run_work, const_cast<std::function<void()>*>(&work));
  }
  ::pthread_attr_destroy(&attributes);
  if (error != 0) {
    return platform::fail("failed to create the configuration thread with an 8 MiB stack: " +
                          std::string(std::strerror(error)));
  }
  if (int joined = ::pthread_join(thread, nullptr); joined != 0) {
    return platform::fail("failed to wait for the configuration thread: " + std::string(std::strerror(joined)));
  }
  return {};
}

}  // namespace vq::app
