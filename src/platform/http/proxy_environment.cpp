/*
 * Resolves the proxy and no-proxy settings through a lookup passed in, so tests can supply their
 * own environment; process_environment reads the real one.
 */
#include "platform/http/proxy_environment.hpp"

#include <cstdlib>
#include <initializer_list>

namespace vq::platform {
namespace {

// An empty variable counts as unset and the search moves on: with http_proxy="" and HTTP_PROXY
// set, the value of HTTP_PROXY is taken. If none is set, the result is empty.
std::string first_set(std::initializer_list<const char*> names, const EnvironmentLookup& lookup) {
  for (const char* name : names) {
    auto value = lookup(name);
    if (value && !value->empty()) return *value;
  }
  return {};
}

}  // namespace

ProxySettings proxy_from_environment(std::string_view scheme, const EnvironmentLookup& lookup) {
  ProxySettings settings;
  if (scheme == "http") {
    settings.proxy = first_set({"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}, lookup);
  } else if (scheme == "https") {
    settings.proxy = first_set({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}, lookup);
  }
  settings.no_proxy = first_set({"no_proxy", "NO_PROXY"}, lookup);
  return settings;
}

std::optional<std::string> process_environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace vq::platform
