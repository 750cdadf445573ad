/*
 * Splits a URL pattern, given as code points, into Tokens that always end with an End token,
 * following the URL Pattern tokenizer. One Tokenizer object holds the cursor: index_ is where the
 * current token starts, next_index_ is the position after code_point_, and every add_token records
 * a token at index_ and then moves index_ to the given next position. run looks at the first code
 * point of each token and hands ":" and "(" to name and regexp, which scan ahead. Failures go
 * through process_tokenizing_error: under the strict policy it stores error_ and run returns it,
 * and under the lenient policy it emits an InvalidChar token and scanning goes on.
 */
#include "url/pattern_tokenizer.hpp"

#include <unicode/uchar.h>

#include "url/pattern_text.hpp"

namespace vq::url {

bool is_valid_name_code_point(char32_t code_point, bool first) {
  const auto c = static_cast<UChar32>(code_point);
  // '$' and '_' are accepted in any position, before the Unicode ID_Start and ID_Continue checks.
  if (c == '$' || c == '_') return true;
  if (first) return u_hasBinaryProperty(c, UCHAR_ID_START) != 0;
  // ZWNJ and ZWJ join identifiers as in ECMAScript.
  return c == 0x200C || c == 0x200D || u_hasBinaryProperty(c, UCHAR_ID_CONTINUE) != 0;
}

namespace {

bool is_ascii(char32_t c) { return c <= 0x7F; }

// https://urlpattern.spec.whatwg.org/#tokenizer
class Tokenizer {
 public:
  // Only a view is kept, so the caller's code points must outlive run; tokenize meets this because
  // its argument lives for the whole call.
  Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  std::expected<std::vector<Token>, PatternError> run();

 private:
  // #seek-and-get-the-next-code-point
  void seek_and_get_next_code_point(std::size_t index) {
    next_index_ = index;
    get_next_code_point();
  }
  // #get-the-next-code-point
  void get_next_code_point() { code_point_ = input_[next_index_++]; }

  // #add-a-token
  void add_token(TokenType type, std::size_t next_position, std::size_t value_position, std::size_t value_length) {
    // The token's index is always index_, where the token starts, even when its value starts
    // later: ":id" at 0 gives a Name token with index 0 and value "id".
    tokens_.push_back(Token{type, index_, to_utf8(input_.substr(value_position, value_length))});
    index_ = next_position;
  }
  // #add-a-token-with-default-length
  void add_token_with_default_length(TokenType type, std::size_t next_position, std::size_t value_position) {
    add_token(type, next_position, value_position, next_position - value_position);
  }
  // #add-a-token-with-default-position-and-length
  void add_token_with_default_position_and_length(TokenType type) {
    add_token_with_default_length(type, next_index_, index_);
  }

  // #process-a-tokenizing-error: fatal when strict, an invalid-char token when lenient.
  bool process_tokenizing_error(std::size_t next_position, std::size_t value_position) {
    if (policy_ == TokenizePolicy::Strict) {
      error_ = PatternError{"invalid pattern syntax at code point " + std::to_string(value_position)};
      return false;
    }
    // Under the lenient policy the token covers value_position up to next_position, and index_
    // resumes there; a bad name yields just ":", and a bad regexp yields just "(".
    add_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
    return true;
  }

  bool name();
  bool regexp();

