/*
 * Checks that run_on_thread_with_stack runs its callable on a thread with the requested stack and
 * returns after it has finished, and that a failed thread creation comes back as an error with a
 * message.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include "app/config_thread.hpp"

namespace vq::app {
namespace {

TEST(ConfigurationThread, RunsWithAnEightMebibyteStackAndIsWaitedFor) {
  std::size_t stack = 0;
  bool ran = false;
  // The callable measures its own thread's stack; a failing ASSERT here returns only from the
  // lambda.
  auto done = run_on_thread_with_stack(configuration_stack_size, [&] {
    pthread_attr_t attributes;
    ASSERT_EQ(::pthread_getattr_np(::pthread_self(), &attributes), 0);
    ASSERT_EQ(::pthread_attr_getstacksize(&attributes, &stack), 0);
    ::pthread_attr_destroy(&attributes);
    ran = true;
  });
  ASSERT_TRUE(done.has_value());
  EXPECT_TRUE(ran);  // the caller waited for the thread
  EXPECT_EQ(configuration_stack_size, 8u * 1024 * 1024);
  EXPECT_EQ(stack, configuration_stack_size);
}

TEST(ConfigurationThread, AnImpossibleStackIsReportedWithTheSystemError) {
  // A 2^62-byte stack cannot be created; the message must begin with this prefix, which names 8
  // MiB even for this request.
  auto done = run_on_thread_with_stack(std::size_t{1} << 62, [] {});
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().message.rfind("failed to create the configuration thread with an 8 MiB stack: ", 0), 0u)
      << done.error().message;
}

}  // namespace
}  // namespace vq::app
