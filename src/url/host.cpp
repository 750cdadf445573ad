/*
 * Parses and serializes URL hosts. parse_host picks the branch: bracketed input goes to the IPv6
 * parser, and an opaque host is checked and then percent-encoded. Any other host is
 * percent-decoded and run through domain to ASCII, which lower-cases plain ASCII and sends
 * anything else through ICU's UTS #46 processing. The result is parsed as IPv4 when its last label
 * looks numeric and is kept as a domain otherwise. Host::serialize reverses each variant, writing
 * IPv4 as dotted decimal and IPv6 with its longest zero run compressed.
 */
#include "url/host.hpp"

#include <unicode/uidna.h>
#include <unicode/utypes.h>

#include <array>
#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "url/ascii.hpp"
#include "url/percent_encoding.hpp"
#include "url/url.hpp"
#include "url/utf8.hpp"

namespace vq::url {

namespace {

// https://url.spec.whatwg.org/#forbidden-host-code-point
bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// https://url.spec.whatwg.org/#forbidden-domain-code-point
bool is_forbidden_domain_code_point(char c) {
  // Casting to unsigned char makes bytes above 0x7F compare as large values, so UTF-8 lead and
  // continuation bytes are not taken for C0 controls.
  const auto byte = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

// Always returns at least one part: "a..b." gives "a", "", "b", "", and input with no dot gives
// the whole input, so callers may call back() without checking.
std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

// Values above this are out of range for every use below; saturating keeps
// arbitrarily long digit strings from overflowing.
constexpr std::uint64_t ipv4_number_cap = std::uint64_t{1} << 40;

// https://url.spec.whatwg.org/#ipv4-number-parser
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) {
    return std::nullopt;
  }
  // A "0x" or "0X" prefix selects base 16, and a leading "0" on two or more characters selects
  // base 8: "0x1F" is 31, "017" is 15, "09" fails because 9 is not octal, and a lone "0" stays
  // decimal.
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // Only a bare "0x" or "0X" can arrive here empty, and it reads as 0.
  if (input.empty()) {
    return 0;
  }
  std::uint64_t value = 0;
  for (const char c : input) {
    unsigned digit = 0;
    if (radix == 16) {
      if (!is_ascii_hex_digit(c)) return std::nullopt;
      digit = static_cast<unsigned>(hex_value(c));
    } else {
      if (!is_ascii_digit(c)) return std::nullopt;
      digit = static_cast<unsigned>(c - '0');
      if (digit >= radix) return std::nullopt;
    }
    // The cap is 2^40, so value*16+15 stays far below 2^64, and a saturated value still fails
    // every range check in parse_ipv4.
    value = value * radix + digit;
    if (value > ipv4_number_cap) {
      value = ipv4_number_cap;
    }
  }
  return value;
}

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input) {
  // A trailing empty label from a final dot is dropped once, so "1.2.3.4." still ends in a number,
  // while "" and "." do not.
  std::vector<std::string_view> parts = split_on_dots(input);
  if (parts.back().empty()) {
    if (parts.size() == 1) {
      return false;
    }
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (const char c : last) {
      all_digits = all_digits && is_ascii_digit(c);
    }
    // An all-decimal label answers at once; otherwise the label counts only if the IPv4 number
    // parser accepts it, as "0x1f" or a bare "0x" does and "com" or "1a" do not.
    if (all_digits) {
      return true;
    }
  }
  return parse_ipv4_number(last).has_value();
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
std::expected<Host, ParseError> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  // Only one trailing empty part is dropped; an empty part elsewhere, as in "1..2", fails the
  // number parser below.
  if (parts.back().empty() && parts.size() > 1) {
    parts.pop_back();
  }
  if (parts.size() > 4) {
    return std::unexpected(ParseError{"IPv4 address with more than four parts"});
  }
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) {
      return std::unexpected(ParseError{"IPv4 part is not a number"});
    }
    numbers.push_back(*number);
  }
  // Every part but the last must fit in one byte; the last part fills all the remaining bytes.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) {
      return std::unexpected(ParseError{"IPv4 part out of range"});
    }
  }
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) {
    return std::unexpected(ParseError{"IPv4 address out of range"});
  }
  // The leading parts go into the high-order bytes in order: "0x7f.1" has parts 127 and 1 and
  // yields (127<<24)+1, which is 127.0.0.1.
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    ipv4 += numbers[i] << (8 * (3 - i));
  }
  return Host{Ipv4Address{static_cast<std::uint32_t>(ipv4)}};
}

