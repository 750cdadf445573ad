// Window "main"'s own events: game page loads and the close request.
#include "app/main_window.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_platform.hpp"
#include "platform/api/clock.hpp"

namespace vq::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::parsed;

// Each test gets a fresh fake app and a connection for the game root whose load_started_at starts
// at 0.
struct MainWindowTest : ::testing::Test {
  test::FakeApp app;
  Connection connection{parsed("https://play.vornelquisk.com/"), 0};
};

// Fixed wall-clock reading of 1'800'000'000 s, so a recorded start has a known value.
std::chrono::system_clock::time_point fixed_now() {
  return std::chrono::system_clock::time_point{std::chrono::seconds(1'800'000'000)};
}
// A reading ten seconds before the epoch, which has no valid unix seconds.
std::chrono::system_clock::time_point before_1970() {
  return std::chrono::system_clock::time_point{-std::chrono::seconds(10)};
}

TEST_F(MainWindowTest, GamePageLoadsAreTimedAndRetitleTheWindow) {
  platform::ClockOverride clock(&fixed_now, nullptr);
  auto window = app.add_window("main");
  auto& webview = *window->fake_webview();

  // Started on any game-origin URL, query included, stores the clock's whole seconds, and Finished
  // clears the value to 0. Both events retitle the window, hence the two titles.
  on_game_page_load(connection, webview, parsed("https://play.vornelquisk.com/?desktop_launch=1"),
                    platform::PageLoadEvent::Started);
  EXPECT_EQ(connection.load_started_at.load(), 1'800'000'000u);
  on_game_page_load(connection, webview, parsed("https://play.vornelquisk.com/"), platform::PageLoadEvent::Finished);
  EXPECT_EQ(connection.load_started_at.load(), 0u);
  EXPECT_THAT(window->titles(), ElementsAre("Vornel Quisk", "Vornel Quisk"));

  // Other pages, the recovery screen included, change nothing.
  connection.load_started_at = 42;
  // A custom-scheme page, another host, and the game host with a user name all fail the
  // game-origin check, so neither the counter nor the titles change.
  for (const char* page : {"vornel://localhost/index.html", "https://example.org/", "https://u@play.vornelquisk.com/"}) {
    on_game_page_load(connection, webview, parsed(page), platform::PageLoadEvent::Started);
    on_game_page_load(connection, webview, parsed(page), platform::PageLoadEvent::Finished);
  }
  EXPECT_EQ(connection.load_started_at.load(), 42u);
  EXPECT_EQ(window->titles().size(), 2u);

  // A failed title request is dropped.
  window->fail_operations(true);
  // With the window's operations failing, the title request errors, but the start time is still
  // recorded and the handler returns normally.
  on_game_page_load(connection, webview, parsed("https://play.vornelquisk.com/"), platform::PageLoadEvent::Started);
  EXPECT_EQ(connection.load_started_at.load(), 1'800'000'000u);
}

TEST_F(MainWindowTest, AClockBefore1970RecordsNoLoad) {
  platform::ClockOverride clock(&before_1970, nullptr);
  auto window = app.add_window("main");
  connection.load_started_at = 7;
  on_game_page_load(connection, *window->fake_webview(), parsed("https://play.vornelquisk.com/"),
                    platform::PageLoadEvent::Started);
  // A pre-epoch clock overwrites the earlier 7 with 0 rather than leaving it in place.
  EXPECT_EQ(connection.load_started_at.load(), 0u);
}

TEST_F(MainWindowTest, CloseRequestSavesThenExitsWithZero) {
  constexpr auto saved = platform::StateFlags::Size | platform::StateFlags::Position | platform::StateFlags::Maximized;
  // Every window event other than CloseRequested is ignored, without any app request.
  for (auto kind : {platform::WindowEventKind::Resized, platform::WindowEventKind::Moved,
                    platform::WindowEventKind::Focused, platform::WindowEventKind::Destroyed}) {
    on_main_window_close_requested(app, saved, {kind});
  }
  EXPECT_THAT(app.requests(), IsEmpty());

  on_main_window_close_requested(app, saved, {platform::WindowEventKind::CloseRequested});
  // On close the state is saved with the given flags first, and only then does the app exit.
  EXPECT_THAT(app.requests(), ElementsAre("save_window_state", "exit"));
  EXPECT_THAT(app.saved_window_states(), ElementsAre(saved));
  EXPECT_EQ(app.exit_code(), 0);

  test::FakeApp failing;
  failing.fail_save_window_state(true);
  // A failing save does not block the exit, which still uses code 0.
  on_main_window_close_requested(failing, saved, {platform::WindowEventKind::CloseRequested});
  EXPECT_EQ(failing.exit_code(), 0);
}

}  // namespace
}  // namespace vq::app
