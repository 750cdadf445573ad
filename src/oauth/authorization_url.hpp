#pragma once
// The test of a Discord authorization URL handed to open_discord, and the
// query helpers around it. Pure: no shared state, no I/O.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.hpp"
#include "url/urlencoded.hpp"

namespace vq::oauth {

inline constexpr std::size_t max_authorization_url_bytes = 4096;

// The parsed URL when `text` is an authorization-code request of our Discord
// application that returns to `game_root`; nothing otherwise. Which test
// failed is not told.
std::optional<url::Url> check_authorization_url(std::string_view text, const url::Url& game_root);

// True when `text` parses to exactly the game root: same origin without
// credentials, path "/", no query and no fragment, not even empty ones.
bool is_valid_redirect_uri(const url::Url& game_root, std::string_view text);

// The first decoded pair of `query` named "state".
std::optional<url::NameValue> find_state_pair(std::string_view query);
std::string owned_query_value(url::NameValue pair);

}  // namespace vq::oauth
