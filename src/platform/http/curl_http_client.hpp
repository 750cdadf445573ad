#pragma once
// The HTTP client on libcurl: the system's CA store, proxies from the
// environment, redirects followed, one handle kept so idle connections are
// reused, and time limits so that no silent server can hold a caller for good.

#include <chrono>
#include <memory>
#include <string>

#include "platform/api/error.hpp"
#include "platform/http/http_client.hpp"
#include "platform/http/proxy_environment.hpp"

namespace vq::platform {

struct HttpClientOptions {
  // Sent as User-Agent with every request.
  std::string user_agent;
  // Time to set up a connection (TCP, proxy, TLS).
  std::chrono::milliseconds connect_timeout{10'000};
  // Time for one whole exchange, redirects included.
  std::chrono::milliseconds request_timeout{15'000};
  long max_redirects = 10;
  // Where proxy variables are read, at each request.
  EnvironmentLookup environment = process_environment;
};

// Fails when libcurl cannot be set up.
Result<std::unique_ptr<HttpClient>> make_http_client(HttpClientOptions options);

}  // namespace vq::platform
