#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_platform.hpp"
#include "navigation/web_view_policies.hpp"

namespace vq::navigation {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::parsed;

// The game root and the recovery screen's permission, as the shell holds them.
struct Shell {
  const url::Url game_root = parsed("https://play.vornelquisk.com/");
  std::atomic<bool> allow_recovery_navigation{false};
};

struct PolicyTest : ::testing::Test {
  bool allow(platform::App& on, const url::Url& target) {
    return allow_navigation(on, shell.game_root, shell.allow_recovery_navigation, target);
  }

  test::FakeApp app;
  Shell shell;
};

TEST_F(PolicyTest, NavigationTable) {
  struct Case {
    const char* target;
    bool allowed;
    const char* opened;  // what reaches the default browser, if anything
  };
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
    test::FakeApp fresh;
    EXPECT_EQ(allow(fresh, parsed(c.target)), c.allowed) << c.target;
    if (c.opened) {
      EXPECT_THAT(fresh.opened_urls(), ElementsAre(c.opened)) << c.target;
    } else {
      EXPECT_THAT(fresh.opened_urls(), IsEmpty()) << c.target;
    }
  }
}

TEST_F(PolicyTest, RecoveryScreenLoadsOncePerPermission) {
  shell.allow_recovery_navigation = true;
  // Game pages and other addresses leave the permission alone.
  EXPECT_TRUE(allow(app, parsed("https://play.vornelquisk.com/")));
  EXPECT_FALSE(allow(app, parsed("https://example.org/")));
  EXPECT_FALSE(allow(app, parsed("vornel://localhost/recovery.js")));
  EXPECT_TRUE(shell.allow_recovery_navigation.load());

  EXPECT_TRUE(allow(app, parsed("vornel://localhost/index.html")));
  EXPECT_FALSE(shell.allow_recovery_navigation.load());
  EXPECT_FALSE(allow(app, parsed("vornel://localhost/index.html")));

  shell.allow_recovery_navigation = true;
  EXPECT_TRUE(allow(app, parsed("http://vornel.localhost/index.html")));
  EXPECT_FALSE(allow(app, parsed("http://vornel.localhost/index.html")));
  // Neither the screen nor its HTTP form ever reaches the browser.
  EXPECT_THAT(app.opened_urls(), ElementsAre("https://example.org/"));
}

TEST_F(PolicyTest, AFailingOpenerStillRefuses) {
  app.fail_open_url(true);
  EXPECT_FALSE(allow(app, parsed("https://example.org/")));
  EXPECT_EQ(deny_new_window(app, parsed("https://example.org/"), {}), platform::NewWindowResponse::Deny);
  EXPECT_EQ(app.opened_urls().size(), 2u);
}

TEST_F(PolicyTest, NewWindowsNeverOpen) {
  struct Case {
    const char* target;
    const char* opened;
  };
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
  EXPECT_FALSE(refuse_download(webview, {platform::DownloadEvent::Kind::Requested, parsed("https://play.vornelquisk.com/f.zip")}));
  EXPECT_FALSE(refuse_download(webview, {platform::DownloadEvent::Kind::Finished, std::nullopt}));
  EXPECT_FALSE(deny_media_capture(webview, platform::MediaDevice::Camera));
  EXPECT_FALSE(deny_media_capture(webview, platform::MediaDevice::Microphone));
}

}  // namespace
}  // namespace vq::navigation