// https://url.spec.whatwg.org/#concept-ipv6-parser
std::expected<Host, ParseError> parse_ipv6(std::string_view input) {
  const auto failure = [](std::string_view why) { return std::unexpected(ParseError{why}); };
  // Pieces are filled left to right. compress records the piece index where "::" appeared, and the
  // pieces written after it are moved to the end once the input is used up.
  std::array<std::uint16_t, 8> address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  // Reading past the end yields -1, which matches no character and ends every loop below.
  const auto at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
  };

  // A leading "::" is consumed whole, leaving piece 0 at zero and compress at 1; any later "::" is
  // found in the loop, because the colon after each piece is consumed with that piece.
  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') {
      return failure("IPv6 address starts with a lone colon");
    }
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  while (at(pointer) != -1) {
    if (piece_index == 8) {
      return failure("IPv6 address with too many pieces");
    }
    // A colon here is the second of two in a row, so it marks the "::".
    if (at(pointer) == ':') {
      if (compress) {
        return failure("IPv6 address compressed twice");
      }
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits are read; a fifth, as in "12345::", is then rejected below as an
    // invalid code point.
    while (length < 4 && at(pointer) != -1 && is_ascii_hex_digit(static_cast<char>(at(pointer)))) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(static_cast<char>(at(pointer))));
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      if (length == 0) {
        return failure("IPv4 part of IPv6 address is empty");
      }
      pointer -= length;
      if (piece_index > 6) {
        return failure("IPv4 part of IPv6 address comes too late");
      }
      int numbers_seen = 0;
      while (at(pointer) != -1) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return failure("IPv4 part of IPv6 address is malformed");
          }
        }
        if (at(pointer) == -1 || !is_ascii_digit(static_cast<char>(at(pointer)))) {
          return failure("IPv4 part of IPv6 address is malformed");
        }
        while (at(pointer) != -1 && is_ascii_digit(static_cast<char>(at(pointer)))) {
          const unsigned number = static_cast<unsigned>(at(pointer) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return failure("IPv4 part of IPv6 address has a leading zero");
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) {
            return failure("IPv4 part of IPv6 address out of range");
          }
          ++pointer;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) {
          ++piece_index;
        }
      }
      if (numbers_seen != 4) {
        return failure("IPv4 part of IPv6 address is too short");
      }
      // The inner loop has used up the input, and breaking here skips the piece store below, which
      // would overwrite the IPv4 pieces.
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      // A single trailing colon fails, as in "1:"; a trailing "::" is consumed here one colon at a
      // time and becomes a compress on the next iteration.
      if (at(pointer) == -1) {
        return failure("IPv6 address ends in a colon");
      }
    } else if (at(pointer) != -1) {
      return failure("invalid code point in IPv6 address");
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // The pieces written after compress go to the end: for "1::2:3", compress is 2 and pieces 2
    // and 3 sit at indexes 2 and 3, which are swapped to 6 and 7, giving 1:0:0:0:0:0:2:3.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return failure("IPv6 address too short");
  }
  return Host{Ipv6Address{address}};
}

// https://url.spec.whatwg.org/#concept-opaque-host-parser
std::expected<Host, ParseError> parse_opaque_host(std::string_view input) {
  // The forbidden set is checked on the raw bytes before encoding, and "%" is not in it, so it
  // passes through.
  for (const char c : input) {
    if (is_forbidden_host_code_point(c)) {
      return std::unexpected(ParseError{"forbidden code point in host"});
    }
  }
  std::string encoded = utf8_percent_encode(input, PercentEncodeSet::C0Control);
  // An empty input gives the empty host rather than an opaque host with no text.
  if (encoded.empty()) {
    return Host{EmptyHost{}};
  }
  return Host{OpaqueHost{std::move(encoded)}};
}

// One UTS #46 processor per option set, opened on first use and shared by all
// threads (ICU allows concurrent use of a UIDNA object).
class Uts46 {
 public:
  explicit Uts46(bool be_strict) {
    std::uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE;
    if (be_strict) {
      options |= UIDNA_USE_STD3_RULES;
    }
    UErrorCode status = U_ZERO_ERROR;
    // On failure the pointer stays null, and uts46_to_ascii then answers every call for this
    // option set with "IDNA processing unavailable".
    idna_ = uidna_openUTS46(options, &status);
    if (U_FAILURE(status)) {
      idna_ = nullptr;
    }
  }
  ~Uts46() {
    if (idna_ != nullptr) uidna_close(idna_);
  }
  Uts46(const Uts46&) = delete;
  Uts46& operator=(const Uts46&) = delete;

  const UIDNA* get() const { return idna_; }

 private:
  UIDNA* idna_ = nullptr;
};

// CheckHyphens and VerifyDnsLength are off unless strict: ICU reports those
// conditions as errors regardless, so they are masked out here.
constexpr std::uint32_t lenient_ignored_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                                 UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                                 UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

std::expected<std::string, ParseError> uts46_to_ascii(std::string_view domain, bool be_strict) {
  static const Uts46 lenient(false);
  static const Uts46 strict(true);
  const UIDNA* idna = be_strict ? strict.get() : lenient.get();
  if (idna == nullptr) {
    return std::unexpected(ParseError{"IDNA processing unavailable"});
  }
  // ICU takes int32 lengths; a domain anywhere near that size is not a domain.
  if (domain.size() > static_cast<std::size_t>(INT32_MAX / 8)) {
    return std::unexpected(ParseError{"domain too long"});
  }
  // The buffer starts at twice the input plus 64 bytes; the size check above keeps this within
  // int32 for the casts.
  std::string out(domain.size() * 2 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                                  out.data(), static_cast<int32_t>(out.size()), &info, &status);
    // On overflow ICU reports the length it needs, so the buffer is resized to exactly that and
    // the call is retried once.
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0 && length > 0) {
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status) || length < 0) {
      return std::unexpected(ParseError{"IDNA processing failed"});
    }
    std::uint32_t errors = info.errors;
    // Strict mode keeps every ICU error; lenient mode drops the hyphen and length errors, so a
    // non-ASCII label with a leading hyphen passes only when lenient.
    if (!be_strict) {
      errors &= ~lenient_ignored_errors;
    }
    if (errors != 0) {
      return std::unexpected(ParseError{"domain is not valid under IDNA"});
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::unexpected(ParseError{"IDNA processing failed"});
}

}  // namespace

