/*
 * Turns a URL pattern string into a list of parts, and turns a part list back into either an
 * ECMAScript regular expression with its group names or a pattern string. parse_pattern_string
 * tokenizes the input strictly, then PatternParser walks the tokens once. Literal characters
 * collect in a pending fixed value, which goes through the encoding callback as one FixedText part
 * when a named, regexp, wildcard or modified group part begins, or when the input ends. The two
 * generators only read a finished part list and the options passed to them, regenerating wildcard
 * expressions from those options.
 */
#include "url/pattern_parser.hpp"

#include <algorithm>
#include <optional>

#include "url/ascii.hpp"
#include "url/pattern_text.hpp"
#include "url/pattern_tokenizer.hpp"

namespace vq::url {

// Fields are delimiter, prefix and ignore_case in that order; the defaults leave delimiter and
// prefix empty.
PatternOptions default_pattern_options() { return PatternOptions{}; }
// Hostname segments end at "." and no character is taken as a part's implicit prefix.
PatternOptions hostname_pattern_options() { return PatternOptions{".", "", false}; }
// Pathname segments end at "/" and a "/" just before a part becomes its prefix, so "/:a" is one
// part with prefix "/".
PatternOptions pathname_pattern_options() { return PatternOptions{"/", "/", false}; }

// Both escapes touch ASCII only, so walking UTF-8 bytes is walking code points.
std::string escape_pattern_string(std::string_view input) {
  std::string result;
  for (const char c : input) {
    // Each pattern syntax character gets a backslash, so "a:b" becomes "a\:b" and reads back as
    // the same fixed text.
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) result.push_back('\\');
    result.push_back(c);
  }
  return result;
}

std::string escape_regexp_string(std::string_view input) {
  std::string result;
  for (const char c : input) {
    // The ECMAScript syntax characters plus "/" are escaped, so "a.b" becomes "a\.b" and matches
    // only a literal dot.
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) result.push_back('\\');
    result.push_back(c);
  }
  return result;
}

