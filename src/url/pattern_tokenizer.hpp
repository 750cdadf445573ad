#pragma once
// https://urlpattern.spec.whatwg.org/#tokenizing

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "url/pattern_error.hpp"

namespace vq::url {

// https://urlpattern.spec.whatwg.org/#token-type
enum class TokenType {
  Open,    // "{"
  Close,   // "}"
  Regexp,  // "(...)": the value is what lies between the parentheses
  Name,    // ":name": the value is the name
  Char,
  EscapedChar,    // "\x": the value is x
  OtherModifier,  // "?" or "+"
  Asterisk,
  End,
  InvalidChar,  // only under the lenient policy
};

struct Token {
  TokenType type = TokenType::InvalidChar;
  std::size_t index = 0;  // code point index of the token in the input
  std::string value;      // UTF-8
};

// https://urlpattern.spec.whatwg.org/#tokenize-policy
enum class TokenizePolicy { Strict, Lenient };

// https://urlpattern.spec.whatwg.org/#tokenize
// Always ends with an End token.
std::expected<std::vector<Token>, PatternError> tokenize(std::u32string_view input, TokenizePolicy policy);

// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point
bool is_valid_name_code_point(char32_t code_point, bool first);

}  // namespace vq::url
