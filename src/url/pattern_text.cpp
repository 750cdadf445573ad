/*
 * Converts between UTF-8 text and code point strings using ICU's UTF-8 macros, and reads the first
 * or last code point of UTF-8 text without decoding all of it. Ill-formed input is first passed
 * through to_valid_utf8, and any remaining ill-formed bytes decode to U+FFFD.
 */
#include "url/pattern_text.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

#include "url/utf8.hpp"

namespace vq::url {

std::u32string to_code_points(std::string_view utf8) {
  // The repaired text lives here, outside the branch, because `utf8` is re-pointed at it and must
  // stay valid until the decoding loop ends.
  std::string storage;
  if (!is_valid_utf8(utf8)) {
    storage = to_valid_utf8(utf8);
    utf8 = storage;
  }
  std::u32string out;
  out.reserve(utf8.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int32_t>(utf8.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

std::string to_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (const char32_t c : code_points) append_utf8(out, c);
  return out;
}

char32_t first_code_point(std::string_view utf8) {
  if (utf8.empty()) return 0;
  // A UTF-8 sequence is at most four bytes, so the first four bytes hold the whole first
  // character; if the cut splits a later character, that fragment decodes to U+FFFD but is never
  // read.
  const std::u32string head = to_code_points(utf8.substr(0, std::min<std::size_t>(utf8.size(), 4)));
  return head.front();
}

char32_t last_code_point(std::string_view utf8) {
  if (utf8.empty()) return 0;
  std::size_t start = utf8.size() - 1;
  // Step back over continuation bytes to the lead byte.
  while (start > 0 && (static_cast<unsigned char>(utf8[start]) & 0xC0u) == 0x80u) --start;
  return to_code_points(utf8.substr(start)).back();
}

}  // namespace vq::url