// With the pathname options this gives "[^\/]+?", a lazy run of one or more characters up to the
// next "/". An empty delimiter gives "[^]+?", which any non-empty run matches.
std::string generate_segment_wildcard_regexp(const PatternOptions& options) {
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

namespace {

std::string modifier_string(PartModifier modifier) {
  switch (modifier) {
    case PartModifier::ZeroOrMore:
      return "*";
    case PartModifier::Optional:
      return "?";
    case PartModifier::OneOrMore:
      return "+";
    case PartModifier::None:
      break;
  }
  // None maps to the empty string, so callers can append the result unconditionally.
  return "";
}

// add_part names unnamed parts with decimal numbers, so this test separates those from names
// written in the pattern.
bool starts_with_ascii_digit(std::string_view text) { return !text.empty() && is_ascii_digit(text[0]); }

// https://urlpattern.spec.whatwg.org/#pattern-parser
class PatternParser {
 public:
  // Only references to options and encoding_callback are kept, so both must outlive the parser;
  // parse_pattern_string uses it as a temporary within one expression. The segment wildcard is
  // built once so add_part can compare regexps against it.
  PatternParser(std::vector<Token> tokens, const PatternOptions& options, const EncodingCallback& encoding_callback)
      : tokens_(std::move(tokens)),
        encoding_callback_(encoding_callback),
        segment_wildcard_regexp_(generate_segment_wildcard_regexp(options)),
        options_(options) {}

  std::expected<std::vector<Part>, PatternError> run();

 private:
  using MaybeToken = const Token*;

  // #try-to-consume-a-token
  MaybeToken try_consume(TokenType type) {
    // index_ must point into tokens_ here. On a type mismatch nothing is consumed and null is
    // returned, so callers can chain attempts.
    const Token& next = tokens_[index_];
    if (next.type != type) return nullptr;
    ++index_;
    // The pointer stays valid because tokens_ is never modified after construction.
    return &next;
  }
  // #try-to-consume-a-modifier-token
  MaybeToken try_consume_modifier() {
    // A "*" taken here is a modifier of the preceding name or group, not a new wildcard.
    if (MaybeToken token = try_consume(TokenType::OtherModifier)) return token;
    return try_consume(TokenType::Asterisk);
  }
  // #try-to-consume-a-regexp-or-wildcard-token
  MaybeToken try_consume_regexp_or_wildcard(MaybeToken name_token) {
    MaybeToken token = try_consume(TokenType::Regexp);
    // A bare "*" counts as a wildcard only when no name came before it. After ":a" it is left for
    // try_consume_modifier, so ":a*" means zero or more segments named a.
    if (name_token == nullptr && token == nullptr) token = try_consume(TokenType::Asterisk);
    return token;
  }
  // #consume-a-required-token
  std::expected<void, PatternError> consume_required(TokenType type) {
    if (try_consume(type) == nullptr) {
      // The message gives the code point index stored on the offending token.
      return std::unexpected(PatternError{"unexpected token at code point " + std::to_string(tokens_[index_].index)});
    }
    return {};
  }
  // #consume-text
  std::string consume_text() {
    // Collects the literal text inside a group, such as the "-" in "{-:a}", up to the first token
    // that is neither Char nor EscapedChar.
    std::string result;
    for (;;) {
      MaybeToken token = try_consume(TokenType::Char);
      if (token == nullptr) token = try_consume(TokenType::EscapedChar);
      if (token == nullptr) break;
      result += token->value;
    }
    return result;
  }

  std::expected<void, PatternError> maybe_add_part_from_pending_fixed_value();
  std::expected<void, PatternError> add_part(std::string prefix, MaybeToken name_token, MaybeToken regexp_or_wildcard,
                                             std::string suffix, MaybeToken modifier_token);

  // #is-a-duplicate-name
  bool is_duplicate_name(std::string_view name) const {
    // Compares against every part added so far. Fixed-text parts carry an empty name, and a name
    // checked here is never empty.
    return std::any_of(parts_.begin(), parts_.end(), [&](const Part& part) { return part.name == name; });
  }

  std::vector<Token> tokens_;
  const EncodingCallback& encoding_callback_;
  std::string segment_wildcard_regexp_;
  const PatternOptions& options_;
  std::vector<Part> parts_;
  // Literal text gathered since the last part was added.
  std::string pending_fixed_value_;
  std::size_t index_ = 0;
  // Numbers unnamed regexp and wildcard parts, so "(a)(b)" gets names "0" and "1".
  std::size_t next_numeric_name_ = 0;
};

// Each round handles one construct: an optional Char followed by a name or a regexp or wildcard, a
// lone literal, or a "{...}" group. Anything else flushes pending text and must be the End token.
std::expected<std::vector<Part>, PatternError> PatternParser::run() {
  while (index_ < tokens_.size()) {
    MaybeToken char_token = try_consume(TokenType::Char);
    MaybeToken name_token = try_consume(TokenType::Name);
    MaybeToken regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
    if (name_token != nullptr || regexp_or_wildcard != nullptr) {
      std::string prefix = char_token != nullptr ? char_token->value : std::string{};
      // Only a single character equal to options_.prefix can be a part's prefix. With pathname
      // options, "-:a" moves "-" into the pending fixed text, while "/:a" keeps "/" as the prefix.
      if (!prefix.empty() && prefix != options_.prefix) {
        pending_fixed_value_ += prefix;
        prefix.clear();
      }
      // Text before the part is flushed first, so parts stay in source order.
      if (auto added = maybe_add_part_from_pending_fixed_value(); !added) return std::unexpected(added.error());
      MaybeToken modifier_token = try_consume_modifier();
      if (auto added = add_part(std::move(prefix), name_token, regexp_or_wildcard, "", modifier_token); !added) {
        return std::unexpected(added.error());
      }
      continue;
    }
    MaybeToken fixed_token = char_token;
    // No name or regexp followed, so the Char consumed above, or an escaped one, is plain text.
    if (fixed_token == nullptr) fixed_token = try_consume(TokenType::EscapedChar);
    if (fixed_token != nullptr) {
      pending_fixed_value_ += fixed_token->value;
      continue;
    }
    if (try_consume(TokenType::Open) != nullptr) {
      // The group's text before and after its name or regexp becomes the part's prefix and suffix,
      // as in "{-:a-}".
      std::string prefix = consume_text();
      MaybeToken group_name = try_consume(TokenType::Name);
      MaybeToken group_regexp = try_consume_regexp_or_wildcard(group_name);
      std::string suffix = consume_text();
      // A group must close right after its suffix text; nested groups or a second name fail here.
      if (auto closed = consume_required(TokenType::Close); !closed) return std::unexpected(closed.error());
      MaybeToken modifier_token = try_consume_modifier();
      if (auto added = add_part(std::move(prefix), group_name, group_regexp, std::move(suffix), modifier_token);
          !added) {
        return std::unexpected(added.error());
      }
      continue;
    }
    // When no construct matched, pending text is flushed and only End is accepted, so a stray
    // Close token is an error.
    if (auto added = maybe_add_part_from_pending_fixed_value(); !added) return std::unexpected(added.error());
    if (auto ended = consume_required(TokenType::End); !ended) return std::unexpected(ended.error());
  }
  // parts_ is moved out, so run is meant to be called once per parser.
  return std::move(parts_);
}

// https://urlpattern.spec.whatwg.org/#maybe-add-a-part-from-the-pending-fixed-value
std::expected<void, PatternError> PatternParser::maybe_add_part_from_pending_fixed_value() {
  // An empty pending value adds no part.
  if (pending_fixed_value_.empty()) return {};
  auto encoded = encoding_callback_(pending_fixed_value_);
  if (!encoded) return std::unexpected(encoded.error());
  // Cleared only after a successful encode; on failure the error propagates and parsing stops.
  pending_fixed_value_.clear();
  parts_.push_back(Part{PartType::FixedText, std::move(*encoded), PartModifier::None, "", "", ""});
  return {};
}

// https://urlpattern.spec.whatwg.org/#add-a-part
std::expected<void, PatternError> PatternParser::add_part(std::string prefix, MaybeToken name_token,
                                                          MaybeToken regexp_or_wildcard, std::string suffix,
                                                          MaybeToken modifier_token) {
  // A modifier token with any other text leaves the modifier at None.
  PartModifier modifier = PartModifier::None;
  if (modifier_token != nullptr) {
    if (modifier_token->value == "?") {
      modifier = PartModifier::Optional;
    } else if (modifier_token->value == "*") {
      modifier = PartModifier::ZeroOrMore;
    } else if (modifier_token->value == "+") {
      modifier = PartModifier::OneOrMore;
    }
  }
  // A group of only text and no modifier merges into the pending text. For example "a{bc}d" gives
  // "a", then "abc", then "abcd", producing one FixedText part.
  if (name_token == nullptr && regexp_or_wildcard == nullptr && modifier == PartModifier::None) {
    pending_fixed_value_ += prefix;
    return {};
  }
  if (auto added = maybe_add_part_from_pending_fixed_value(); !added) return added;
  if (name_token == nullptr && regexp_or_wildcard == nullptr) {
    // A group of fixed text with a modifier, such as "{abc}?".
    if (prefix.empty()) return {};
    auto encoded = encoding_callback_(prefix);
    if (!encoded) return std::unexpected(encoded.error());
    parts_.push_back(Part{PartType::FixedText, std::move(*encoded), modifier, "", "", ""});
    return {};
  }

  std::string regexp_value;
  // No regexp means a plain ":name" matching one segment; "*" means the full wildcard; otherwise
  // the written regexp text is used as is.
  if (regexp_or_wildcard == nullptr) {
    regexp_value = segment_wildcard_regexp_;
  } else if (regexp_or_wildcard->type == TokenType::Asterisk) {
    regexp_value = full_wildcard_regexp_value;
  } else {
    regexp_value = regexp_or_wildcard->value;
  }
  PartType type = PartType::Regexp;
  // A regexp spelled the same as a wildcard becomes that wildcard type with an empty value. With
  // pathname options, ":a([^\/]+?)" becomes a SegmentWildcard.
  if (regexp_value == segment_wildcard_regexp_) {
    type = PartType::SegmentWildcard;
    regexp_value.clear();
  } else if (regexp_value == full_wildcard_regexp_value) {
    type = PartType::FullWildcard;
    regexp_value.clear();
  }

  std::string name;
  if (name_token != nullptr) {
    name = name_token->value;
  } else if (regexp_or_wildcard != nullptr) {
    // Only parts without a written name get a number. Post-increment hands out 0, 1 and 2 in order
    // of appearance.
    name = std::to_string(next_numeric_name_++);
  }
  // The error is returned before the callback runs on the prefix or suffix.
  if (is_duplicate_name(name)) return std::unexpected(PatternError{"duplicate group name \"" + name + "\""});

  // Prefix and suffix are literal text, so they go through the same callback as fixed text.
  auto encoded_prefix = encoding_callback_(prefix);
  if (!encoded_prefix) return std::unexpected(encoded_prefix.error());
  auto encoded_suffix = encoding_callback_(suffix);
  if (!encoded_suffix) return std::unexpected(encoded_suffix.error());
  parts_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name), std::move(*encoded_prefix),
                        std::move(*encoded_suffix)});
  return {};
}

}  // namespace

