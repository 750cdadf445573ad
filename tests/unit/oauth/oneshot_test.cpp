/*
 * Tests the one-shot channel from make_oneshot: its receiver's async_wait completes without error
 * once the sender has sent or has been destroyed. The fixture runs one io_context on its own
 * thread, and a work guard keeps run() from returning while the queue is empty. Each wait is
 * posted onto that thread, so the receiver is touched only there. A promise hands the completion
 * back to the test thread, and hang_limit bounds every blocking wait. The cases are: a send before
 * the wait, a send or drop from another thread, a wait cancelled inside a parallel group, and a
 * sender that outlives its receiver and context.
 */
#include "platform/runtime/oneshot.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/experimental/cancellation_condition.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>

#include "hang_limit.hpp"

namespace vq::platform {
namespace {

using namespace std::chrono_literals;

// One io_context run by one thread: its handlers never overlap.
class OneshotTest : public testing::Test {
 protected:
  // run() blocks until stop; the work guard keeps it running between tests' posts.
  void SetUp() override {
    runner_ = std::thread([this] { context_.run(); });
  }
  // Release the guard and stop the context before joining, or run() would never return and join
  // would hang.
  void TearDown() override {
    guard_.reset();
    context_.stop();
    runner_.join();
  }

  // Starts one wait and hands its result over.
  std::future<std::error_code> start_wait(OneshotReceiver& receiver) {
    // The promise is shared so the completion handler keeps it alive after start_wait returns. The
    // receiver is captured by reference and must outlive the wait.
    auto result = std::make_shared<std::promise<std::error_code>>();
    auto future = result->get_future();
    // The wait is started on the context thread, the same thread its handler runs on.
    asio::post(context_, [&receiver, result] {
      receiver.async_wait([result](std::error_code error) { result->set_value(error); });
    });
    return future;
  }

  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_ = asio::make_work_guard(context_);
  std::thread runner_;
};

TEST_F(OneshotTest, SignalSentBeforeTheWaitCompletesItAndEveryLaterWait) {
  auto [sender, receiver] = make_oneshot(context_.get_executor());
  // Sending before any wait sets ready. Each of the three later waits then completes at once with
  // an empty error, so the signal is not consumed by a wait.
  sender.send();
  EXPECT_TRUE(receiver.ready());
  for (int i = 0; i < 3; ++i) {
    auto waited = start_wait(receiver);
    ASSERT_EQ(waited.wait_for(test::hang_limit), std::future_status::ready);
    EXPECT_FALSE(waited.get());
  }
}

TEST_F(OneshotTest, SignalOrDropFromAnotherThreadWakesAWaitingReceiver) {
  for (bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "dropped" : "sent");
    // The channel is kept in an optional so it can be destroyed on the context thread, not here.
    auto channel = std::make_optional(make_oneshot(context_.get_executor()));
    auto waited = start_wait(channel->second);
    // A 50 ms timeout shows the wait is really pending before the other thread acts.
    EXPECT_EQ(waited.wait_for(50ms), std::future_status::timeout);
    std::thread other([&] {
      if (drop) {
        // Moving the sender into a local that dies at the end of scope drops it. Dropping wakes
        // the receiver in the same way a send does.
        OneshotSender gone = std::move(channel->first);
      } else {
        channel->first.send();
      }
    });
    other.join();
    ASSERT_EQ(waited.wait_for(test::hang_limit), std::future_status::ready);
    EXPECT_FALSE(waited.get());
    // Tear down on the receiver's thread.
    std::promise<void> done;
    // Waiting for done keeps the next iteration from making a new channel while this one is still
    // being destroyed.
    asio::post(context_, [&] {
      channel.reset();
      done.set_value();
    });
    done.get_future().wait();
  }
}

TEST_F(OneshotTest, CancelledWaitReportsAbortAndTheChannelStaysUsable) {
  auto [sender, receiver] = make_oneshot(context_.get_executor());
  std::promise<std::pair<std::error_code, std::error_code>> first;
  asio::co_spawn(
      context_,
      [&]() -> asio::awaitable<void> {
        asio::steady_timer timer(context_, 20ms);
        // wait_for_one completes the group on the first operation and cancels the rest. The 20 ms
        // timer finishes first, so the receiver's wait ends with operation_aborted and the timer's
        // error is empty.
        auto [order, cancel_error, timer_error] =
            co_await asio::experimental::make_parallel_group(receiver.async_wait(asio::experimental::deferred),
                                                             timer.async_wait(asio::experimental::deferred))
                .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
        (void)order;
        first.set_value({cancel_error, timer_error});
      },
      asio::detached);
  auto [cancel_error, timer_error] = first.get_future().get();
  EXPECT_EQ(cancel_error, asio::error::operation_aborted);
  EXPECT_FALSE(timer_error);

  // After the aborted wait, the same channel still delivers a later send to a new wait.
  sender.send();
  auto waited = start_wait(receiver);
  ASSERT_EQ(waited.wait_for(test::hang_limit), std::future_status::ready);
  EXPECT_FALSE(waited.get());
}

TEST(Oneshot, SenderOutlivingReceiverAndRunTimeIsHarmless) {
  std::optional<OneshotSender> sender;
  {
    asio::io_context context;
    auto channel = make_oneshot(context.get_executor());
    sender.emplace(std::move(channel.first));
    // The waiting coroutine owns the receiver; the context's end destroys it.
    asio::co_spawn(
        context,
        [receiver = std::move(channel.second)]() mutable -> asio::awaitable<void> {
          co_await receiver.async_wait(asio::use_awaitable);
        },
        asio::detached);
    // 10 ms lets the coroutine start its wait. Destroying the context then destroys the suspended
    // coroutine and the receiver it owns.
    context.run_for(10ms);
  }
  sender->send();  // discarded: nobody is left to wake
  sender.reset();
}

}  // namespace
}  // namespace vq::platform
