#pragma once
// Command access control: the permission manifests, the capabilities
// (AccessGrant) that grant their permissions to windows and pages, the
// resolved table the capabilities come down to, and the decision the page
// interface takes on it before any handler runs.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ipc/glob.hpp"
#include "platform/ipc/permission_id.hpp"
#include "url/url_pattern.hpp"

namespace vq::url {
class Url;
}

namespace vq::platform {

// One permission: the commands it allows and the commands it denies.
struct CommandPermission {
  std::string identifier;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  friend bool operator==(const CommandPermission&, const CommandPermission&) = default;
};

// A named group of permissions, granted by its own identifier.
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
  friend bool operator==(const PermissionSet&, const PermissionSet&) = default;
};

// The permissions one command group declares.
struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, PermissionSet, std::less<>> permission_sets;
  std::optional<std::string> global_scope_schema;                     // a JSON schema, when scopes are typed
  std::map<std::string, CommandPermission, std::less<>> permissions;  // by identifier
  friend bool operator==(const PermissionManifest&, const PermissionManifest&) = default;
};

// The manifest key of the application's own commands; permission references
// without a prefix name permissions in it.
inline constexpr std::string_view app_manifest_key = "__app-acl__";

enum class Platform { Linux, MacOS, Windows, Android, IOS };

// A capability: grants permissions to windows and web views by label, for
// the application's built-in pages (local) and for remote pages whose address
// matches one of the URL patterns.
struct AccessGrant {
  std::string identifier;
  std::string description;
  std::vector<std::string> windows;   // glob patterns of window labels
  std::vector<std::string> webviews;  // glob patterns of web view labels
  std::vector<PermissionId> permissions;
  std::optional<std::vector<std::string>> remote;  // URL patterns, constructor-string syntax
  std::optional<std::vector<Platform>> platforms;  // absent: every platform
  bool local = true;
  friend bool operator==(const AccessGrant&, const AccessGrant&) = default;
};

struct LocalContext {
  friend bool operator==(const LocalContext&, const LocalContext&) = default;
};

// A remote pattern keeps its text: rules compare by it.
struct RemoteContext {
  url::UrlPattern pattern;
  std::string text;
  friend bool operator==(const RemoteContext& a, const RemoteContext& b) { return a.text == b.text; }
};

using AccessContext = std::variant<LocalContext, RemoteContext>;

// One way a command may be called: from which kind of page and which windows
// or web views.
struct AccessRule {
  AccessContext context;
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
  std::optional<std::uint64_t> scope;  // key into AccessTables::command_scopes
  friend bool operator==(const AccessRule&, const AccessRule&) = default;
};

// Scope values a command receives, as JSON texts.
struct ResolvedScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  friend bool operator==(const ResolvedScope&, const ResolvedScope&) = default;
};

struct AccessTables {
  std::map<std::string, PermissionManifest, std::less<>> manifests;
  std::map<std::string, std::vector<AccessRule>, std::less<>> allowed_commands;  // the resolved table
  std::map<std::string, std::vector<AccessRule>, std::less<>> denied_commands;
  std::map<std::uint64_t, ResolvedScope> command_scopes;
  std::optional<ResolvedScope> global_scope;
  friend bool operator==(const AccessTables&, const AccessTables&) = default;
};

// Where a call comes from, as the page interface knows it.
struct AccessCaller {
  std::string_view window_label;
  std::string_view webview_label;
  const url::Url& page_url;  // the calling web view's current address
};

// A page is local when its address lies on the embedded-asset origin: the
// custom scheme's form or its HTTP form, with no port.
bool is_local_page(const url::Url& page_url);

// The access decision. True when a rule of the resolved table admits the call
// and no denied-command rule matches it; an unknown command is refused.
bool is_command_allowed(const AccessTables& tables, std::string_view command, const AccessCaller& caller);

}  // namespace vq::platform
