#pragma once
// The compiled-in command access rules: the application's permission
// manifest, its two capabilities, and the resolved table the platform's page
// interface consults before any command handler runs.

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api/error.hpp"
#include "platform/ipc/access.hpp"
#include "url/pattern_error.hpp"

namespace vq::config {

inline constexpr std::string_view local_recovery_capability = "local-recovery";
inline constexpr std::string_view game_discord_capability = "game-discord";
inline constexpr std::string_view local_recovery_description =
    "Only the bundled recovery document may request a connection retry. Remote pages cannot use recovery commands.";

// The game origin followed by "/*".
std::string game_origin_pattern_text();

// A capability's remote URL pattern: the constructor string, tokenized
// leniently, with an absent or empty search and hash read as "*" and an
// absent, empty or "/" pathname as "*", compiled with the default options.
std::expected<platform::RemoteContext, url::PatternError> parse_remote_pattern(std::string_view text);

// "__app-acl__": an allow and a deny permission for each of the three commands.
platform::PermissionManifest build_app_manifest();

// local-recovery and game-discord, in this order. Ends the process if a
// permission reference is not a valid identifier.
std::vector<platform::AccessGrant> build_capabilities();

// Each command a granted permission allows (or denies) gets one rule per
// context of the capability: a local rule when it admits local pages, one
// remote rule per URL pattern; every rule compiles its own patterns.
platform::Result<platform::AccessTables> resolve_access_tables(
    std::map<std::string, platform::PermissionManifest, std::less<>> manifests,
    const std::vector<platform::AccessGrant>& capabilities);

// The manifests and the resolved table of build_capabilities(). Ends the
// process on any failure.
platform::AccessTables build_access_tables();

}  // namespace vq::config
