/*
 * Builds the compiled-in command access tables. An app manifest defines an allow- and a deny-
 * permission for each of three commands, two capability grants refer to those permissions, and a
 * resolver expands each granted permission into per-command rules in an allowed or a denied table.
 * build_access_tables chains these steps and ends the process on any failure. Each rule pairs one
 * context, local or a remote URL pattern, with its own freshly compiled window and webview glob
 * lists.
 */
#include "config/access_tables.hpp"

#include <algorithm>
#include <iterator>

#include "config/app_configuration.hpp"
#include "platform/api/fatal.hpp"
#include "url/url_pattern.hpp"
#include "vq/build_settings.hpp"

namespace vq::config {

namespace {

using platform::AccessGrant;
using platform::AccessRule;
using platform::CommandPermission;

// resolve_access_tables skips any grant whose platforms list is present but lacks this value.
constexpr platform::Platform current_platform = platform::Platform::Linux;

// Identifiers here are constants of the program, so a parse failure ends the process instead of
// returning an error.
platform::PermissionId permission(std::string_view identifier) {
  auto parsed = platform::PermissionId::parse(identifier);
  if (!parsed) fatal("capability: " + parsed.error().message);
  return *parsed;
}

// Stops at the first pattern that fails to compile and returns that error; an empty list gives an
// empty vector.
platform::Result<std::vector<platform::GlobPattern>> compile_globs(const std::vector<std::string>& patterns) {
  std::vector<platform::GlobPattern> compiled;
  for (const std::string& pattern : patterns) {
    auto glob = platform::GlobPattern::compile(pattern);
    if (!glob) return std::unexpected(glob.error());
    compiled.push_back(std::move(*glob));
  }
  return compiled;
}

// The game-discord grant's description; it names the product.
std::string game_discord_description() {
  return "The game may prepare a temporary loopback return and open only validated " +
         std::string(build::product_name) + " Discord authorization.";
}

// The rules of one capability for one command.
platform::Result<std::vector<AccessRule>> rules_for(const AccessGrant& grant) {
  // The local context comes first, then one context per remote pattern in order. A grant that is
  // neither local nor remote yields no rules.
  std::vector<platform::AccessContext> contexts;
  if (grant.local) contexts.emplace_back(platform::LocalContext{});
  for (const std::string& text : grant.remote.value_or(std::vector<std::string>{})) {
    auto remote = parse_remote_pattern(text);
    if (!remote) return platform::fail("remote pattern \"" + text + "\": " + remote.error().message);
    contexts.emplace_back(std::move(*remote));
  }
  std::vector<AccessRule> rules;
  for (platform::AccessContext& context : contexts) {
    // The globs are compiled again for each context because every AccessRule takes its lists by
    // move.
    auto windows = compile_globs(grant.windows);
    if (!windows) return std::unexpected(windows.error());
    auto webviews = compile_globs(grant.webviews);
    if (!webviews) return std::unexpected(webviews.error());
    rules.push_back(AccessRule{std::move(context), std::move(*windows), std::move(*webviews), std::nullopt});
  }
  return rules;
}

}  // namespace

std::string game_origin_pattern_text() { return std::string(build::game_origin) + "/*"; }

std::expected<platform::RemoteContext, url::PatternError> parse_remote_pattern(std::string_view text) {
  auto init = url::parse_constructor_string(text);
  if (!init) return std::unexpected(init.error());
  if (!init->search || init->search->empty()) init->search = "*";
  if (!init->hash || init->hash->empty()) init->hash = "*";
  if (!init->pathname || init->pathname->empty() || *init->pathname == "/") init->pathname = "*";
  auto pattern = url::UrlPattern::create(*init);
  if (!pattern) return std::unexpected(pattern.error());
  // The original text is kept beside the compiled pattern.
  return platform::RemoteContext{std::move(*pattern), std::string(text)};
}

platform::PermissionManifest build_app_manifest() {
  platform::PermissionManifest manifest;
  // Each command name maps to two permission names: "prepare_discord" becomes
  // "allow-prepare-discord", which allows prepare_discord, and "deny-prepare-discord", which
  // denies it.
  for (const std::string_view command : {"open_discord", "prepare_discord", "retry_connection"}) {
    std::string name(command);
    std::replace(name.begin(), name.end(), '_', '-');
    const std::string allow = "allow-" + name;
    const std::string deny = "deny-" + name;
    manifest.permissions.emplace(allow, CommandPermission{allow, {std::string(command)}, {}});
    manifest.permissions.emplace(deny, CommandPermission{deny, {}, {std::string(command)}});
  }
  return manifest;
}

std::vector<AccessGrant> build_capabilities() {
  const std::string main_window(build::main_window_label);
  std::vector<AccessGrant> grants;
  grants.push_back(AccessGrant{
      .identifier = std::string(local_recovery_capability),
      .description = std::string(local_recovery_description),
      .windows = {main_window},
      .webviews = {},
      .permissions = {permission("allow-retry-connection")},
      .remote = std::nullopt,
      .platforms = std::nullopt,
      .local = true,
  });
  grants.push_back(AccessGrant{
      .identifier = std::string(game_discord_capability),
      .description = game_discord_description(),
      .windows = {main_window},
      .webviews = {},
      .permissions = {permission("allow-prepare-discord"), permission("allow-open-discord")},
      .remote = std::vector<std::string>{game_origin_pattern_text()},
      .platforms = std::nullopt,
      .local = false,
  });
  return grants;
}

platform::Result<platform::AccessTables> resolve_access_tables(
    std::map<std::string, platform::PermissionManifest, std::less<>> manifests,
    const std::vector<AccessGrant>& capabilities) {
  platform::AccessTables tables;
  tables.manifests = std::move(manifests);
  for (const AccessGrant& grant : capabilities) {
    if (grant.platforms &&
        std::find(grant.platforms->begin(), grant.platforms->end(), current_platform) == grant.platforms->end()) {
      continue;
    }
    for (const platform::PermissionId& reference : grant.permissions) {
      // A reference without a prefix looks in the app manifest stored under app_manifest_key; a
      // prefixed one looks in the manifest named by its prefix.
      const std::string_view key = reference.prefix().empty() ? platform::app_manifest_key : reference.prefix();
      const auto manifest = tables.manifests.find(key);
      if (manifest == tables.manifests.end()) {
        return platform::fail("capability " + grant.identifier + ": no manifest for " + reference.text());
      }
      const auto found = manifest->second.permissions.find(reference.name());
      if (found == manifest->second.permissions.end()) {
        return platform::fail("capability " + grant.identifier + ": unknown permission " + reference.text());
      }
      const CommandPermission& granted = found->second;
      // The rules are rebuilt for each command, and they are appended, so rules from several
      // grants build up under the same command key.
      const auto add_rules = [&](const std::vector<std::string>& commands, auto& table) -> platform::Result<> {
        for (const std::string& command : commands) {
          auto rules = rules_for(grant);
          if (!rules) return std::unexpected(rules.error());
          auto& entry = table[command];
          std::move(rules->begin(), rules->end(), std::back_inserter(entry));
        }
        return {};
      };
      // Allowed commands are added before denied ones. The first error abandons the whole
      // resolution, and the partly filled tables are dropped.
      if (auto added = add_rules(granted.allowed_commands, tables.allowed_commands); !added) {
        return std::unexpected(added.error());
      }
      if (auto added = add_rules(granted.denied_commands, tables.denied_commands); !added) {
        return std::unexpected(added.error());
      }
    }
  }
  return tables;
}

platform::AccessTables build_access_tables() {
  std::map<std::string, platform::PermissionManifest, std::less<>> manifests;
  manifests.emplace(std::string(platform::app_manifest_key), build_app_manifest());
  auto tables = resolve_access_tables(std::move(manifests), build_capabilities());
  if (!tables) fatal("access tables: " + tables.error().message);
  return std::move(*tables);
}

}  // namespace vq::config
