#pragma once
// The per-run page key as the bridge carries it, and its comparison.

#include <string>
#include <string_view>

#include "platform/api/app_builder.hpp"

namespace vq::platform {

// Lower-case hexadecimal, two characters a byte (32 in all).
std::string page_key_text(const PageKey& key);

// Compares in time that depends only on the lengths, so a page cannot learn
// the key one byte at a time from how long a refusal takes.
bool page_key_matches(std::string_view presented, std::string_view expected);

}  // namespace vq::platform
