#include "url/pattern_constructor_string.hpp"

#include <string>
#include <vector>

#include "url/pattern_canonicalize.hpp"
#include "url/pattern_component.hpp"
#include "url/pattern_text.hpp"
#include "url/pattern_tokenizer.hpp"

namespace vq::url {

namespace {

// https://urlpattern.spec.whatwg.org/#constructor-string-parser-state
enum class ParserState { Init, Protocol, Authority, Username, Password, Hostname, Port, Pathname, Search, Hash, Done };

// https://urlpattern.spec.whatwg.org/#constructor-string-parser
class ConstructorStringParser {
 public:
  ConstructorStringParser(std::u32string input, std::vector<Token> tokens)
      : input_(std::move(input)), tokens_(std::move(tokens)) {}

  std::expected<UrlPatternInit, PatternError> run();

 private:
  // Init, Authority and Done have no field and get nullptr; change_state excludes those states
  // before writing through the pointer.
  std::optional<std::string>* component(ParserState state) {
    switch (state) {
      case ParserState::Protocol:
        return &result_.protocol;
      case ParserState::Username:
        return &result_.username;
      case ParserState::Password:
        return &result_.password;
      case ParserState::Hostname:
        return &result_.hostname;
      case ParserState::Port:
        return &result_.port;
      case ParserState::Pathname:
        return &result_.pathname;
      case ParserState::Search:
        return &result_.search;
      case ParserState::Hash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }

  // #change-state
  void change_state(ParserState new_state, std::size_t skip);
  // #rewind
  void rewind() {
    // Going back to the component's first token with no increment makes the next iteration read
    // that token again, under whatever state the caller sets.
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  // #rewind-and-set-state
  void rewind_and_set_state(ParserState state) {
    rewind();
    state_ = state;
  }
  // After the host or the port, the pathname, the search or the hash may begin.
  void begin_pathname_search_or_hash() {
    if (is_pathname_start()) {
      change_state(ParserState::Pathname, 0);
    } else if (is_search_prefix()) {
      change_state(ParserState::Search, 1);
    } else if (is_hash_prefix()) {
      change_state(ParserState::Hash, 1);
    }
  }
  // #get-a-safe-token
  const Token& safe_token(std::size_t index) const { return index < tokens_.size() ? tokens_[index] : tokens_.back(); }
  // #is-a-non-special-pattern-char
  bool is_non_special_pattern_char(std::size_t index, std::string_view value) const {
    // safe_token returns the last token for an index past the end, so lookahead such as
    // next_is_authority_slashes needs no bounds check; tokens_ must not be empty.
    const Token& token = safe_token(index);
    if (token.value != value) return false;
    return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
           token.type == TokenType::InvalidChar;
  }
  bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, ":"); }
  // #next-is-authority-slashes
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, "/") && is_non_special_pattern_char(token_index_ + 2, "/");
  }
  bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, "@"); }
  bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool is_port_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, "/"); }
  // #is-a-search-prefix: a "?" right after a name, regexp, group or "*" is that
  // part's modifier, not the start of the search.
  bool is_search_prefix() const {
    if (is_non_special_pattern_char(token_index_, "?")) return true;
    if (tokens_[token_index_].value != "?") return false;
    if (token_index_ == 0) return true;
    const TokenType previous = safe_token(token_index_ - 1).type;
    return !(previous == TokenType::Name || previous == TokenType::Regexp || previous == TokenType::Close ||
             previous == TokenType::Asterisk);
  }
  bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, "#"); }
  bool is_group_open() const { return tokens_[token_index_].type == TokenType::Open; }
  bool is_group_close() const { return tokens_[token_index_].type == TokenType::Close; }
  bool is_ipv6_open() const { return is_non_special_pattern_char(token_index_, "["); }
  bool is_ipv6_close() const { return is_non_special_pattern_char(token_index_, "]"); }
  // #make-a-component-string
  std::string make_component_string() const {
    const std::size_t start = safe_token(component_start_).index;
    const std::size_t end = tokens_[token_index_].index;
    return to_utf8(std::u32string_view(input_).substr(start, end - start));
  }
  // #compute-protocol-matches-a-special-scheme-flag
  std::expected<void, PatternError> compute_protocol_matches_special_scheme();

  std::u32string input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  std::size_t group_depth_ = 0;
  std::size_t hostname_ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  ParserState state_ = ParserState::Init;
};

void ConstructorStringParser::change_state(ParserState new_state, std::size_t skip) {
  using enum ParserState;
  if (state_ != Init && state_ != Authority && state_ != Done) *component(state_) = make_component_string();
  if (state_ != Init && new_state != Done) {
    const bool before_hostname = state_ == Protocol || state_ == Authority || state_ == Username || state_ == Password;
    const bool before_pathname = before_hostname || state_ == Hostname || state_ == Port;
    const bool before_search = before_pathname || state_ == Pathname;
    if (before_hostname && (new_state == Port || new_state == Pathname || new_state == Search || new_state == Hash) &&
        !result_.hostname) {
      result_.hostname = "";
    }
    if (before_pathname && (new_state == Search || new_state == Hash) && !result_.pathname) {
      result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
    }
    if (before_search && new_state == Hash && !result_.search) result_.search = "";
  }
  state_ = new_state;
  // skip steps over the tokens that introduce the new component, such as 3 for "://" or 1 for "?".
  token_index_ += skip;
  component_start_ = token_index_;
  token_increment_ = 0;
}

