#pragma once
// JSON from outside the process: parsed only when it nests no deeper than a
// limit, so a hostile document cannot exhaust the stack.

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vq::platform {

inline constexpr std::size_t json_nesting_limit = 128;

// Nothing when `text` is not one JSON document or nests arrays and objects
// deeper than `limit`.
std::optional<nlohmann::json> parse_bounded_json(std::string_view text,
                                                 std::size_t limit = json_nesting_limit);

}  // namespace vq::platform
