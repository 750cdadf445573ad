/*
 * Compiles the ECMAScript expressions built for URL patterns into ICU regular expressions and runs
 * them. Translator reads the ECMAScript grammar with the "v" flag by recursive descent and writes
 * ICU syntax. It spells each literal as a hex escape and each class shortcut as an explicit set,
 * so ICU's own meanings never apply. compile runs two translators over the same code points: the
 * first only numbers the capturing groups, and the second checks every backreference against that
 * numbering, so a reference may come before its group. exec and test search the compiled pattern;
 * exec returns the unnamed groups in source order.
 */
#include "url/pattern_regexp.hpp"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdint>
#include <map>

#include "url/ascii.hpp"
#include "url/pattern_text.hpp"

namespace vq::url {

namespace {

// Returned by peek past the end. It lies outside the code point range, so it never equals a real
// source character.
constexpr char32_t end_of_source = 0xFFFFFFFF;

// ECMAScript's sets, written for ICU.
constexpr std::string_view digit_set = "[0-9]";
constexpr std::string_view not_digit_set = "[^0-9]";
constexpr std::string_view word_set = "[0-9A-Z_a-z]";
constexpr std::string_view not_word_set = "[^0-9A-Z_a-z]";
// ECMAScript's whitespace and line terminators are listed explicitly instead of using ICU's \s.
constexpr std::string_view space_set =
    "[\\x{9}-\\x{d}\\x{20}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}]";
constexpr std::string_view not_space_set =
    "[^\\x{9}-\\x{d}\\x{20}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}]";
// "." excludes only the four ECMAScript line terminators.
constexpr std::string_view dot_set = "[^\\x{a}\\x{d}\\x{2028}\\x{2029}]";
// A set that matches nothing; an empty class "[]" becomes this.
constexpr std::string_view empty_set = "[^\\x{0}-\\x{10ffff}]";
// ECMAScript's \b and \B look at ASCII word characters only.
constexpr std::string_view word_boundary = "(?:(?<=[0-9A-Z_a-z])(?![0-9A-Z_a-z])|(?<![0-9A-Z_a-z])(?=[0-9A-Z_a-z]))";
constexpr std::string_view not_word_boundary =
    "(?:(?<=[0-9A-Z_a-z])(?=[0-9A-Z_a-z])|(?<![0-9A-Z_a-z])(?![0-9A-Z_a-z]))";

// Writes any code point as an ICU hex escape with digits from lower_hex_digits, so 0x41 becomes
// "\x{41}". The do-while emits at least one digit, so 0 becomes "\x{0}".
std::string literal(char32_t c) {
  std::string digits;
  do {
    digits.insert(digits.begin(), lower_hex_digits[c & 0xFu]);
    c >>= 4;
  } while (c != 0);
  return "\\x{" + digits + "}";
}

bool is_syntax_character(char32_t c) {
  // These, plus "/", are the only characters character_escape accepts as identity escapes.
  return c < 0x80 && std::string_view("^$\\.*+?()[]{}|").find(static_cast<char>(c)) != std::string_view::npos;
}
// Characters that stand for themselves only when escaped inside a class.
bool is_class_set_syntax_character(char32_t c) {
  // class_set_operand rejects these when they appear unescaped inside a class.
  return c < 0x80 && std::string_view("()[]{}/-\\|").find(static_cast<char>(c)) != std::string_view::npos;
}
bool is_class_set_reserved_punctuator(char32_t c) {
  // Inside a class these may be escaped to stand for themselves, as in "\&".
  return c < 0x80 && std::string_view("&-!#%,:;<=>@`~").find(static_cast<char>(c)) != std::string_view::npos;
}
// The first of a reserved double punctuator such as "&&" or "!!".
bool is_class_set_reserved_double(char32_t c) {
  // class_set_operand rejects one of these when it is immediately doubled.
  return c < 0x80 && std::string_view("&!#$%*+,.:;<=>?@^`~").find(static_cast<char>(c)) != std::string_view::npos;
}

// property() rejects these names with an error, even though the name syntax is valid.
bool is_property_of_strings(std::u32string_view name) {
  static constexpr std::array<std::u32string_view, 7> names = {U"Basic_Emoji",
                                                               U"Emoji_Keycap_Sequence",
                                                               U"RGI_Emoji_Modifier_Sequence",
                                                               U"RGI_Emoji_Flag_Sequence",
                                                               U"RGI_Emoji_Tag_Sequence",
                                                               U"RGI_Emoji_ZWJ_Sequence",
                                                               U"RGI_Emoji"};
  for (const auto candidate : names) {
    if (candidate == name) return true;
  }
  return false;
}

// count numbers every capturing group, named or not, in order of its "(".
struct Groups {
  std::size_t count = 0;
  // exec reports only these groups, in this order.
  std::vector<std::size_t> unnamed;  // group numbers of the unnamed capturing groups
  // Maps each group name to its number, so \k can be written as a numbered ICU backreference.
  std::map<std::u32string, std::size_t> names;
};

// Recursive descent over the ECMAScript pattern grammar with the "v" flag,
// emitting ICU syntax as it goes. The first run collects the groups; the
// second checks every backreference against them and keeps the output.
class Translator {
 public:
  // known is null for the collecting pass. Otherwise it points at the groups of a finished first
  // pass, and backreferences are checked and emitted against it.
  Translator(std::u32string_view source, const Groups* known) : source_(source), known_(known) {}

