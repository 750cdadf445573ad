// The listener's decisions that need no socket.
#include <gtest/gtest.h>

#include "fake_platform.hpp"
#include "oauth/return_listener.hpp"

namespace vq::oauth {
namespace {

TEST(ListenerParts, OnlyLoopbackPeersAreServed) {
  struct Case {
    const char* address;
    bool loopback;
  };
  const Case cases[] = {
      {"127.0.0.1", true},      {"127.255.255.254", true}, {"127.1.2.3", true}, {"::1", true},
      {"128.0.0.1", false},     {"126.255.255.255", false}, {"10.0.0.1", false}, {"0.0.0.0", false},
      {"::ffff:127.0.0.1", false}, {"::", false},          {"::2", false},       {"fe80::1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(is_loopback_peer(asio::ip::make_address(c.address)), c.loopback);
  }
}

// The flags are ordered Cancelled, DeadlineReached, Connection. The scan starts at the given
// index, wraps around, and the first set flag wins. For {true,false,true} from 1: index 1 is clear
// and index 2 is set, so the result is Connection. If every flag is clear, the result is nullopt.
TEST(ListenerParts, ReadyEventIsTakenFromTheStartInCyclicOrder) {
  using E = ListenerEvent;
  const std::array<bool, 3> all = {true, true, true};
  EXPECT_EQ(choose_ready_event(all, 0), E::Cancelled);
  EXPECT_EQ(choose_ready_event(all, 1), E::DeadlineReached);
  EXPECT_EQ(choose_ready_event(all, 2), E::Connection);
  const std::array<bool, 3> cancel_and_connection = {true, false, true};
  EXPECT_EQ(choose_ready_event(cancel_and_connection, 1), E::Connection);
  EXPECT_EQ(choose_ready_event(cancel_and_connection, 2), E::Connection);
  EXPECT_EQ(choose_ready_event({false, true, false}, 2), E::DeadlineReached);
  EXPECT_EQ(choose_ready_event({false, false, false}, 0), std::nullopt);
}

// Expected order: navigate main to the target, then request "unminimize", then "focus".
TEST(ListenerParts, ReturnToGameNavigatesThenRestoresThenFocuses) {
  test::FakeApp app;
  auto main = app.add_window("main");
  main->fake_webview()->set_url("https://play.vornelquisk.com/");
  const auto target = *url::parse("https://play.vornelquisk.com/?code=c&state=s");

  // With every window operation failing, the navigation is still recorded and both requests are
  // still made in order. return_to_game keeps going after each failure.
  main->fail_operations(true);  // a failed request does not stop the next one
  return_to_game(app, target);
  ASSERT_EQ(main->fake_webview()->navigations().size(), 1u);
  EXPECT_EQ(main->fake_webview()->navigations()[0], target);
  EXPECT_EQ(main->requests(), (std::vector<std::string>{"unminimize", "focus"}));

  // Without a window "main", return_to_game navigates nothing and raises no error.
  app.remove_window("main");
  return_to_game(app, target);  // nothing to do, nothing reported
  EXPECT_EQ(main->fake_webview()->navigations().size(), 1u);
}

}  // namespace
}  // namespace vq::oauth