  std::u32string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  char32_t code_point_ = 0;
  PatternError error_;
};

std::expected<std::vector<Token>, PatternError> Tokenizer::run() {
  while (index_ < input_.size()) {
    seek_and_get_next_code_point(index_);
    bool ok = true;
    switch (code_point_) {
      case '*':
        add_token_with_default_position_and_length(TokenType::Asterisk);
        break;
      case '+':
      case '?':
        add_token_with_default_position_and_length(TokenType::OtherModifier);
        break;
      case '\\': {
        // A backslash as the last code point has nothing to escape.
        if (index_ == input_.size() - 1) {
          ok = process_tokenizing_error(next_index_, index_);
          break;
        }
        // The value is only the escaped code point, while the token index stays at the backslash
        // and the next token starts after the escaped code point.
        const std::size_t escaped_index = next_index_;
        get_next_code_point();
        add_token_with_default_length(TokenType::EscapedChar, next_index_, escaped_index);
        break;
      }
      case '{':
        add_token_with_default_position_and_length(TokenType::Open);
        break;
      case '}':
        add_token_with_default_position_and_length(TokenType::Close);
        break;
      case ':':
        ok = name();
        break;
      case '(':
        ok = regexp();
        break;
      default:
        add_token_with_default_position_and_length(TokenType::Char);
        break;
    }
    if (!ok) return std::unexpected(error_);
  }
  // The End token has an empty value and its index equals the input size.
  add_token_with_default_length(TokenType::End, index_, index_);
  return std::move(tokens_);
}

bool Tokenizer::name() {
  std::size_t name_position = next_index_;
  const std::size_t name_start = name_position;
  while (name_position < input_.size()) {
    seek_and_get_next_code_point(name_position);
    // Only the first code point after ':' is checked against ID_Start, and name_position advances
    // only past valid code points.
    if (!is_valid_name_code_point(code_point_, name_position == name_start)) break;
    name_position = next_index_;
  }
  // No valid name code point followed the colon, as in ":/".
  if (name_position <= name_start) return process_tokenizing_error(name_start, index_);
  add_token_with_default_length(TokenType::Name, name_position, name_start);
  return true;
}

// The regexp's own syntax is checked when it is compiled; here only the
// parentheses are balanced and every nested group must be non-capturing.
bool Tokenizer::regexp() {
  // The opening '(' has already been consumed, so the depth starts at one.
  std::size_t depth = 1;
  std::size_t regexp_position = next_index_;
  const std::size_t regexp_start = regexp_position;
  while (regexp_position < input_.size()) {
    seek_and_get_next_code_point(regexp_position);
    if (!is_ascii(code_point_)) return process_tokenizing_error(regexp_start, index_);
    // A regexp may not open with '?'.
    if (regexp_position == regexp_start && code_point_ == '?') return process_tokenizing_error(regexp_start, index_);
    if (code_point_ == '\\') {
      if (regexp_position == input_.size() - 1) return process_tokenizing_error(regexp_start, index_);
      get_next_code_point();
      // An escape pair is skipped whole, so "\)" never closes the group, but the escaped code
      // point must also be ASCII.
      if (!is_ascii(code_point_)) return process_tokenizing_error(regexp_start, index_);
      regexp_position = next_index_;
      continue;
    }
    if (code_point_ == ')') {
      --depth;
      if (depth == 0) {
        regexp_position = next_index_;
        break;
      }
    } else if (code_point_ == '(') {
      ++depth;
      if (regexp_position == input_.size() - 1) return process_tokenizing_error(regexp_start, index_);
      // This peeks one code point ahead: a nested group must open with "(?", and next_index_ is
      // then rewound so the '?' is scanned again on the next pass.
      const std::size_t temporary_position = next_index_;
      get_next_code_point();
      if (code_point_ != '?') return process_tokenizing_error(regexp_start, index_);
      next_index_ = temporary_position;
    }
    regexp_position = next_index_;
  }
  // The input ran out before the parentheses were balanced.
  if (depth != 0) return process_tokenizing_error(regexp_start, index_);
  // regexp_position is just past the closing ')', so for "(a+)" at 0 the start is 1, the position
  // is 4, and the length is 4 - 1 - 1 = 2, which gives "a+".
  const std::size_t regexp_length = regexp_position - regexp_start - 1;
  // An empty group "()" is refused.
  if (regexp_length == 0) return process_tokenizing_error(regexp_start, index_);
  add_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
  return true;
}

}  // namespace

std::expected<std::vector<Token>, PatternError> tokenize(std::u32string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace vq::url