  std::expected<std::string, PatternError> run() {
    std::string out;
    if (!disjunction(out)) return std::unexpected(error_);
    // disjunction stops at ")" without consuming it, so a leftover one, as in "a)b", is caught
    // here.
    if (!at_end()) return std::unexpected(PatternError{"unmatched \")\" in regular expression"});
    return out;
  }
  const Groups& groups() const { return groups_; }

 private:
  // One set operand: an ICU set, and the character when it is a single one.
  struct Operand {
    std::string set;
    std::optional<char32_t> character;
  };

  bool at_end() const { return position_ >= source_.size(); }
  char32_t peek(std::size_t ahead = 0) const {
    return position_ + ahead < source_.size() ? source_[position_ + ahead] : end_of_source;
  }
  bool eat(char32_t c) {
    if (peek() != c) return false;
    ++position_;
    return true;
  }
  // Always returns false, so callers can write "return fail(...)".
  bool fail(std::string message) {
    error_ = PatternError{"invalid regular expression: " + message};
    return false;
  }

  bool disjunction(std::string& out);
  bool term(std::string& out);
  bool group(std::string& out, bool& quantifiable);
  bool quantifier(std::string& out, bool quantifiable);
  bool atom_escape(std::string& out, bool& quantifiable);
  bool character_escape(char32_t& value);
  bool property(bool negated, std::string& set);
  bool group_name(std::u32string& name);
  bool decimal(std::uint64_t& value);
  bool character_class(std::string& set);
  bool class_set_expression(std::string& set);
  bool class_set_operand(Operand& operand);

