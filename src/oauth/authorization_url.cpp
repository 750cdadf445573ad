/*
 * Decides whether a URL text is an authorization-code request for the configured Discord
 * application whose redirect_uri is exactly the game root, and provides the small query helpers
 * open_discord uses afterwards. Each test returns nothing at its first failure, so the caller
 * learns only pass or fail. The redirect test reuses the shared same-origin check.
 */
#include "oauth/authorization_url.hpp"

#include <map>
#include <vector>

#include "navigation/address_checks.hpp"
#include "vq/build_settings.hpp"

namespace vq::oauth {

std::optional<url::Url> check_authorization_url(std::string_view text, const url::Url& game_root) {
  // The length cap applies to the raw text, before any parsing work.
  if (text.size() > max_authorization_url_bytes) return std::nullopt;
  auto parsed = url::parse(text);
  if (!parsed) return std::nullopt;
  const url::Url& address = *parsed;

  if (address.scheme() != "https") return std::nullopt;
  if (!address.host() || address.host()->serialize() != build::discord_authorize_host) return std::nullopt;
  // An explicit port is accepted only when it is 443.
  if (address.port() && *address.port() != 443) return std::nullopt;
  if (!address.username().empty()) return std::nullopt;
  if (address.password()) return std::nullopt;
  const std::string path = address.path();
  if (path != "/api/oauth2/authorize" && path != "/oauth2/authorize") return std::nullopt;

  // Keys compare after decoding, so "state" and "%73tate" are the same key.
  const auto pairs = url::parse_urlencoded(address.query().value_or(std::string()));
  std::map<std::string, std::string, std::less<>> fields;
  for (const auto& [key, value] : pairs) fields.try_emplace(key, value);
  // try_emplace keeps the first value of a key, so any repeated key leaves the map smaller than
  // the pair list. For example, "state=a&state=b" gives two pairs but one field and is refused. An
  // absent or empty query is refused as well.
  if (pairs.empty() || fields.size() != pairs.size()) return std::nullopt;

  const auto client_id = fields.find("client_id");
  if (client_id == fields.end() || client_id->second != build::discord_client_id) return std::nullopt;
  const auto response_type = fields.find("response_type");
  if (response_type == fields.end() || response_type->second != "code") return std::nullopt;
  const auto state = fields.find("state");
  if (state == fields.end() || state->second.empty()) return std::nullopt;
  const auto redirect_uri = fields.find("redirect_uri");
  if (redirect_uri == fields.end() || !is_valid_redirect_uri(game_root, redirect_uri->second)) return std::nullopt;

  return std::move(*parsed);
}

bool is_valid_redirect_uri(const url::Url& game_root, std::string_view text) {
  const auto parsed = url::parse(text);
  if (!parsed) return false;
  if (!navigation::same_origin_without_credentials(*parsed, game_root)) return false;
  if (parsed->path() != "/") return false;
  if (parsed->query()) return false;
  if (parsed->fragment()) return false;
  return true;
}

std::optional<url::NameValue> find_state_pair(std::string_view query) {
  for (auto& pair : url::parse_urlencoded(query)) {
    // Only the first "state" pair is returned; later ones are not looked at.
    if (pair.first == "state") return std::move(pair);
  }
  return std::nullopt;
}

std::string owned_query_value(url::NameValue pair) { return std::move(pair.second); }

}  // namespace vq::oauth
