#include "oauth/authorization_url.hpp"

#include <gtest/gtest.h>

#include <string>

#include "vq/build_settings.hpp"

namespace vq::oauth {
namespace {

url::Url game_root() { return *url::parse("https://play.vornelquisk.com/"); }

const std::string client_id(build::discord_client_id);
const std::string authorize_host(build::discord_authorize_host);
const std::string redirect = "redirect_uri=https%3A%2F%2Fplay.vornelquisk.com%2F";

std::string authorization(std::string_view query, std::string_view prefix = "") {
  std::string prefix_text(prefix);
  if (prefix_text.empty()) prefix_text = "https://" + authorize_host + "/oauth2/authorize";
  return prefix_text + std::string(query);
}

std::string fields(std::string_view extra = "") {
  return "?client_id=" + client_id + "&response_type=code&state=xyz&" + redirect + std::string(extra);
}

TEST(AuthorizationUrl, AcceptedUrlsAreOpenedAsSerialised) {
  struct Case {
    std::string name, text, opened;
  };
  const Case cases[] = {
      {"plain", authorization(fields("&scope=identify")), authorization(fields("&scope=identify"))},
      {"the api path", authorization(fields(), "https://" + authorize_host + "/api/oauth2/authorize"),
       authorization(fields(), "https://" + authorize_host + "/api/oauth2/authorize")},
      {"host in capitals", authorization(fields(), "https://DISCORD.com/oauth2/authorize"), authorization(fields())},
      {"explicit port 443", authorization(fields(), "https://" + authorize_host + ":443/oauth2/authorize"),
       authorization(fields())},
      {"surrounding blanks", "  " + authorization(fields()) + "\t", authorization(fields())},
      {"fragment kept", authorization(fields("#frag")), authorization(fields("#frag"))},
      {"redirect_uri without its slash",
       authorization("?client_id=" + client_id + "&response_type=code&state=xyz&redirect_uri=https://play.vornelquisk.com"),
       authorization("?client_id=" + client_id + "&response_type=code&state=xyz&redirect_uri=https://play.vornelquisk.com")},
      {"redirect_uri with explicit port 443 and capitals",
       authorization("?client_id=" + client_id + "&response_type=code&state=xyz&redirect_uri=HTTPS://Play.VornelQuisk.com:443/"),
       authorization("?client_id=" + client_id + "&response_type=code&state=xyz&redirect_uri=HTTPS://Play.VornelQuisk.com:443/")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto checked = check_authorization_url(c.text, game_root());
    ASSERT_TRUE(checked.has_value());
    EXPECT_EQ(checked->href(), c.opened);
  }
}

TEST(AuthorizationUrl, RefusedUrls) {
  const std::string base = "https://" + authorize_host;
  const std::string id = "client_id=" + client_id;
  struct Case {
    std::string name, text;
  };
  const Case cases[] = {
      {"not a URL", "discord"},
      {"relative", "/oauth2/authorize" + fields()},
      {"http", authorization(fields(), "http://" + authorize_host + "/oauth2/authorize")},
      {"subdomain", authorization(fields(), "https://www." + authorize_host + "/oauth2/authorize")},
      {"trailing dot", authorization(fields(), base + "./oauth2/authorize")},
      {"other port", authorization(fields(), base + ":8443/oauth2/authorize")},
      {"user name", authorization(fields(), "https://me@" + authorize_host + "/oauth2/authorize")},
      {"password only", authorization(fields(), "https://:pw@" + authorize_host + "/oauth2/authorize")},
      {"trailing slash", authorization(fields(), base + "/oauth2/authorize/")},
      {"path in capitals", authorization(fields(), base + "/OAuth2/authorize")},
      {"api version segment", authorization(fields(), base + "/api/v10/oauth2/authorize")},
      {"no query", authorization("")},
      {"only ampersands", authorization("?&&&")},
      {"key twice with equal values", authorization(fields("&" + id))},
      {"key twice, once encoded", authorization(fields("&%73tate=xyz"))},
      {"no client_id", authorization("?response_type=code&state=xyz&" + redirect)},
      {"other client_id", authorization("?client_id=" + client_id + "0&response_type=code&state=xyz&" + redirect)},
      {"response_type in capitals", authorization("?" + id + "&response_type=CODE&state=xyz&" + redirect)},
      {"response_type token", authorization("?" + id + "&response_type=token&state=xyz&" + redirect)},
      {"state without =", authorization("?" + id + "&response_type=code&state&" + redirect)},
      {"empty state", authorization("?" + id + "&response_type=code&state=&" + redirect)},
      {"no redirect_uri", authorization("?" + id + "&response_type=code&state=xyz")},
      {"redirect_uri with a path", authorization("?" + id + "&response_type=code&state=xyz&redirect_uri=https://play.vornelquisk.com/x")},
      {"redirect_uri with a lone ?", authorization("?" + id + "&response_type=code&state=xyz&redirect_uri=https://play.vornelquisk.com/%3F")},
      {"redirect_uri with a lone #", authorization("?" + id + "&response_type=code&state=xyz&redirect_uri=https://play.vornelquisk.com/%23")},
      {"redirect_uri with a user", authorization("?" + id + "&response_type=code&state=xyz&redirect_uri=https://u@play.vornelquisk.com/")},
      {"redirect_uri over http", authorization("?" + id + "&response_type=code&state=xyz&redirect_uri=http://play.vornelquisk.com/")},
      {"redirect_uri on another port", authorization("?" + id + "&response_type=code&state=xyz&redirect_uri=https://play.vornelquisk.com:444/")},
      {"redirect_uri relative", authorization("?" + id + "&response_type=code&state=xyz&redirect_uri=/")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(check_authorization_url(c.text, game_root()).has_value());
  }
}

TEST(AuthorizationUrl, LengthIsCountedInBytes) {
  const std::string head = authorization(fields("&scope="));
  const std::string exact = head + std::string(max_authorization_url_bytes - head.size(), 'a');
  ASSERT_EQ(exact.size(), 4096u);
  EXPECT_TRUE(check_authorization_url(exact, game_root()));
  EXPECT_FALSE(check_authorization_url(exact + "a", game_root()));
  // Two bytes for one character: 4095 characters, 4097 bytes.
  const std::string wide = head + "\xC3\xA9" + std::string(max_authorization_url_bytes - head.size() - 1, 'a');
  EXPECT_FALSE(check_authorization_url(wide, game_root()));
}

TEST(AuthorizationUrl, StatePairIsDecoded) {
  EXPECT_EQ(owned_query_value(*find_state_pair("a=1&state=x+y&state=z")), "x y");
  EXPECT_EQ(owned_query_value(*find_state_pair("%73tate=a%2Bb")), "a+b");
  EXPECT_FALSE(find_state_pair("states=1&stat=2"));
  EXPECT_FALSE(find_state_pair(""));
}

}  // namespace
}  // namespace vq::oauth