// https://url.spec.whatwg.org/#concept-domain-to-ascii
std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::string result;
  bool ascii = true;
  for (const char c : domain) {
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  }
  // Strict mode always goes through ICU; lenient mode skips ICU when every byte is ASCII.
  if (!be_strict && ascii) {
    // ASCII input is only lower-cased; labels already in "xn--" form are
    // taken as they are.
    result.reserve(domain.size());
    for (const char c : domain) {
      result.push_back(ascii_lower(c));
    }
  } else {
    auto processed = uts46_to_ascii(domain, be_strict);
    if (!processed) {
      return std::unexpected(processed.error());
    }
    result = std::move(*processed);
  }
  // Both paths end here: an empty result fails, and a forbidden code point such as a space or "%"
  // fails even on the ASCII path.
  if (result.empty()) {
    return std::unexpected(ParseError{"empty domain"});
  }
  for (const char c : result) {
    if (is_forbidden_domain_code_point(c)) {
      return std::unexpected(ParseError{"forbidden code point in domain"});
    }
  }
  return result;
}

// https://url.spec.whatwg.org/#concept-host-parser
std::expected<Host, ParseError> parse_host(std::string_view input, bool is_opaque) {
  // A bracketed host is IPv6 whether or not it is opaque: a lone "[" fails here, and "[]" reaches
  // the IPv6 parser empty and fails there as too short.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') {
      return std::unexpected(ParseError{"unclosed IPv6 address"});
    }
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  // The opaque branch comes before the empty check, so an empty opaque host yields the empty host
  // while any other empty host fails.
  if (is_opaque) {
    return parse_opaque_host(input);
  }
  if (input.empty()) {
    return std::unexpected(ParseError{"empty host"});
  }
  // Escapes are decoded before IDNA, so "ex%41mple.com" and "EXAMPLE.com" both end up as the
  // domain "example.com".
  const std::string domain = to_valid_utf8(percent_decode(input));
  auto ascii_domain = domain_to_ascii(domain, false);
  if (!ascii_domain) {
    return std::unexpected(ascii_domain.error());
  }
  if (ends_in_a_number(*ascii_domain)) {
    return parse_ipv4(*ascii_domain);
  }
  return Host{Domain{std::move(*ascii_domain)}};
}

namespace {

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((address >> (8 * i)) & 0xFFu);
    if (i != 0) out.push_back('.');
  }
  return out;
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of at least two zero pieces is compressed.
  std::optional<std::size_t> compress;
  // Starting at 1 with a strict comparison means a lone zero piece is never compressed and the
  // first of equal runs wins; 1:0:0:2:0:0:0:3 compresses the run of three and prints "1:0:0:2::3".
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best_length) {
      best_length = end - i;
      compress = i;
    }
    i = end;
  }
  std::string out;
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    // ignore0 skips the rest of the compressed run, and the first non-zero piece after it clears
    // the flag.
    if (ignore0 && address[i] == 0) {
      continue;
    }
    ignore0 = false;
    if (compress == i) {
      // At index 0 no colon precedes, so both are written; elsewhere the previous piece already
      // wrote one, so 1:0:0:0:0:0:0:0 prints "1::".
      out += (i == 0) ? "::" : ":";
      ignore0 = true;
      continue;
    }
    const std::uint16_t piece = address[i];
    bool started = false;
    // Nibbles print from the top with leading zeros dropped; shift 0 always prints, so a zero
    // piece outside the run prints as "0".
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned nibble = (piece >> shift) & 0xFu;
      if (nibble != 0 || started || shift == 0) {
        out.push_back(lower_hex_digits[nibble]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  return out;
}

}  // namespace

// https://url.spec.whatwg.org/#concept-host-serializer
std::string Host::serialize() const {
  struct Visitor {
    std::string operator()(const Domain& d) const { return d.value; }
    std::string operator()(const Ipv4Address& a) const { return serialize_ipv4(a.value); }
    std::string operator()(const Ipv6Address& a) const { return "[" + serialize_ipv6(a.pieces) + "]"; }
    std::string operator()(const OpaqueHost& h) const { return h.value; }
    std::string operator()(const EmptyHost&) const { return {}; }
  };
  // IPv6 comes out in brackets, the empty host as an empty string, and domain and opaque text
  // exactly as stored.
  return std::visit(Visitor{}, value_);
}

}  // namespace vq::url
