#pragma once
// Code points for the URL Pattern algorithms, which index and compare input by
// code point while the rest of the library keeps UTF-8.

#include <string>
#include <string_view>

namespace vq::url {

// Ill-formed input reads as U+FFFD per maximal subpart, as a USVString would.
std::u32string to_code_points(std::string_view utf8);
std::string to_utf8(std::u32string_view code_points);

// First and last code point of UTF-8 text; U+0000 for empty text.
char32_t first_code_point(std::string_view utf8);
char32_t last_code_point(std::string_view utf8);

}  // namespace vq::url
