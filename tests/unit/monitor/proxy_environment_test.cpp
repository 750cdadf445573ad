#include <gtest/gtest.h>

#include <map>

#include "platform/http/proxy_environment.hpp"

namespace vq::platform {
namespace {

TEST(ProxyEnvironment, LowerCaseFirstThenUpperCaseThenAllProxy) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string scheme;
    ProxySettings expected;
  } cases[] = {
      {{}, "https", {"", ""}},
      // Upper-case HTTP_PROXY counts too.
      {{{"HTTP_PROXY", "http://upper:1"}}, "http", {"http://upper:1", ""}},
      {{{"http_proxy", "http://lower:1"}, {"HTTP_PROXY", "http://upper:1"}}, "http", {"http://lower:1", ""}},
      {{{"http_proxy", ""}, {"HTTP_PROXY", "http://upper:1"}}, "http", {"http://upper:1", ""}},
      {{{"HTTP_PROXY", "http://plain:1"}}, "https", {"", ""}},
      {{{"HTTPS_PROXY", "http://secure:1"}, {"ALL_PROXY", "socks5://all:1"}}, "https", {"http://secure:1", ""}},
      {{{"all_proxy", "socks5://lower-all:1"}, {"ALL_PROXY", "socks5://all:1"}}, "https", {"socks5://lower-all:1", ""}},
      {{{"ALL_PROXY", "socks5://all:1"}}, "http", {"socks5://all:1", ""}},
      {{{"NO_PROXY", "example.com"}}, "https", {"", "example.com"}},
      {{{"no_proxy", "a.test"}, {"NO_PROXY", "b.test"}}, "https", {"", "a.test"}},
      {{{"ALL_PROXY", "socks5://all:1"}}, "ftp", {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme + " " + std::to_string(c.env.size()));
    auto lookup = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(proxy_from_environment(c.scheme, lookup), c.expected);
  }
}

}  // namespace
}  // namespace vq::platform
