/*
 * Tests recovery. show_recovery moves window "main" to the local recovery page and sets the
 * Connection flags. retry_connection is a command allowed only from that exact page in window
 * "main"; it wakes the connection monitor through notify. Shell bundles a fake app, window "main",
 * and a Connection built from the game root and a time value.
 */
#include <gtest/gtest.h>

#include "app/recovery.hpp"
#include "fake_platform.hpp"

namespace vq::app {
namespace {

using test::FakeApp;

// The exact recovery address. Adding a query, an empty query or a fragment makes a different
// address that is refused.
constexpr std::string_view recovery = "vornel://localhost/index.html";

struct Shell {
  FakeApp app;
  std::shared_ptr<test::FakeWindow> window = app.add_window("main");
  std::shared_ptr<Connection> connection =
      std::make_shared<Connection>(*url::parse("https://play.vornelquisk.com/"), 1'700'000'000);

  std::size_t navigations() const { return window->fake_webview()->navigations().size(); }
};

TEST(ShowRecovery, NavigatesOnceAndLeavesALaterLoadStartAlone) {
  Shell shell;
  // The first call navigates once, sets recovering and allow_recovery_navigation, and zeroes
  // load_started_at.
  show_recovery(*shell.window, *shell.connection);
  ASSERT_EQ(shell.navigations(), 1u);
  EXPECT_EQ(shell.window->fake_webview()->navigations()[0].href(), recovery);
  EXPECT_TRUE(shell.connection->recovering.load());
  EXPECT_TRUE(shell.connection->allow_recovery_navigation.load());
  EXPECT_EQ(shell.connection->load_started_at.load(), 0u);

  // A game page load starts meanwhile; a second call changes nothing.
  shell.connection->load_started_at = 1'700'000'005;
  shell.connection->allow_recovery_navigation = false;
  show_recovery(*shell.window, *shell.connection);
  EXPECT_EQ(shell.navigations(), 1u);
  EXPECT_EQ(shell.connection->load_started_at.load(), 1'700'000'005u);
  EXPECT_FALSE(shell.connection->allow_recovery_navigation.load());
}

TEST(ShowRecovery, FailedNavigationKeepsThePermissionAndAllowsAnotherTry) {
  Shell shell;
  shell.window->fake_webview()->fail_navigation(true);
  // A failed navigation leaves recovering false so the next call tries again. The permission flag
  // stays set and load_started_at is still zeroed.
  show_recovery(*shell.window, *shell.connection);
  EXPECT_FALSE(shell.connection->recovering.load());
  EXPECT_TRUE(shell.connection->allow_recovery_navigation.load());
  EXPECT_EQ(shell.connection->load_started_at.load(), 0u);

  shell.window->fake_webview()->fail_navigation(false);
  show_recovery(*shell.window, *shell.connection);
  EXPECT_EQ(shell.navigations(), 2u);
  EXPECT_TRUE(shell.connection->recovering.load());
}

TEST(RetryConnection, WakesTheMonitorFromTheRecoveryScreenOfWindowMain) {
  // The command is accepted from both forms of the recovery page's address.
  for (std::string_view address : {recovery, std::string_view("http://vornel.localhost/index.html")}) {
    SCOPED_TRACE(address);
    Shell shell;
    shell.app.manage(shell.connection);
    shell.window->fake_webview()->set_url(address);
    auto call = test::make_call(shell.app, "retry_connection", nlohmann::json::object(), shell.window);
    auto answer = retry_connection(call.call);
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->is_null());
    // Exactly one wakeup was posted: a second take finds none.
    EXPECT_TRUE(test::take_wakeup(shell.connection->notify));
    EXPECT_FALSE(test::take_wakeup(shell.connection->notify));
  }
}

TEST(RetryConnection, RefusesEverythingButTheRecoveryScreenInWindowMain) {
  struct Case {
    std::string label;
    std::optional<std::string> address;  // none: the address cannot be read
  } cases[] = {
      {"other", std::string(recovery)},
      {"main", "vornel://localhost/index.html?retry=1"},
      {"main", "vornel://localhost/index.html#top"},
      {"main", "vornel://localhost/index.html?"},
      {"main", "vornel://localhost/recovery.js"},
      {"main", "https://play.vornelquisk.com/"},
      {"main", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label + " " + c.address.value_or("(unreadable)"));
    Shell shell;
    shell.app.manage(shell.connection);
    auto caller = shell.app.add_window(c.label);
    if (c.address) {
      caller->fake_webview()->set_url(*c.address);
    } else {
      caller->fake_webview()->set_url(std::optional<url::Url>());
    }
    auto call = test::make_call(shell.app, "retry_connection", nlohmann::json::object(), caller);
    // Every refusal answers the same message and posts no wakeup.
    EXPECT_EQ(retry_connection(call.call),
              platform::CommandAnswer(std::unexpected(std::string(retry_refused_message))));
    EXPECT_FALSE(test::take_wakeup(shell.connection->notify));
  }
}

TEST(RetryConnection, DecodingFailuresAnswerThePlatformsMessage) {
  Shell shell;
  shell.window->fake_webview()->set_url(recovery);

  // No Connection registered.
  auto call = test::make_call(shell.app, "retry_connection", nlohmann::json::object(), shell.window);
  // The expected error is taken from the same kind of lookup retry_connection makes, so the test
  // follows the platform's own wording.
  auto expected_state = call.call.state<Connection>("state");
  ASSERT_FALSE(expected_state.has_value());
  EXPECT_EQ(retry_connection(call.call), platform::CommandAnswer(std::unexpected(expected_state.error().message)));

  // A caller that is not a window's web view.
  shell.app.manage(shell.connection);
  // A null caller window makes window() fail. With the Connection now registered, that failure is
  // the one reported.
  auto orphan = test::make_call(shell.app, "retry_connection", nlohmann::json::object(), nullptr);
  auto expected_window = orphan.call.window();
  ASSERT_FALSE(expected_window.has_value());
  EXPECT_EQ(retry_connection(orphan.call), platform::CommandAnswer(std::unexpected(expected_window.error().message)));
  EXPECT_FALSE(test::take_wakeup(shell.connection->notify));
}

}  // namespace
}  // namespace vq::app
