/*
 * Percent-encodes UTF-8 text byte by byte and decodes "%XX" escapes, using the URL Standard's
 * percent-encode sets as 256-bit byte tables. The tables are built once, each one extending an
 * earlier one, and are indexed by casting PercentEncodeSet. Text that is not valid UTF-8 is
 * repaired with to_valid_utf8 before encoding.
 */
#include "url/percent_encoding.hpp"

#include <array>
#include <bitset>
#include <cstddef>

#include "url/ascii.hpp"
#include "url/utf8.hpp"

namespace vq::url {

namespace {

using ByteSet = std::bitset<256>;

// Must equal the number of PercentEncodeSet enumerators, because sets() is indexed by casting the
// enum.
constexpr std::size_t set_count = 8;

ByteSet with(ByteSet set, std::string_view extra) {
  for (const char c : extra) {
    set.set(static_cast<unsigned char>(c));
  }
  return set;
}

std::array<ByteSet, set_count> build_sets() {
  ByteSet c0;
  // Every byte from 0x80 to 0xFF is in C0Control and so in every set derived from it, which is
  // what lets multi-byte sequences be encoded one byte at a time.
  for (unsigned b = 0; b < 0x20; ++b) c0.set(b);
  for (unsigned b = 0x7F; b < 0x100; ++b) c0.set(b);
  const ByteSet fragment = with(c0, " \"<>`");
  const ByteSet query = with(c0, " \"#<>");
  const ByteSet special_query = with(query, "'");
  const ByteSet path = with(query, "?^`{}");
  const ByteSet userinfo = with(path, "/:;=@[\\]|");
  const ByteSet component = with(userinfo, "$%&+,");
  const ByteSet form = with(component, "!'()~");
  // The order must match the PercentEncodeSet enumerators.
  return {c0, fragment, query, special_query, path, userinfo, component, form};
}

const std::array<ByteSet, set_count>& sets() {
  // The function-local static is built on first use and initialized only once, even across
  // threads.
  static const std::array<ByteSet, set_count> table = build_sets();
  return table;
}

void encode_valid(std::string& out, std::string_view input, const ByteSet& set, bool space_as_plus) {
  for (const char c : input) {
    const auto byte = static_cast<unsigned char>(c);
    // With space_as_plus a space is checked first, so it becomes '+' even though it is in most
    // sets.
    if (space_as_plus && byte == ' ') {
      out.push_back('+');
    } else if (set.test(byte)) {
      out.push_back('%');
      // Byte 0xC3 gives high nibble 0xC and low nibble 3, so the output is "%C3".
      out.push_back(upper_hex_digits[byte >> 4]);
      out.push_back(upper_hex_digits[byte & 0x0F]);
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace

bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set) {
  return sets()[static_cast<std::size_t>(set)].test(byte);
}

void append_percent_encoded_byte(std::string& out, unsigned char byte, PercentEncodeSet set) {
  if (in_percent_encode_set(byte, set)) {
    out.push_back('%');
    out.push_back(upper_hex_digits[byte >> 4]);
    out.push_back(upper_hex_digits[byte & 0x0F]);
  } else {
    out.push_back(static_cast<char>(byte));
  }
}

void append_utf8_percent_encoded(std::string& out, std::string_view input, PercentEncodeSet set,
                                 bool space_as_plus) {
  // Every byte of a multi-byte sequence is in every set, so encoding valid
  // UTF-8 byte by byte is encoding it code point by code point.
  const ByteSet& bytes = sets()[static_cast<std::size_t>(set)];
  if (is_valid_utf8(input)) {
    encode_valid(out, input, bytes, space_as_plus);
  } else {
    encode_valid(out, to_valid_utf8(input), bytes, space_as_plus);
  }
}

std::string utf8_percent_encode(std::string_view input, PercentEncodeSet set, bool space_as_plus) {
  std::string out;
  out.reserve(input.size());
  append_utf8_percent_encoded(out, input, set, space_as_plus);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Two more characters are needed after '%': for "%41", i = 0 and 0 + 2 < 3 holds.
    if (input[i] == '%' && i + 2 < input.size()) {
      const int high = hex_value(input[i + 1]);
      const int low = hex_value(input[i + 2]);
      if (high >= 0 && low >= 0) {
        // "%4a" gives high 4 and low 10, so the byte is 0x4A ('J'); lower-case hex is accepted.
        out.push_back(static_cast<char>((high << 4) | low));
        // Together with the loop's ++i, this skips both hex digits.
        i += 2;
        continue;
      }
    }
    // A '%' without two hex digits, as in "%zz" or a trailing "%4", is copied as it is, and
    // decoded bytes are never scanned again, so "%2541" gives "%41".
    out.push_back(input[i]);
  }
  return out;
}

}  // namespace vq::url