  std::u32string_view source_;
  const Groups* known_;
  Groups groups_;
  std::size_t position_ = 0;
  PatternError error_;
};

// Each "|" is copied as is. A ")" ends the loop unconsumed so group() can close the group.
bool Translator::disjunction(std::string& out) {
  for (;;) {
    while (!at_end() && peek() != '|' && peek() != ')') {
      if (!term(out)) return false;
    }
    if (!eat('|')) return true;
    out += '|';
  }
}

bool Translator::term(std::string& out) {
  const char32_t c = peek();
  bool quantifiable = true;
  switch (c) {
    case '^':
      ++position_;
      out += '^';
      quantifiable = false;
      break;
    case '$':
      ++position_;
      // ICU's "$" also matches before a final line terminator, while "\z" matches only at the very
      // end, as ECMAScript's "$" does without the m flag.
      out += "\\z";
      quantifiable = false;
      break;
    case '(':
      if (!group(out, quantifiable)) return false;
      break;
    case '[': {
      ++position_;
      std::string set;
      if (!character_class(set)) return false;
      out += set;
      break;
    }
    case '.':
      ++position_;
      out += dot_set;
      break;
    case '\\':
      ++position_;
      if (!atom_escape(out, quantifiable)) return false;
      break;
    case '*':
    case '+':
    case '?':
    case '{':
      // A quantifier with nothing before it. A repeated quantifier such as "a**" also ends up here
      // on its second "*".
      return fail("nothing to repeat");
    case ']':
    case '}':
      return fail("lone \"" + to_utf8(std::u32string(1, c)) + "\"");
    default:
      ++position_;
      out += literal(c);
      break;
  }
  // Every term goes through quantifier. Assertions set quantifiable to false, so "^*" or "\b+"
  // fail there.
  return quantifier(out, quantifiable);
}

// Non-capturing groups and lookarounds are copied with the same syntax. Named groups become plain
// "(" in ICU.
bool Translator::group(std::string& out, bool& quantifiable) {
  ++position_;  // "("
  if (eat('?')) {
    if (eat(':')) {
      out += "(?:";
    } else if (eat('=')) {
      out += "(?=";
      quantifiable = false;
    } else if (eat('!')) {
      out += "(?!";
      quantifiable = false;
    } else if (peek() == '<' && (peek(1) == '=' || peek(1) == '!')) {
      out += peek(1) == '=' ? "(?<=" : "(?<!";
      position_ += 2;
      quantifiable = false;
    } else if (eat('<')) {
      std::u32string name;
      if (!group_name(name)) return false;
      // The number is assigned at "(", before the contents are read, so nested groups are numbered
      // in order of opening parentheses.
      const std::size_t number = ++groups_.count;
      if (!groups_.names.emplace(name, number).second) return fail("duplicate group name");
      // ICU numbers this plain "(" the same as count does, which is what lets \k<name> be written
      // as "\" followed by the number.
      out += '(';
    } else {
      return fail("unsupported group");
    }
  } else {
    // Unnamed groups are recorded so exec can return them in order.
    groups_.unnamed.push_back(++groups_.count);
    out += '(';
  }
  if (!disjunction(out)) return false;
  if (!eat(')')) return fail("unterminated group");
  out += ')';
  return true;
}

// Returns true without consuming anything when no quantifier follows. The quantifier is parsed
// fully before quantifiable is checked.
bool Translator::quantifier(std::string& out, bool quantifiable) {
  const char32_t c = peek();
  if (c == '*' || c == '+' || c == '?') {
    ++position_;
    out += static_cast<char>(c);
  } else if (c == '{') {
    ++position_;
    std::uint64_t min = 0;
    if (!decimal(min)) return fail("incomplete quantifier");
    // For example "{2,5}" gives "{2,5}" and "{2,}" gives "{2,}". "{,5}" has no leading number and
    // fails.
    std::string interval = "{" + std::to_string(min);
    if (eat(',')) {
      interval += ',';
      std::uint64_t max = 0;
      if (is_ascii_digit(peek())) {
        if (!decimal(max)) return false;
        if (max < min) return fail("numbers out of order in quantifier");
        interval += std::to_string(max);
      }
    }
    if (!eat('}')) return fail("incomplete quantifier");
    out += interval + "}";
  } else {
    return true;
  }
  if (!quantifiable) return fail("nothing to repeat");
  // A trailing "?" makes the quantifier lazy and is copied as is.
  if (eat('?')) out += '?';
  return true;
}

bool Translator::decimal(std::uint64_t& value) {
  // Returns false without setting an error when no digit is present. Each caller either checks for
  // a digit first or reports its own error.
  if (!is_ascii_digit(peek())) return false;
  value = 0;
  while (is_ascii_digit(peek())) {
    // The check keeps value at or below INT32_MAX: "2147483647" passes and "2147483648" fails.
    const std::uint64_t digit = source_[position_++] - '0';
    // ICU takes no larger interval; ECMAScript would merely saturate.
    if (value > (INT32_MAX - digit) / 10) return fail("number too large");
    value = value * 10 + digit;
  }
  return true;
}

bool Translator::atom_escape(std::string& out, bool& quantifiable) {
  if (at_end()) return fail("\\ at end of pattern");
  const char32_t c = peek();
  switch (c) {
    case 'b':
      ++position_;
      out += word_boundary;
      quantifiable = false;
      return true;
    case 'B':
      ++position_;
      out += not_word_boundary;
      quantifiable = false;
      return true;
    case 'd':
      ++position_;
      out += digit_set;
      return true;
    case 'D':
      ++position_;
      out += not_digit_set;
      return true;
    case 's':
      ++position_;
      out += space_set;
      return true;
    case 'S':
      ++position_;
      out += not_space_set;
      return true;
    case 'w':
      ++position_;
      out += word_set;
      return true;
    case 'W':
      ++position_;
      out += not_word_set;
      return true;
    case 'p':
    case 'P': {
      ++position_;
      std::string set;
      if (!property(c == 'P', set)) return false;
      out += set;
      return true;
    }
    case 'k': {
      ++position_;
      if (!eat('<')) return fail("invalid named reference");
      std::u32string name;
      if (!group_name(name)) return false;
      // In the collecting pass known_ is null, so only the name's form is checked and nothing is
      // written. That pass's output is thrown away.
      if (known_ != nullptr) {
        const auto found = known_->names.find(name);
        if (found == known_->names.end()) return fail("invalid named capture referenced");
        // A named reference becomes a numbered ICU backreference, such as "\2".
        out += "\\" + std::to_string(found->second);
      }
      return true;
    }
    default:
      break;
  }
  // decimal reads every digit, so "\12" is one reference to group 12. In the checking pass, a
  // number above the group count is an error.
  if (c >= '1' && c <= '9') {
    std::uint64_t number = 0;
    if (!decimal(number)) return false;
    if (known_ != nullptr && number > known_->count) return fail("invalid escape");
    out += "\\" + std::to_string(number);
    return true;
  }
  char32_t value = 0;
  // Any other escape must be a character escape and is written as one literal.
  if (!character_escape(value)) return false;
  out += literal(value);
  return true;
}

// CharacterEscape with the unicode flags: control, hex and unicode escapes,
// and the identity escapes of syntax characters and "/".
bool Translator::character_escape(char32_t& value) {
  const char32_t c = peek();
  ++position_;
  switch (c) {
    case 'f':
      value = 0x0C;
      return true;
    case 'n':
      value = 0x0A;
      return true;
    case 'r':
      value = 0x0D;
      return true;
    case 't':
      value = 0x09;
      return true;
    case 'v':
      value = 0x0B;
      return true;
    case 'c':
      if (!is_ascii_alpha(peek())) return fail("invalid unicode escape");
      // The letter is reduced modulo 32, so "\cJ" gives 74 % 32 = 10, a line feed.
      value = source_[position_++] % 32;
      return true;
    case '0':
      // "\0" stands for NUL only when no digit follows it.
      if (is_ascii_digit(peek())) return fail("invalid decimal escape");
      value = 0;
      return true;
    case 'x': {
      const int high = hex_value(peek());
      const int low = hex_value(peek(1));
      if (high < 0 || low < 0) return fail("invalid escape");
      position_ += 2;
      // Exactly two hex digits are needed: "\x41" gives 4 * 16 + 1 = 65.
      value = static_cast<char32_t>(high * 16 + low);
      return true;
    }
    case 'u': {
      if (eat('{')) {
        char32_t code_point = 0;
        std::size_t digits = 0;
        while (hex_value(peek()) >= 0) {
          code_point = code_point * 16 + static_cast<char32_t>(hex_value(source_[position_++]));
          // The range is checked after every digit, so a long run of digits fails before the value
          // can wrap.
          if (code_point > 0x10FFFF) return fail("invalid unicode escape");
          ++digits;
        }
        if (digits == 0 || !eat('}')) return fail("invalid unicode escape");
        value = code_point;
        return true;
      }
      // Reads four hex digits at an offset ahead without moving position_, so a failed look at a
      // trail escape consumes nothing.
      const auto four_hex = [this](std::size_t at, char32_t& out) {
        out = 0;
        for (std::size_t i = 0; i < 4; ++i) {
          const int digit = hex_value(peek(at + i));
          if (digit < 0) return false;
          out = out * 16 + static_cast<char32_t>(digit);
        }
        return true;
      };
      char32_t unit = 0;
      if (!four_hex(0, unit)) return fail("invalid unicode escape");
      position_ += 4;
      char32_t trail = 0;
      // A surrogate pair written as two escapes is one code point.
      if (unit >= 0xD800 && unit <= 0xDBFF && peek() == '\\' && peek(1) == 'u' && four_hex(2, trail) &&
          trail >= 0xDC00 && trail <= 0xDFFF) {
        position_ += 6;
        unit = 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00);
      }
      value = unit;
      return true;
    }
    default:
      break;
  }
  // Identity escapes are limited to syntax characters and "/", so an escape such as "\a" is
  // rejected.
  if (is_syntax_character(c) || c == '/') {
    value = c;
    return true;
  }
  return fail("invalid escape");
}

// Accepts "\p{Name}" or "\p{Name=Value}" made of ASCII letters, digits and "_". The text is passed
// to ICU as written, and ICU judges whether the property exists when compiling.
bool Translator::property(bool negated, std::string& set) {
  if (!eat('{')) return fail("invalid property name");
  std::u32string name;
  std::size_t equals = 0;
  while (!at_end() && peek() != '}') {
    const char32_t c = source_[position_++];
    if (c == '=') {
      ++equals;
    } else if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '_') {
      return fail("invalid property name");
    }
    name.push_back(c);
  }
  // At most one "=" is allowed, and it may not be at either end, so "{=L}" and "{a=b=c}" fail.
  if (!eat('}') || name.empty() || equals > 1 || name.front() == '=' || name.back() == '=') {
    return fail("invalid property name");
  }
  if (is_property_of_strings(name)) return fail("properties of strings are not supported");
  set = (negated ? "\\P{" : "\\p{") + to_utf8(name) + "}";
  return true;
}