std::expected<std::vector<Part>, PatternError> parse_pattern_string(std::string_view input,
                                                                    const PatternOptions& options,
                                                                    const EncodingCallback& encoding_callback) {
  // A tokenizer error is returned unchanged and no parsing happens.
  auto tokens = tokenize(to_code_points(input), TokenizePolicy::Strict);
  if (!tokens) return std::unexpected(tokens.error());
  return PatternParser(std::move(*tokens), options, encoding_callback).run();
}

// Builds an expression anchored by "^" and "$". names gains one entry per part that is not
// FixedText, in part order.
RegularExpressionAndNames generate_regular_expression_and_name_list(const std::vector<Part>& parts,
                                                                    const PatternOptions& options) {
  RegularExpressionAndNames out;
  std::string& result = out.regular_expression;
  result = "^";
  for (const Part& part : parts) {
    if (part.type == PartType::FixedText) {
      if (part.modifier == PartModifier::None) {
        result += escape_regexp_string(part.value);
      } else {
        result += "(?:" + escape_regexp_string(part.value) + ")" + modifier_string(part.modifier);
      }
      continue;
    }
    // Every non-fixed part adds exactly one capturing group below, in the same order as names.
    out.names.push_back(part.name);
    std::string regexp_value = part.value;
    // Wildcard parts store no value, so their expressions are rebuilt here from options.
    if (part.type == PartType::SegmentWildcard) {
      regexp_value = generate_segment_wildcard_regexp(options);
    } else if (part.type == PartType::FullWildcard) {
      regexp_value = full_wildcard_regexp_value;
    }
    // None and Optional apply to one occurrence. ZeroOrMore and OneOrMore repeat, and their
    // capture must span every repetition.
    const bool single = part.modifier == PartModifier::None || part.modifier == PartModifier::Optional;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (single) {
        // For example a plain ":a" with pathname options gives "([^\/]+?)".
        result += "(" + regexp_value + ")" + modifier_string(part.modifier);
      } else {
        // For example ":a+" with no prefix gives "((?:[^\/]+?)+)", so the group captures all
        // repetitions at once.
        result += "((?:" + regexp_value + ")" + modifier_string(part.modifier) + ")";
      }
      continue;
    }
    const std::string prefix = escape_regexp_string(part.prefix);
    const std::string suffix = escape_regexp_string(part.suffix);
    if (single) {
      // The prefix sits inside the optional group. "/:a?" gives "(?:\/([^\/]+?))?", so the "/" is
      // dropped together with the value.
      result += "(?:" + prefix + "(" + regexp_value + ")" + suffix + ")" + modifier_string(part.modifier);
      continue;
    }
    // Repeated with a prefix or suffix: the separators go between repetitions too.
    result += "(?:" + prefix + "((?:" + regexp_value + ")(?:" + suffix + prefix + "(?:" + regexp_value + "))*)" +
              suffix + ")";
    // ZeroOrMore makes the whole group optional, prefix included. "/:a*" gives
    // "(?:\/((?:R)(?:\/(?:R))*))?", with R the segment wildcard, and captures "x/y" from "/x/y".
    if (part.modifier == PartModifier::ZeroOrMore) result += "?";
  }
  result += "$";
  return out;
}

