// The access decision on the configuration's own tables: who may call which
// of the three commands, and that everything else is refused.

#include <gtest/gtest.h>

#include <string>

#include "config/access_tables.hpp"
#include "platform/ipc/access.hpp"
#include "url/url.hpp"
#include "vq/build_settings.hpp"

namespace {

using vq::platform::AccessCaller;
using vq::platform::is_command_allowed;

struct Call {
  std::string command;
  std::string window;
  std::string url;
  bool allowed;
};

std::string game(std::string_view rest) { return std::string(vq::build::game_origin) + std::string(rest); }

std::string game_host() { return vq::url::parse(vq::build::game_origin)->host()->serialize(); }

TEST(AccessDecision, AdmitsExactlyTheGrantedCalls) {
  const auto tables = vq::config::build_access_tables();
  const Call calls[] = {
      // The game origin, whatever the path, query and fragment, for the Discord commands only.
      {"prepare_discord", "main", game("/"), true},
      {"open_discord", "main", game("/play/room?x=1#top"), true},
      {"prepare_discord", "main", game("/a/b/c"), true},
      {"retry_connection", "main", game("/"), false},
      // The built-in pages, in both forms of the embedded-asset origin, for the retry only.
      {"retry_connection", "main", "vornel://localhost/index.html", true},
      {"retry_connection", "main", "http://vornel.localhost/index.html", true},
      {"prepare_discord", "main", "vornel://localhost/index.html", false},
      {"open_discord", "main", "http://vornel.localhost/index.html", false},
      // Neither local nor the game origin.
      {"retry_connection", "main", "http://vornel.localhost:8080/index.html", false},
      {"retry_connection", "main", "https://vornel.localhost/index.html", false},
      {"retry_connection", "main", "vornel://other/index.html", false},
      {"prepare_discord", "main", "https://elsewhere.example/", false},
      {"prepare_discord", "main", "http://" + game_host() + "/", false},
      {"open_discord", "main", game(":8443/"), false},
      {"open_discord", "main", game(".evil.example/"), false},
      // Names the table does not hold, however close.
      {"window_close", "main", "vornel://localhost/index.html", false},
      {"plugin:opener|open_url", "main", game("/"), false},
      {"Prepare_discord", "main", game("/"), false},
      {"prepare_discord ", "main", game("/"), false},
      {"", "main", game("/"), false},
      // Any window but "main".
      {"prepare_discord", "other", game("/"), false},
      {"prepare_discord", "main2", game("/"), false},
      {"retry_connection", "", "vornel://localhost/index.html", false},
  };
  for (const Call& call : calls) {
    const auto url = vq::url::parse(call.url);
    ASSERT_TRUE(url.has_value()) << call.url;
    const AccessCaller caller{call.window, call.window, *url};
    EXPECT_EQ(is_command_allowed(tables, call.command, caller), call.allowed)
        << '"' << call.command << "\" from window \"" << call.window << "\" at " << call.url;
  }
}

// Rules only ever name windows here, so the web view's label cannot stand in
// for a window that is not "main".
TEST(AccessDecision, WebViewLabelDoesNotStandInForTheWindow) {
  const auto tables = vq::config::build_access_tables();
  const auto url = vq::url::parse(game("/"));
  EXPECT_FALSE(is_command_allowed(tables, "prepare_discord", AccessCaller{"other", "main", *url}));
  EXPECT_TRUE(is_command_allowed(tables, "prepare_discord", AccessCaller{"main", "other", *url}));
}

TEST(AccessDecision, DeniedRuleOverridesAnAllowingOne) {
  using vq::platform::AccessGrant;
  using vq::platform::PermissionId;
  std::map<std::string, vq::platform::PermissionManifest, std::less<>> manifests;
  manifests.emplace(std::string(vq::platform::app_manifest_key), vq::config::build_app_manifest());
  const std::vector<AccessGrant> grants = {
      AccessGrant{.identifier = "both",
                  .description = "",
                  .windows = {"main"},
                  .webviews = {},
                  .permissions = {*PermissionId::parse("allow-retry-connection"),
                                  *PermissionId::parse("deny-retry-connection")},
                  .remote = std::nullopt,
                  .platforms = std::nullopt,
                  .local = true},
  };
  const auto tables = vq::config::resolve_access_tables(manifests, grants);
  ASSERT_TRUE(tables.has_value()) << tables.error().message;
  const auto url = vq::url::parse("vornel://localhost/index.html");
  EXPECT_FALSE(is_command_allowed(*tables, "retry_connection", AccessCaller{"main", "main", *url}));
}

}  // namespace