// RegExpIdentifierName followed by ">"; escapes in names are not accepted.
bool Translator::group_name(std::u32string& name) {
  const auto is_start = [](char32_t c) {
    // A name starts with "$", "_" or a code point that ICU reports as ID_Start.
    return c == '$' || c == '_' || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START);
  };
  const auto is_part = [](char32_t c) {
    // Continuation also admits zero width non-joiner and zero width joiner.
    return c == '$' || c == 0x200C || c == 0x200D || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE);
  };
  // The name must be followed by ">", which is consumed here.
  if (at_end() || !is_start(peek())) return fail("invalid capture group name");
  name.push_back(source_[position_++]);
  while (!at_end() && is_part(peek())) name.push_back(source_[position_++]);
  if (!eat('>')) return fail("invalid capture group name");
  return true;
}

// After "[": ClassContents with the "v" flag, then "]".
bool Translator::character_class(std::string& set) {
  const bool negated = eat('^');
  std::string contents;
  if (!class_set_expression(contents)) return false;
  if (!eat(']')) return fail("unterminated character class");
  // The contents are always a bracketed set, so negation just wraps them: "[^a]" gives
  // "[^[[\x{61}]]]".
  set = negated ? "[^" + contents + "]" : contents;
  return true;
}

// A union, an intersection ("&&") or a subtraction ("--"); the operators do not
// mix at one level. Every operand is a bracketed ICU set, and each operation is
// bracketed again, so ICU's own precedence never comes into play.
bool Translator::class_set_expression(std::string& set) {
  // "[]" becomes the empty set, and "[^]" becomes its negation, which matches any code point.
  if (peek() == ']') {
    set = empty_set;
    return true;
  }
  const auto is_operator = [this](char32_t c) { return peek() == c && peek(1) == c; };
  // Turns "a-z" into one range set, but only when the left operand is a single character and the
  // "-" does not start a "--".
  const auto range_from = [this](Operand& low) {
    if (!low.character || peek() != '-' || peek(1) == '-') return true;
    ++position_;
    Operand high;
    if (!class_set_operand(high)) return false;
    if (!high.character) return fail("invalid character class range");
    if (*high.character < *low.character) return fail("range out of order in character class");
    // For example "a-c" becomes "[\x{61}-\x{63}]". The operand is then no longer a single
    // character, so "a-c-e" fails at the second "-".
    low.set = "[" + literal(*low.character) + "-" + literal(*high.character) + "]";
    low.character.reset();
    return true;
  };

  Operand first;
  if (!class_set_operand(first)) return false;
  // Intersection is tried first, then subtraction. The first operator found fixes the kind for
  // this level, and the class must end right after that chain.
  for (const char32_t op : {U'&', U'-'}) {
    if (!is_operator(op)) continue;
    const std::string_view icu_operator = op == '&' ? "&&" : "--";
    set = first.set;
    while (is_operator(op)) {
      position_ += 2;
      // "&&&" is rejected rather than read as "&&" followed by "&".
      if (op == '&' && peek() == '&') return fail("invalid set operation in character class");
      Operand next;
      if (!class_set_operand(next)) return false;
      // For example "\w--\d" gives "[[0-9A-Z_a-z]--[0-9]]".
      set = "[" + set + std::string(icu_operator) + next.set + "]";
    }
    if (peek() != ']') return fail("invalid set operation in character class");
    return true;
  }
  if (!range_from(first)) return false;
  std::string members = first.set;
  while (!at_end() && peek() != ']') {
    // An operator after a union member mixes kinds at one level and is rejected.
    if (is_operator('&') || is_operator('-')) return fail("invalid set operation in character class");
    Operand next;
    if (!class_set_operand(next) || !range_from(next)) return false;
    members += next.set;
  }
  set = "[" + members + "]";
  return true;
}