std::expected<void, PatternError> ConstructorStringParser::compute_protocol_matches_special_scheme() {
  // The protocol text is compiled as a real pattern component, so a pattern protocol can count as
  // special; a compile error ends the whole parse.
  auto component = compile_component(make_component_string(), canonicalize_protocol, default_pattern_options());
  if (!component) return std::unexpected(component.error());
  protocol_matches_special_scheme_ = protocol_component_matches_special_scheme(*component);
  return {};
}

std::expected<UrlPatternInit, PatternError> ConstructorStringParser::run() {
  using enum ParserState;
  while (token_index_ < tokens_.size()) {
    token_increment_ = 1;
    if (tokens_[token_index_].type == TokenType::End) {
      // The end came without a protocol ":", so the string is read again from its start: "?q"
      // becomes the search, "#h" the hash, and anything else, such as "/a/b", the pathname.
      if (state_ == Init) {
        // No protocol: the whole string is relative to a base URL.
        rewind();
        if (is_hash_prefix()) {
          change_state(Hash, 1);
        } else if (is_search_prefix()) {
          change_state(Search, 1);
        } else {
          change_state(Pathname, 0);
        }
        token_index_ += token_increment_;
        continue;
      }
      if (state_ == Authority) {
        rewind_and_set_state(Hostname);
        token_index_ += token_increment_;
        continue;
      }
      // Done stores the text of the last component and ends the walk.
      change_state(Done, 0);
      break;
    }
    // Group tokens are counted so that a ":" or "/" inside "{...}" cannot switch state; the Close
    // token itself falls through to the switch.
    if (is_group_open()) {
      ++group_depth_;
      token_index_ += token_increment_;
      continue;
    }
    if (group_depth_ > 0) {
      if (is_group_close()) {
        --group_depth_;
      } else {
        token_index_ += token_increment_;
        continue;
      }
    }
    switch (state_) {
      case Init:
        // At the first ":" outside a group the parse restarts from token 0 in the Protocol state,
        // which meets the same ":" again and takes the branch below.
        if (is_protocol_suffix()) rewind_and_set_state(Protocol);
        break;
      case Protocol:
        if (is_protocol_suffix()) {
          if (auto computed = compute_protocol_matches_special_scheme(); !computed) {
            return std::unexpected(computed.error());
          }
          ParserState next_state = Pathname;
          std::size_t skip = 1;
          // With "//", the three tokens "://" are skipped; a special scheme without slashes, as in
          // "https:example.com", still goes to the authority, and anything else, as in
          // "data:text", goes to the pathname.
          if (next_is_authority_slashes()) {
            next_state = Authority;
            skip = 3;
          } else if (protocol_matches_special_scheme_) {
            next_state = Authority;
          }
          change_state(next_state, skip);
        }
        break;
      case Authority:
        // An "@" means the authority has a username, so it is read again from its start as the
        // username; a "/", "?" or "#" coming first means it has none.
        if (is_identity_terminator()) {
          rewind_and_set_state(Username);
        } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set_state(Hostname);
        }
        break;
      case Username:
        if (is_password_prefix()) {
          change_state(Password, 1);
        } else if (is_identity_terminator()) {
          change_state(Hostname, 1);
        }
        break;
      case Password:
        if (is_identity_terminator()) change_state(Hostname, 1);
        break;
      case Hostname:
        // Brackets are counted so the colons inside "[::1]" are not taken as the port prefix.
        if (is_ipv6_open()) {
          ++hostname_ipv6_bracket_depth_;
        } else if (is_ipv6_close()) {
          --hostname_ipv6_bracket_depth_;
        } else if (is_port_prefix() && hostname_ipv6_bracket_depth_ == 0) {
          change_state(Port, 1);
        } else {
          begin_pathname_search_or_hash();
        }
        break;
      case Port:
        begin_pathname_search_or_hash();
        break;
      case Pathname:
        if (is_search_prefix()) {
          change_state(Search, 1);
        } else if (is_hash_prefix()) {
          change_state(Hash, 1);
        }
        break;
      case Search:
        if (is_hash_prefix()) change_state(Hash, 1);
        break;
      case Hash:
      case Done:
        break;
    }
    token_index_ += token_increment_;
  }
  // A pattern that names a host and no port matches the default port only.
  if (result_.hostname && !result_.port) result_.port = "";
  return result_;
}

}  // namespace

// The input is turned into code points so token indexes address input_ directly; a tokenizer error
// is returned without running the parser.
std::expected<UrlPatternInit, PatternError> parse_constructor_string(std::string_view input) {
  std::u32string code_points = to_code_points(input);
  auto tokens = tokenize(code_points, TokenizePolicy::Lenient);
  if (!tokens) return std::unexpected(tokens.error());
  return ConstructorStringParser(std::move(code_points), std::move(*tokens)).run();
}

}  // namespace vq::url
