// The configuration's access tables, value by value.

#include "config/access_tables.hpp"

#include <gtest/gtest.h>

#include <string>

#include "vq/build_settings.hpp"

namespace {

using vq::platform::AccessGrant;
using vq::platform::CommandPermission;
using vq::platform::LocalContext;
using vq::platform::PermissionId;
using vq::platform::RemoteContext;

const std::string origin_pattern = std::string(vq::build::game_origin) + "/*";

TEST(AccessTables, OwnManifestHoldsAnAllowAndADenyPerCommand) {
  const auto tables = vq::config::build_access_tables();
  ASSERT_EQ(tables.manifests.size(), 1u);
  // at throws if the key is absent, so this also proves that the single manifest sits under this
  // key.
  const auto& manifest = tables.manifests.at("__app-acl__");
  EXPECT_FALSE(manifest.default_set.has_value());
  EXPECT_TRUE(manifest.permission_sets.empty());
  EXPECT_FALSE(manifest.global_scope_schema.has_value());
  // Each entry is an identifier, then the commands it allows, then the commands it denies.
  const std::vector<CommandPermission> expected = {
      {"allow-open-discord", {"open_discord"}, {}},         {"allow-prepare-discord", {"prepare_discord"}, {}},
      {"allow-retry-connection", {"retry_connection"}, {}}, {"deny-open-discord", {}, {"open_discord"}},
      {"deny-prepare-discord", {}, {"prepare_discord"}},    {"deny-retry-connection", {}, {"retry_connection"}},
  };
  // Equal counts plus a lookup for each expected identifier leave no room for an extra or a
  // missing permission.
  ASSERT_EQ(manifest.permissions.size(), expected.size());
  for (const CommandPermission& permission : expected) {
    EXPECT_EQ(manifest.permissions.at(permission.identifier), permission) << permission.identifier;
  }
}

// local-recovery covers only local pages and game-discord only the remote origin pattern; both
// name only the "main" window.
TEST(AccessTables, TwoCapabilities) {
  const auto grants = vq::config::build_capabilities();
  const std::vector<AccessGrant> expected = {
      AccessGrant{.identifier = "local-recovery",
                  .description = "Only the bundled recovery document may request a connection retry. Remote "
                                 "pages cannot use recovery commands.",
                  .windows = {"main"},
                  .webviews = {},
                  .permissions = {*PermissionId::parse("allow-retry-connection")},
                  .remote = std::nullopt,
                  .platforms = std::nullopt,
                  .local = true},
      AccessGrant{
          .identifier = "game-discord",
          .description = "The game may prepare a temporary loopback return and open only validated Vornel "
                         "Quisk Discord authorization.",
          .windows = {"main"},
          .webviews = {},
          .permissions = {*PermissionId::parse("allow-prepare-discord"), *PermissionId::parse("allow-open-discord")},
          .remote = std::vector<std::string>{origin_pattern},
          .platforms = std::nullopt,
          .local = false},
  };
  EXPECT_EQ(grants, expected);
  ASSERT_EQ(grants.size(), 2u);
  // The exact character counts of the two descriptions, checked alongside the whole-value
  // comparison above.
  EXPECT_EQ(grants[0].description.size(), 109u);
  EXPECT_EQ(grants[1].description.size(), 108u);
}

// Each command resolves to exactly one rule for window "main", with no web view labels and no
// scope. The retry rule is local, and the two Discord rules are remote under origin_pattern.
TEST(AccessTables, ResolveToThreeRules) {
  const auto tables = vq::config::build_access_tables();
  ASSERT_EQ(tables.allowed_commands.size(), 3u);
  for (const char* command : {"open_discord", "prepare_discord", "retry_connection"}) {
    SCOPED_TRACE(command);
    const auto& rules = tables.allowed_commands.at(command);
    ASSERT_EQ(rules.size(), 1u);
    const auto& rule = rules.front();
    ASSERT_EQ(rule.windows.size(), 1u);
    EXPECT_EQ(rule.windows.front().text(), "main");
    EXPECT_TRUE(rule.webviews.empty());
    EXPECT_FALSE(rule.scope.has_value());
    if (std::string_view(command) == "retry_connection") {
      EXPECT_TRUE(std::holds_alternative<LocalContext>(rule.context));
    } else {
      ASSERT_TRUE(std::holds_alternative<RemoteContext>(rule.context));
      EXPECT_EQ(std::get<RemoteContext>(rule.context).text, origin_pattern);
    }
  }
  // This is empty because no grant holds a deny permission, even though the manifest defines them.
  EXPECT_TRUE(tables.denied_commands.empty());
  EXPECT_TRUE(tables.command_scopes.empty());
  EXPECT_FALSE(tables.global_scope.has_value());
  // A second build compares equal, so the tables come out the same each time they are made.
  EXPECT_EQ(tables, vq::config::build_access_tables());
}

// Every https address on the game's host and default port, whatever its path,
// query and fragment.
TEST(AccessTables, GameOriginPatternTakesAnyPathQueryAndFragment) {
  const auto parsed = vq::config::parse_remote_pattern(vq::config::game_origin_pattern_text());
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
  EXPECT_EQ(parsed->text, origin_pattern);
  if (vq::build::game_origin == "https://play.vornelquisk.com") {
    EXPECT_EQ(parsed->text.size(), 30u);
  }
  const auto& pattern = parsed->pattern;
  EXPECT_EQ(pattern.protocol(), "https");
  // An empty port means the scheme's default port, so an address with an explicit port such as
  // ":8443" is not covered.
  EXPECT_EQ(pattern.port(), "");
  EXPECT_EQ(pattern.pathname(), "/*");
  EXPECT_EQ(pattern.search(), "*");
  EXPECT_EQ(pattern.hash(), "*");
}

// With no path, pathname, search and hash all default to "*". Once a path is given it is kept, and
// an empty "?" or "#" still leaves its part as "*".
TEST(AccessTables, RemotePatternDefaults) {
  const struct {
    const char* text;
    const char* pathname;
    const char* search;
    const char* hash;
  } cases[] = {
      {"https://example.com", "*", "*", "*"},      {"https://example.com/", "*", "*", "*"},
      {"https://example.com/a?", "/a", "*", "*"},  {"https://example.com/a?q#", "/a", "q", "*"},
      {"https://example.com/a#h", "/a", "*", "h"},
  };
  for (const auto& c : cases) {
    const auto parsed = vq::config::parse_remote_pattern(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->pattern.pathname(), c.pathname) << c.text;
    EXPECT_EQ(parsed->pattern.search(), c.search) << c.text;
    EXPECT_EQ(parsed->pattern.hash(), c.hash) << c.text;
  }
  // An unclosed group in the path is refused.
  EXPECT_FALSE(vq::config::parse_remote_pattern("https://example.com/(").has_value());
}

}  // namespace
