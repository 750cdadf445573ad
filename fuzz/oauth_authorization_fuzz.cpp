// check_authorization_url on arbitrary text. An accepted URL must be one the
// browser may be given: Discord's authorization page with our client, a code
// request, a non-empty state and the game root to return to; and its
// serialisation, when short enough, must be accepted again.
//
// Input: a first byte chooses the form. Even: the rest is the whole text.
// Odd: the rest follows a query that already holds client_id, response_type
// and redirect_uri, so that the fuzzer mostly plays with the state and extras.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "oauth/authorization_url.hpp"
#include "fuzz_support.hpp"
#include "url/urlencoded.hpp"
#include "vq/build_settings.hpp"

namespace {

using vq::fuzz::fail;
using vq::fuzz::game_root;

std::string build_text(std::string_view input) {
  if (input.empty() || (static_cast<unsigned char>(input[0]) & 1) == 0) {
    return std::string(input.empty() ? input : input.substr(1));
  }
  input.remove_prefix(1);
  std::string text = "https://";
  text += vq::build::discord_authorize_host;
  text += "/oauth2/authorize?client_id=";
  text += vq::build::discord_client_id;
  text += "&response_type=code&redirect_uri=https%3A%2F%2Fplay.vornelquisk.com%2F&";
  text += input;
  return text;
}

void check_accepted(const vq::url::Url& accepted) {
  const std::string href = accepted.href();
  if (accepted.scheme() != "https" || accepted.host()->serialize() != vq::build::discord_authorize_host ||
      accepted.port() || !accepted.username().empty() || accepted.password()) {
    fail("accepted URL leaves Discord's page", href);
  }
  std::map<std::string, std::string> fields;
  for (const auto& [key, value] : vq::url::parse_urlencoded(accepted.query().value_or(""))) {
    if (!fields.emplace(key, value).second) fail("accepted URL repeats a key", href);
  }
  if (fields["client_id"] != vq::build::discord_client_id || fields["response_type"] != "code" ||
      fields["state"].empty() || !vq::oauth::is_valid_redirect_uri(game_root(), fields["redirect_uri"])) {
    fail("accepted URL lacks a required field", href);
  }
  const auto state = vq::oauth::find_state_pair(accepted.query().value_or(""));
  if (!state || vq::oauth::owned_query_value(*state) != fields["state"]) fail("state pair differs", href);
  if (href.size() <= vq::oauth::max_authorization_url_bytes && !vq::oauth::check_authorization_url(href, game_root())) {
    fail("serialisation of an accepted URL is refused", href);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = build_text(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto accepted = vq::oauth::check_authorization_url(text, game_root());
  if (accepted) {
    if (text.size() > vq::oauth::max_authorization_url_bytes) fail("over-long text accepted", text);
    check_accepted(*accepted);
  }
  return 0;
}
