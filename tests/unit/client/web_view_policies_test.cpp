/*
 * Checks the webview policies against a FakeApp that logs which URLs it sent to the default
 * browser. allow_navigation lets the webview load game-origin pages and same-origin blobs, and it
 * admits the recovery screen once for each permission set on the connection. Refused https URLs
 * without credentials are handed to the browser, while other refusals go nowhere. deny_new_window
 * denies every request shown and forwards the same kind of URL, and the download and media
 * handlers return false. The page-load timing and close-request checks are repeated here in the
 * navigation namespace.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/connection.hpp"
#include "fake_platform.hpp"
#include "navigation/web_view_policies.hpp"
#include "platform/api/clock.hpp"

namespace vq::navigation {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Parses a test URL and reports the text alongside the failure when parsing does not succeed.
url::Url parsed(std::string_view text) {
  auto u = url::parse(text);
  EXPECT_TRUE(u.has_value()) << text;
  return *u;
}

struct PolicyTest : ::testing::Test {
  test::FakeApp app;
  // The game-root connection starts with load_started_at 0 and no recovery permission granted.
  app::Connection connection{parsed("https://play.vornelquisk.com/"), 0};
};

TEST_F(PolicyTest, NavigationTable) {
  struct Case {
    const char* target;
    bool allowed;
    const char* opened;  // what reaches the default browser, if anything
  };
  // PLAY and :443 normalize to the game origin, and a blob counts only when its inner origin is
  // the game's. Port 8443 is a separate origin, refused here but sent to the browser. Credentials,
  // plain http, non-web schemes and wss are refused and forwarded nowhere, even on the game host.
  const Case cases[] = {
      {"https://play.vornelquisk.com/", true, nullptr},
      {"https://play.vornelquisk.com/play/room?id=4#chat", true, nullptr},
      {"https://PLAY.vornelquisk.com:443/x", true, nullptr},
      {"blob:https://play.vornelquisk.com/0b6f2b1e-6a1d-4c1b-9d57-1d3f9a6b7c11", true, nullptr},
      {"https://play.vornelquisk.com:8443/", false, "https://play.vornelquisk.com:8443/"},
      {"https://player@play.vornelquisk.com/", false, nullptr},
      {"https://:secret@play.vornelquisk.com/", false, nullptr},
      {"https://example.org/path/a?q=1&r=two#frag", false, "https://example.org/path/a?q=1&r=two#frag"},
      {"https://user:pw@example.org/", false, nullptr},
      {"http://play.vornelquisk.com/", false, nullptr},
      {"http://example.org/", false, nullptr},
      {"about:blank", false, nullptr},
      {"data:text/html,<p>hi</p>", false, nullptr},
      {"file:///etc/passwd", false, nullptr},
      {"blob:https://example.org/0b6f2b1e-6a1d-4c1b-9d57-1d3f9a6b7c11", false, nullptr},
      {"javascript:alert(1)", false, nullptr},
      {"vornel://localhost/index.html", false, nullptr},  // no permission granted
      {"wss://play.vornelquisk.com/socket", false, nullptr},
  };
  for (const auto& c : cases) {
    // A fresh app per case, so opened_urls holds only what this one target caused.
    test::FakeApp fresh;
    EXPECT_EQ(allow_navigation(fresh, connection, parsed(c.target)), c.allowed) << c.target;
    if (c.opened) {
      EXPECT_THAT(fresh.opened_urls(), ElementsAre(c.opened)) << c.target;
    } else {
      EXPECT_THAT(fresh.opened_urls(), IsEmpty()) << c.target;
    }
  }
}

TEST_F(PolicyTest, RecoveryScreenLoadsOncePerPermission) {
  connection.allow_recovery_navigation = true;
  // Game pages and other addresses leave the permission alone.
  EXPECT_TRUE(allow_navigation(app, connection, parsed("https://play.vornelquisk.com/")));
  EXPECT_FALSE(allow_navigation(app, connection, parsed("https://example.org/")));
  // A different file on the recovery host is refused without using up the permission.
  EXPECT_FALSE(allow_navigation(app, connection, parsed("vornel://localhost/recovery.js")));
  EXPECT_TRUE(connection.allow_recovery_navigation.load());

  // The first index.html load is allowed and clears the permission, so the repeat is refused.
  EXPECT_TRUE(allow_navigation(app, connection, parsed("vornel://localhost/index.html")));
  EXPECT_FALSE(connection.allow_recovery_navigation.load());
  EXPECT_FALSE(allow_navigation(app, connection, parsed("vornel://localhost/index.html")));

  connection.allow_recovery_navigation = true;
  EXPECT_TRUE(allow_navigation(app, connection, parsed("http://vornel.localhost/index.html")));
  EXPECT_FALSE(allow_navigation(app, connection, parsed("http://vornel.localhost/index.html")));
  // Neither the screen nor its HTTP form ever reaches the browser.
  EXPECT_THAT(app.opened_urls(), ElementsAre("https://example.org/"));
}

TEST_F(PolicyTest, AFailingOpenerStillRefuses) {
  app.fail_open_url(true);
  // The open attempt is still logged for both calls, but the answer stays a refusal when the
  // browser cannot open the URL.
  EXPECT_FALSE(allow_navigation(app, connection, parsed("https://example.org/")));
  EXPECT_EQ(deny_new_window(app, parsed("https://example.org/"), {}), platform::NewWindowResponse::Deny);
  EXPECT_EQ(app.opened_urls().size(), 2u);
}

TEST_F(PolicyTest, NewWindowsNeverOpen) {
  struct Case {
    const char* target;
    const char* opened;
  };
  // Every target is denied. https addresses without credentials, the game's own pages included, go
  // to the browser with their query and fragment intact.
  const Case cases[] = {
      {"https://play.vornelquisk.com/help#faq", "https://play.vornelquisk.com/help#faq"},
      {"https://example.org/a?b=c", "https://example.org/a?b=c"},
      {"http://example.org/", nullptr},
      {"https://user@example.org/", nullptr},
      {"https://:pw@play.vornelquisk.com/", nullptr},
      {"about:blank", nullptr},
  };
  for (const auto& c : cases) {
    test::FakeApp fresh;
    EXPECT_EQ(deny_new_window(fresh, parsed(c.target), platform::NewWindowFeatures{}), platform::NewWindowResponse::Deny);
    if (c.opened) {
      EXPECT_THAT(fresh.opened_urls(), ElementsAre(c.opened)) << c.target;
    } else {
      EXPECT_THAT(fresh.opened_urls(), IsEmpty()) << c.target;
    }
  }
}

TEST_F(PolicyTest, DownloadsAndMediaAreRefused) {
  auto window = app.add_window("main");
  auto& webview = *window->fake_webview();
  // Each call returns false, both for a requested download and for a finished one without a URL.
  EXPECT_FALSE(refuse_download(webview, {platform::DownloadEvent::Kind::Requested, parsed("https://play.vornelquisk.com/f.zip")}));
  EXPECT_FALSE(refuse_download(webview, {platform::DownloadEvent::Kind::Finished, std::nullopt}));
  EXPECT_FALSE(deny_media_capture(webview, platform::MediaDevice::Camera));
  EXPECT_FALSE(deny_media_capture(webview, platform::MediaDevice::Microphone));
}

// Fixed wall-clock reading used by the timed-load checks below.
std::chrono::system_clock::time_point fixed_now() {
  return std::chrono::system_clock::time_point{std::chrono::seconds(1'800'000'000)};
}
// A reading ten seconds before the epoch.
std::chrono::system_clock::time_point before_1970() {
  return std::chrono::system_clock::time_point{-std::chrono::seconds(10)};
}

TEST_F(PolicyTest, GamePageLoadsAreTimedAndRetitleTheWindow) {
  platform::ClockOverride clock(&fixed_now, nullptr);
  auto window = app.add_window("main");
  auto& webview = *window->fake_webview();

  // A game-origin Started stores 1'800'000'000 and Finished resets it to 0. Each event retitles
  // the window.
  on_game_page_load(connection, webview, parsed("https://play.vornelquisk.com/?desktop_launch=1"),
                    platform::PageLoadEvent::Started);
  EXPECT_EQ(connection.load_started_at.load(), 1'800'000'000u);
  on_game_page_load(connection, webview, parsed("https://play.vornelquisk.com/"), platform::PageLoadEvent::Finished);
  EXPECT_EQ(connection.load_started_at.load(), 0u);
  EXPECT_THAT(window->titles(), ElementsAre("Vornel Quisk", "Vornel Quisk"));

  // Other pages, the recovery screen included, change nothing.
  connection.load_started_at = 42;
  // None of these is on the game origin, so the preset 42 and the two titles stay as they were.
  for (const char* page : {"vornel://localhost/index.html", "https://example.org/", "https://u@play.vornelquisk.com/"}) {
    on_game_page_load(connection, webview, parsed(page), platform::PageLoadEvent::Started);
    on_game_page_load(connection, webview, parsed(page), platform::PageLoadEvent::Finished);
  }
  EXPECT_EQ(connection.load_started_at.load(), 42u);
  EXPECT_EQ(window->titles().size(), 2u);

  // A failed title request is dropped.
  window->fail_operations(true);
  // The title request fails, yet the start time is still written.
  on_game_page_load(connection, webview, parsed("https://play.vornelquisk.com/"), platform::PageLoadEvent::Started);
  EXPECT_EQ(connection.load_started_at.load(), 1'800'000'000u);
}

TEST_F(PolicyTest, AClockBefore1970RecordsNoLoad) {
  platform::ClockOverride clock(&before_1970, nullptr);
  auto window = app.add_window("main");
  connection.load_started_at = 7;
  on_game_page_load(connection, *window->fake_webview(), parsed("https://play.vornelquisk.com/"),
                    platform::PageLoadEvent::Started);
  // Pre-epoch time records 0 in place of the earlier 7.
  EXPECT_EQ(connection.load_started_at.load(), 0u);
}

TEST_F(PolicyTest, CloseRequestSavesThenExitsWithZero) {
  constexpr auto saved = platform::StateFlags::Size | platform::StateFlags::Position | platform::StateFlags::Maximized;
  // Only CloseRequested leads to any app request.
  for (auto kind : {platform::WindowEventKind::Resized, platform::WindowEventKind::Moved,
                    platform::WindowEventKind::Focused, platform::WindowEventKind::Destroyed}) {
    on_main_window_close_requested(app, saved, {kind});
  }
  EXPECT_THAT(app.requests(), IsEmpty());

  on_main_window_close_requested(app, saved, {platform::WindowEventKind::CloseRequested});
  EXPECT_THAT(app.requests(), ElementsAre("save_window_state", "exit"));
  EXPECT_THAT(app.saved_window_states(), ElementsAre(saved));
  EXPECT_EQ(app.exit_code(), 0);

  test::FakeApp failing;
  failing.fail_save_window_state(true);
  // Exit still happens with code 0 when saving the window state fails.
  on_main_window_close_requested(failing, saved, {platform::WindowEventKind::CloseRequested});
  EXPECT_EQ(failing.exit_code(), 0);
}

}  // namespace
}  // namespace vq::navigation
