/*
 * Checks the application menu's layout and how handle_menu_event treats its two item identifiers.
 * Shell builds a FakeApp with window "main" and a managed Connection, and the handler finds both
 * through the app. "retry" navigates main to the recovery screen when the connection is not
 * already recovering, sets recovering and wakes the monitor's notifier. "fullscreen" asks the
 * window for its state and requests the opposite.
 */
#include <gtest/gtest.h>

#include "app/connection.hpp"
#include "app/menu.hpp"
#include "fake_platform.hpp"

namespace vq::app {
namespace {

using platform::PredefinedMenuItem;
using test::FakeApp;

TEST(AppMenu, ApplicationEditAndGameInThisOrder) {
  auto menu = build_app_menu();
  ASSERT_TRUE(menu.has_value());
  platform::MenuItem fullscreen{"fullscreen", "Toggle Fullscreen", platform::Accelerator{.key = "F11"}, true};
  platform::MenuItem retry{"retry", "Reconnect to Game", std::nullopt, true};
  platform::Menu expected{{
      {"Vornel Quisk", {PredefinedMenuItem::About, PredefinedMenuItem::Quit}, true},
      {"Edit",
       {PredefinedMenuItem::Undo, PredefinedMenuItem::Redo, PredefinedMenuItem::Cut, PredefinedMenuItem::Copy,
        PredefinedMenuItem::Paste, PredefinedMenuItem::SelectAll},
       true},
      {"Game", {fullscreen, retry}, true},
  }};
  // Exact equality: submenu order, item order and the F11 accelerator must all match.
  EXPECT_EQ(*menu, expected);
}

struct Shell {
  FakeApp app;
  std::shared_ptr<test::FakeWindow> window = app.add_window("main");
  std::shared_ptr<Connection> connection =
      std::make_shared<Connection>(*url::parse("https://play.vornelquisk.com/"), 1'700'000'000);
  // Registers the connection as app state, where handle_menu_event looks it up.
  Shell() { app.manage(connection); }
  std::size_t navigations() const { return window->fake_webview()->navigations().size(); }
};

TEST(MenuEvent, RetryShowsRecoveryAndWakesTheMonitorEvenWhenItIsShown) {
  Shell shell;
  handle_menu_event(shell.app, {"retry"});
  EXPECT_EQ(shell.navigations(), 1u);
  EXPECT_TRUE(shell.connection->recovering.load());
  EXPECT_TRUE(test::take_wakeup(shell.connection->notify));

  // A second retry while recovering does not navigate again, but it still wakes the monitor.
  handle_menu_event(shell.app, {"retry"});
  EXPECT_EQ(shell.navigations(), 1u);
  EXPECT_TRUE(test::take_wakeup(shell.connection->notify));
}

TEST(MenuEvent, WithoutWindowMainNothingHappens) {
  Shell shell;
  // With window "main" gone, neither identifier touches the state, the notifier or the window.
  shell.app.remove_window("main");
  handle_menu_event(shell.app, {"retry"});
  handle_menu_event(shell.app, {"fullscreen"});
  EXPECT_EQ(shell.navigations(), 0u);
  EXPECT_FALSE(shell.connection->recovering.load());
  EXPECT_FALSE(test::take_wakeup(shell.connection->notify));
  EXPECT_TRUE(shell.window->requests().empty());
}

TEST(MenuEvent, FullscreenTogglesAndIgnoresFailures) {
  Shell shell;
  handle_menu_event(shell.app, {"fullscreen"});
  EXPECT_TRUE(shell.window->fullscreen());
  handle_menu_event(shell.app, {"fullscreen"});
  EXPECT_FALSE(shell.window->fullscreen());
  EXPECT_EQ(shell.window->requests(), (std::vector<std::string>{"fullscreen on", "fullscreen off"}));

  // Once the window's operations fail, the fullscreen query errors and no toggle is sent, so the
  // state stays off.
  shell.window->fail_operations(true);
  handle_menu_event(shell.app, {"fullscreen"});
  EXPECT_EQ(shell.window->requests().size(), 2u);  // the failed question stops it
  EXPECT_FALSE(shell.window->fullscreen());
}

TEST(MenuEvent, OtherIdentifiersDoNothing) {
  Shell shell;
  // Matching is exact: other letter cases, a trailing space, an empty id and unknown ids are all
  // ignored.
  for (const char* id : {"Retry", "RETRY", "Fullscreen", "retry ", "about", ""}) {
    handle_menu_event(shell.app, {id});
  }
  EXPECT_EQ(shell.navigations(), 0u);
  EXPECT_FALSE(test::take_wakeup(shell.connection->notify));
  EXPECT_TRUE(shell.window->requests().empty());
  EXPECT_FALSE(shell.connection->recovering.load());
}

}  // namespace
}  // namespace vq::app