bool Translator::class_set_operand(Operand& operand) {
  // Reaching the end inside a class means "]" is missing.
  if (at_end()) return fail("unterminated character class");
  const char32_t c = peek();
  if (c == '[') {
    ++position_;
    // A nested class becomes one operand, with its own negation and operators.
    return character_class(operand.set);
  }
  if (c == '\\') {
    ++position_;
    const char32_t e = peek();
    std::string_view fixed;
    switch (e) {
      case 'd':
        fixed = digit_set;
        break;
      case 'D':
        fixed = not_digit_set;
        break;
      case 's':
        fixed = space_set;
        break;
      case 'S':
        fixed = not_space_set;
        break;
      case 'w':
        fixed = word_set;
        break;
      case 'W':
        fixed = not_word_set;
        break;
      case 'p':
      case 'P': {
        ++position_;
        std::string property_set;
        if (!property(e == 'P', property_set)) return false;
        // The property escape is wrapped in brackets so it can be combined like any other operand.
        operand.set = "[" + property_set + "]";
        return true;
      }
      case 'q':
        return fail("string alternatives in a character class are not supported");
      default:
        break;
    }
    if (!fixed.empty()) {
      ++position_;
      operand.set = fixed;
      return true;
    }
    char32_t value = 0;
    // Inside a class "\b" is a backspace, not a word boundary.
    if (e == 'b') {
      ++position_;
      value = 0x08;
    } else if (is_class_set_reserved_punctuator(e)) {
      ++position_;
      value = e;
    } else if (at_end() || !character_escape(value)) {
      // character_escape has already set the error when it fails, so only the end of input needs
      // its own message.
      return at_end() ? fail("\\ at end of pattern") : false;
    }
    operand.character = value;
    operand.set = "[" + literal(value) + "]";
    return true;
  }
  // "(", "-", "|" and the other class syntax characters must be escaped inside a class.
  if (is_class_set_syntax_character(c))
    return fail("unescaped \"" + to_utf8(std::u32string(1, c)) + "\" in character class");
  // A doubled reserved punctuator such as "!!" is not accepted as two literals.
  if (is_class_set_reserved_double(c) && peek(1) == c) return fail("invalid set operation in character class");
  ++position_;
  operand.character = c;
  operand.set = "[" + literal(c) + "]";
  return true;
}

}  // namespace