// Writes each part in plain pattern syntax, adding braces, backslashes or an explicit regexp only
// where the plain form would parse back differently.
std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options) {
  std::string result;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    if (part.type == PartType::FixedText) {
      if (part.modifier == PartModifier::None) {
        result += escape_pattern_string(part.value);
        continue;
      }
      result += "{" + escape_pattern_string(part.value) + "}" + modifier_string(part.modifier);
      continue;
    }
    const bool custom_name = !starts_with_ascii_digit(part.name);
    // Braces are needed for any suffix, or for a prefix the parser would not take as the implicit
    // one. With pathname options, prefix "-" prints "{-:a}".
    bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // A following name character or numbered group would read as part of this name.
    if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
        part.modifier == PartModifier::None && next != nullptr && next->prefix.empty() && next->suffix.empty()) {
      // This applies when the next text starts with a name code point: ":a" followed by fixed text
      // "b" prints "{:a}b", since ":ab" would be one name.
      if (next->type == PartType::FixedText) {
        needs_grouping = is_valid_name_code_point(first_code_point(next->value), false);
      } else {
        // A numbered part prints as "(...)" or "*", which would attach to ":a" as its regexp or
        // modifier, so ":a" is braced.
        needs_grouping = starts_with_ascii_digit(next->name);
      }
    }
    // Without grouping, a preceding prefix character would read as this part's prefix.
    if (!needs_grouping && part.prefix.empty() && previous != nullptr && previous->type == PartType::FixedText &&
        !options.prefix.empty() && last_code_point(previous->value) == first_code_point(options.prefix)) {
      // For example, fixed text ending in "/" followed by ":a" with no prefix prints "/{:a}",
      // because "/:a" would make "/" the prefix.
      needs_grouping = true;
    }
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    if (part.type == PartType::Regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::SegmentWildcard && !custom_name) {
      // A numbered segment wildcard has no name to print, so its regexp is written out.
      result += "(" + generate_segment_wildcard_regexp(options) + ")";
    } else if (part.type == PartType::FullWildcard) {
      // A numbered full wildcard prints as "*" after fixed text, after a modified part, at the
      // start, or when braced or prefixed. Otherwise, and for every named one, it prints "(.*)".
      if (!custom_name && (previous == nullptr || previous->type == PartType::FixedText ||
                           previous->modifier != PartModifier::None || needs_grouping || !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(" + std::string(full_wildcard_regexp_value) + ")";
      }
    }
    if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(first_code_point(part.suffix), false)) {
      // A suffix that starts with a name code point is escaped: ":a" with suffix "b" prints
      // "{:a\b}".
      result += "\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    // The modifier follows the closing brace, so it applies to the whole group.
    result += modifier_string(part.modifier);
  }
  return result;
}

}  // namespace vq::url
