#pragma once
// The check of one request that reached a loopback return listener: is it
// Discord's answer for the pending return, and where does it send the game?
// Pure: no shared state, no I/O.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "url/url.hpp"
#include "url/urlencoded.hpp"

namespace vq::oauth {

// `request` is the received text (the head and whatever followed it in the
// same reads). Gives the game root carrying the received pairs, or nothing.
std::optional<url::Url> validate_callback_request(std::string_view request, std::uint16_t port,
                                                  std::string_view token, std::string_view recorded_state,
                                                  const url::Url& game_root);

// A header line's name and its untrimmed value.
using HeaderLine = std::pair<std::string_view, std::string_view>;

// The lines whose first ":" is at byte 4 and whose first four bytes are
// "host" in any ASCII case.
std::vector<HeaderLine> collect_host_headers(const std::vector<std::string_view>& lines);

bool has_unexpected_return_key(const std::vector<url::NameValue>& pairs);
std::size_t count_key(const std::vector<url::NameValue>& pairs, std::string_view name);
const url::NameValue* find_return_state(const std::vector<url::NameValue>& pairs);
const url::NameValue* find_return_code(const std::vector<url::NameValue>& pairs);
const url::NameValue* find_return_error(const std::vector<url::NameValue>& pairs);

// Removes Unicode White_Space from both ends, by code point. Bytes that are
// not UTF-8 count as non-space.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace vq::oauth