// Created only by compile and held through a shared pointer.
struct PatternRegexp::Compiled {
  std::unique_ptr<icu::RegexPattern> pattern;
  // Copied from the first pass's unnamed list, because both passes number groups the same way.
  std::vector<std::size_t> groups;  // ICU group number of each unnamed group
};

// Errors from either translation pass or from ICU come back as PatternError.
std::expected<PatternRegexp, PatternError> PatternRegexp::compile(std::string_view source, bool ignore_case) {
  const std::u32string code_points = to_code_points(source);
  // The first pass only numbers groups. A backreference to a later group is not known yet, so
  // nothing is checked or kept.
  Translator collect(code_points, nullptr);
  if (auto first = collect.run(); !first) return std::unexpected(first.error());
  // The second pass sees every group number, so forward references resolve, and its output is what
  // ICU compiles.
  Translator translate(code_points, &collect.groups());
  auto icu_source = translate.run();
  if (!icu_source) return std::unexpected(icu_source.error());

  UErrorCode status = U_ZERO_ERROR;
  UParseError parse_error{};
  // ignore_case maps to ICU's case-insensitive flag; no other ICU flags are set.
  std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
      icu::UnicodeString::fromUTF8(*icu_source), ignore_case ? UREGEX_CASE_INSENSITIVE : 0, parse_error, status));
  // The message carries only ICU's error name, not the position in parse_error.
  if (U_FAILURE(status) || !pattern) {
    return std::unexpected(PatternError{std::string("regular expression not supported: ") + u_errorName(status)});
  }
  auto compiled = std::make_shared<Compiled>();
  compiled->pattern = std::move(pattern);
  compiled->groups = collect.groups().unnamed;
  return PatternRegexp(std::move(compiled));
}

