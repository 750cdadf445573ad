/*
 * Decides whether a page may call a command. The calling page is first classed as local or remote.
 * The command's denied rules are checked before its allowed rules, and each rule matches by a
 * window or web view label glob and by its context.
 */
#include "platform/ipc/access.hpp"

#include <algorithm>

#include "platform/assets/scheme.hpp"
#include "url/url.hpp"

namespace vq::platform {

namespace {

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [label](const GlobPattern& pattern) { return pattern.matches(label); });
}

// Matching either the window label or the web view label is enough. A local rule admits only local
// pages; a remote rule admits only non-local pages whose URL fits its pattern.
bool rule_matches(const AccessRule& rule, const AccessCaller& caller, bool local) {
  if (!any_matches(rule.windows, caller.window_label) && !any_matches(rule.webviews, caller.webview_label)) {
    return false;
  }
  if (std::holds_alternative<LocalContext>(rule.context)) return local;
  return !local && std::get<RemoteContext>(rule.context).pattern.test(caller.page_url);
}

bool any_rule_matches(const std::map<std::string, std::vector<AccessRule>, std::less<>>& table,
                      std::string_view command, const AccessCaller& caller, bool local) {
  const auto rules = table.find(command);
  if (rules == table.end()) return false;
  return std::any_of(rules->second.begin(), rules->second.end(),
                     [&](const AccessRule& rule) { return rule_matches(rule, caller, local); });
}

}  // namespace

bool is_local_page(const url::Url& page_url) {
  // Any explicit port, even one equal to the scheme's default, makes the page non-local.
  if (!page_url.host() || page_url.port()) return false;
  const std::string host = page_url.host()->serialize();
  if (page_url.scheme() == embedded_asset_scheme) return host == embedded_asset_host;
  return page_url.scheme() == "http" && host == embedded_asset_http_host;
}

bool is_command_allowed(const AccessTables& tables, std::string_view command, const AccessCaller& caller) {
  const bool local = is_local_page(caller.page_url);
  // Deny wins: a command listed in both tables is refused as soon as a denied rule matches. A
  // command absent from the allowed table is refused as well.
  if (any_rule_matches(tables.denied_commands, command, caller, local)) return false;
  return any_rule_matches(tables.allowed_commands, command, caller, local);
}

}  // namespace vq::platform
