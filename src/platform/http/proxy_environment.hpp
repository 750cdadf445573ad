#pragma once
// Proxy settings from the usual environment variables. libcurl on its own
// skips upper-case HTTP_PROXY (a CGI program can find a request header there),
// so the client reads the variables itself and hands libcurl the result.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vq::platform {

struct ProxySettings {
  std::string proxy;     // empty: connect directly
  std::string no_proxy;  // hosts that bypass the proxy, as NO_PROXY writes them
  friend bool operator==(const ProxySettings&, const ProxySettings&) = default;
};

// Reads one variable; nullopt when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// For a request of `scheme` ("http" or "https"): <scheme>_proxy, then
// <SCHEME>_PROXY, then all_proxy, then ALL_PROXY, the first that is set and
// not empty; no_proxy, then NO_PROXY, likewise. Other schemes get no proxy.
ProxySettings proxy_from_environment(std::string_view scheme, const EnvironmentLookup& lookup);

// The process environment.
std::optional<std::string> process_environment(const char* name);

}  // namespace vq::platform
