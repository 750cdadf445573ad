#include "oauth/callback_request.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vq::oauth {
namespace {

constexpr std::uint16_t port = 43123;
const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string host_line = "Host: 127.0.0.1:43123\r\n";

url::Url game_root() { return *url::parse("https://play.vornelquisk.com/"); }

std::string path(std::string_view query = "") { return "/oauth/callback/" + token + std::string(query); }

std::string request(std::string_view target, std::string_view headers = host_line, std::string_view after = "") {
  return "GET " + std::string(target) + " HTTP/1.1\r\n" + std::string(headers) + "\r\n" + std::string(after);
}

struct Accepted {
  std::string name;
  std::string request;
  std::string recorded_state;
  std::string expected;
};

TEST(CallbackRequest, AcceptedRequestsCarryTheirPairsToTheGameRoot) {
  const Accepted cases[] = {
      {"code and state", request(path("?code=abc&state=s1")), "s1", "https://play.vornelquisk.com/?code=abc&state=s1"},
      {"error with a described refusal", request(path("?error=access_denied&error_description=The+user+said%20no&state=s1")),
       "s1", "https://play.vornelquisk.com/?error=access_denied&error_description=The+user+said+no&state=s1"},
      {"values are encoded again, not copied", request(path("?code=a%2Fb~&state=s1")), "s1",
       "https://play.vornelquisk.com/?code=a%2Fb%7E&state=s1"},
      {"host name in capitals, no space after the colon",
       request(path("?code=c&state=s1"), "HOST:127.0.0.1:43123\r\n"), "s1",
       "https://play.vornelquisk.com/?code=c&state=s1"},
      {"host value trimmed of Unicode white space",
       request(path("?code=c&state=s1"), "Host:\t\xC2\xA0 127.0.0.1:43123 \xE3\x80\x80\r\n"), "s1",
       "https://play.vornelquisk.com/?code=c&state=s1"},
      {"other headers around the host", request(path("?code=c&state=s1"), "Accept: */*\r\n" + host_line + "X: y\r\n"),
       "s1", "https://play.vornelquisk.com/?code=c&state=s1"},
      {"single-dot segment in the path", request("/oauth/callback/./" + token + "?code=c&state=s1"), "s1",
       "https://play.vornelquisk.com/?code=c&state=s1"},
      {"percent-encoded name is the decoded name", request(path("?code=c&%73tate=s1")), "s1",
       "https://play.vornelquisk.com/?code=c&state=s1"},
      {"%20 and + in the state both decode to a space", request(path("?code=c&state=a%20b+c")), "a b c",
       "https://play.vornelquisk.com/?code=c&state=a+b+c"},
      {"empty pieces are skipped", request(path("?&&code=c&&state=s1&")), "s1",
       "https://play.vornelquisk.com/?code=c&state=s1"},
      {"empty error_description passes", request(path("?error=e&error_description=&state=s1")), "s1",
       "https://play.vornelquisk.com/?error=e&error_description=&state=s1"},
      {"order of the pairs is kept", request(path("?state=s1&code=c")), "s1",
       "https://play.vornelquisk.com/?state=s1&code=c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = validate_callback_request(c.request, port, token, c.recorded_state, game_root());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->href(), c.expected);
  }
}

struct Refused {
  std::string name;
  std::string request;
};

TEST(CallbackRequest, RefusedRequests) {
  const std::string ok = "?code=c&state=s1";
  const Refused cases[] = {
      {"lower-case method", "get " + path(ok) + " HTTP/1.1\r\n" + host_line + "\r\n"},
      {"HTTP/1.0", "GET " + path(ok) + " HTTP/1.0\r\n" + host_line + "\r\n"},
      {"absolute target", request("http://127.0.0.1:43123" + path(ok))},
      {"target beginning //", request("/" + path(ok))},
      {"two spaces after the method", "GET  " + path(ok) + " HTTP/1.1\r\n" + host_line + "\r\n"},
      {"space after the version", "GET " + path(ok) + " HTTP/1.1 \r\n" + host_line + "\r\n"},
      {"bare LF line ends", "GET " + path(ok) + " HTTP/1.1\nHost: 127.0.0.1:43123\n\n"},
      {"no host line", request(path(ok), "")},
      {"host names localhost", request(path(ok), "Host: localhost:43123\r\n")},
      {"host without the port", request(path(ok), "Host: 127.0.0.1\r\n")},
      {"space before the colon is no host line", request(path(ok), "Host : 127.0.0.1:43123\r\n")},
      {"zero-width space is not white space", request(path(ok), "Host: \xE2\x80\x8B" "127.0.0.1:43123\r\n")},
      {"two correct host lines", request(path(ok), host_line + host_line)},
      {"a host line after the empty line", request(path(ok), host_line, host_line)},
      {"slash after the token", request(path("/" + ok))},
      {"token in upper case", request("/oauth/callback/0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef" + ok)},
      {"token percent-encoded", request("/oauth/callback/%30" + token.substr(1) + ok)},
      {"no query", request(path())},
      {"empty query", request(path("?"))},
      {"empty fragment", request(path(ok + "#"))},
      {"fragment", request(path(ok + "#x"))},
      {"code and error", request(path("?code=c&error=e&state=s1"))},
      {"neither code nor error", request(path("?state=s1"))},
      {"empty code", request(path("?code=&state=s1"))},
      {"code without =", request(path("?code&state=s1"))},
      {"empty error", request(path("?error=&state=s1"))},
      {"unknown name", request(path("?code=c&state=s1&scope=x"))},
      {"name in capitals", request(path("?Code=c&state=s1"))},
      {"empty name", request(path("?code=c&state=s1&=x"))},
      {"state twice", request(path("?code=c&state=s1&state=s1"))},
      {"error_description twice", request(path("?error=e&error_description=a&error_description=b&state=s1"))},
      {"other state", request(path("?code=c&state=s2"))},
      {"state differing in case", request(path("?code=c&state=S1"))},
      {"no state", request(path("?code=c"))},
      {"empty text", ""},
      {"request line only", "GET " + path(ok) + " HTTP/1.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(validate_callback_request(c.request, port, token, "s1", game_root()).has_value());
  }
}

TEST(CallbackRequest, PlusInTheReceivedStateNeverMatchesAPlusInTheRecordedOne) {
  EXPECT_FALSE(validate_callback_request(request(path("?code=c&state=a+b")), port, token, "a+b", game_root()));
  EXPECT_TRUE(validate_callback_request(request(path("?code=c&state=a%2Bb")), port, token, "a+b", game_root()));
}

TEST(CallbackRequest, HostMustNameTheListenersOwnPort) {
  const auto text = request(path("?code=c&state=s1"));
  EXPECT_TRUE(validate_callback_request(text, port, token, "s1", game_root()));
  EXPECT_FALSE(validate_callback_request(text, port + 1, token, "s1", game_root()));
}

TEST(CallbackRequest, HelpersWorkOnDecodedPairs) {
  const std::vector<std::string_view> lines = {"GET / HTTP/1.1", "host: a", "Hostx: b", "HoSt:c", "Host", "", "HOST: d"};
  const auto hosts = collect_host_headers(lines);
  ASSERT_EQ(hosts.size(), 3u);
  EXPECT_EQ(hosts[0].second, " a");
  EXPECT_EQ(hosts[1].second, "c");
  EXPECT_EQ(hosts[2].first, "HOST");

  const std::vector<url::NameValue> pairs = {{"state", "1"}, {"code", "x"}, {"state", "2"}};
  EXPECT_EQ(count_key(pairs, "state"), 2u);
  EXPECT_EQ(find_return_state(pairs)->second, "1");
  EXPECT_EQ(find_return_error(pairs), nullptr);
  EXPECT_FALSE(has_unexpected_return_key(pairs));
  EXPECT_TRUE(has_unexpected_return_key({{"error_description ", ""}}));
}

TEST(CallbackRequest, TrimsWhiteSpaceByCodePoint) {
  EXPECT_EQ(trim_unicode_white_space("\x0B\x0C\r\n\xC2\x85 x y\xE2\x80\xA8\xE2\x80\xAF"), "x y");
  EXPECT_EQ(trim_unicode_white_space("\xC2\xA0"), "");
  // A broken sequence is kept, not read as space.
  EXPECT_EQ(trim_unicode_white_space(" \xC2"), "\xC2");
}

}  // namespace
}  // namespace vq::oauth
