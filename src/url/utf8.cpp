/*
 * Decodes UTF-8 byte by byte through decode_one, which turns each maximal ill-formed subpart into
 * U+FFFD, and encodes scalar values back into bytes; validation and repair both run decode_one
 * over the input and take ASCII bytes directly.
 */
#include "url/utf8.hpp"

#include <cstdint>

namespace vq::url {

namespace {

constexpr char32_t replacement_character = 0xFFFD;

// One step of the decoder: reads the sequence at `pos`, advances `pos` past it
// (or past the maximal ill-formed subpart) and returns the scalar value or U+FFFD.
char32_t decode_one(std::string_view bytes, std::size_t& pos) {
  const auto lead = static_cast<std::uint8_t>(bytes[pos++]);
  if (lead < 0x80) {
    return lead;
  }
  int needed = 0;
  // Range allowed for the first continuation byte; it narrows after E0, ED, F0 and F4 to reject
  // overlong forms, surrogates and values above U+10FFFF, and goes back to 80..BF for later bytes.
  std::uint8_t lower = 0x80;
  std::uint8_t upper = 0xBF;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;  // no surrogates
    needed = 2;
    cp = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
    needed = 3;
    cp = lead & 0x07u;
  } else {
    // Bytes 80..C1 and F5..FF never start a sequence, so only that one byte is consumed.
    return replacement_character;
  }
  while (needed > 0) {
    // A sequence cut off by the end of input yields U+FFFD with pos at the end.
    if (pos >= bytes.size()) {
      return replacement_character;
    }
    const auto byte = static_cast<std::uint8_t>(bytes[pos]);
    if (byte < lower || byte > upper) {
      // The offending byte starts the next sequence.
      return replacement_character;
    }
    lower = 0x80;
    upper = 0xBF;
    // Example: E2 82 AC builds 0x2, then 0x82, then 0x20AC.
    cp = (cp << 6) | (byte & 0x3Fu);
    ++pos;
    --needed;
  }
  return cp;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (static_cast<std::uint8_t>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    const char32_t cp = decode_one(bytes, pos);
    // decode_one returns the same value for a real U+FFFD and for an error, so the consumed bytes
    // decide.
    if (cp == replacement_character) {
      // A genuine U+FFFD is three bytes EF BF BD; anything else was an error.
      if (pos - start != 3 || bytes.substr(start, 3) != "\xEF\xBF\xBD") {
        return false;
      }
    }
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  // Output may outgrow this reservation, since a single bad byte becomes the three bytes of
  // U+FFFD.
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (static_cast<std::uint8_t>(bytes[pos]) < 0x80) {
      out.push_back(bytes[pos++]);
      continue;
    }
    append_utf8(out, decode_one(bytes, pos));
  }
  return out;
}

// The branches pick one to four bytes by range; for example U+00E9 gives C3 A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace vq::url
