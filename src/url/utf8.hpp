#pragma once
// UTF-8 helpers shared by the URL parser and the urlencoded codec.
// https://encoding.spec.whatwg.org/#utf-8-decoder

#include <string>
#include <string_view>

namespace vq::url {

bool is_valid_utf8(std::string_view bytes);

// Decodes as the UTF-8 decoder does (each maximal ill-formed subsequence becomes
// one U+FFFD) and encodes the result again, so the output is always valid UTF-8.
// Hostile input reaches the parser as raw bytes; from here on it only ever sees
// scalar values, as a browser's parser does after decoding.
std::string to_valid_utf8(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);

}  // namespace vq::url