// Uses find rather than a whole-input match, so anchoring comes from the expression's own "^" and
// "$". Returns nullopt when nothing matches or ICU reports an error.
std::optional<PatternRegexp::Groups> PatternRegexp::exec(std::string_view input) const {
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(input.data(), static_cast<std::int32_t>(input.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(text, status));
  // The second U_FAILURE check catches an error raised by find itself.
  if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
  Groups groups;
  groups.reserve(compiled_->groups.size());
  for (const std::size_t number : compiled_->groups) {
    const auto group = static_cast<std::int32_t>(number);
    // A group that took no part in the match has start -1 and yields nullopt, which differs from
    // an empty string for a group that matched nothing.
    if (matcher->start(group, status) < 0) {
      groups.emplace_back(std::nullopt);
      continue;
    }
    std::string value;
    matcher->group(group, status).toUTF8String(value);
    groups.emplace_back(std::move(value));
  }
  // status accumulates across the loop, so an error from start or group anywhere drops the whole
  // result.
  if (U_FAILURE(status)) return std::nullopt;
  return groups;
}

bool PatternRegexp::test(std::string_view input) const {
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(input.data(), static_cast<std::int32_t>(input.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(text, status));
  // The same search as exec, without reading any groups.
  return U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status);
}

}  // namespace vq::url
