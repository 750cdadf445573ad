#pragma once
// https://urlpattern.spec.whatwg.org/#parsing-patterns
// https://urlpattern.spec.whatwg.org/#converting-part-lists-to-regular-expressions

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "url/pattern_error.hpp"

namespace vq::url {

// https://urlpattern.spec.whatwg.org/#part
enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class PartModifier { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
  PartType type = PartType::FixedText;
  std::string value;  // fixed text, or the regexp of a Regexp part
  PartModifier modifier = PartModifier::None;
  std::string name;
  std::string prefix;
  std::string suffix;
  friend bool operator==(const Part&, const Part&) = default;
};

// https://urlpattern.spec.whatwg.org/#options
struct PatternOptions {
  std::string delimiter;  // one code point or empty
  std::string prefix;     // one code point or empty
  bool ignore_case = false;
};

// https://urlpattern.spec.whatwg.org/#default-options, #hostname-options, #pathname-options
PatternOptions default_pattern_options();
PatternOptions hostname_pattern_options();
PatternOptions pathname_pattern_options();

// Canonicalises one piece of fixed text of a component (#encoding-callback).
using EncodingCallback = std::function<std::expected<std::string, PatternError>(std::string_view)>;

// https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
std::expected<std::vector<Part>, PatternError> parse_pattern_string(std::string_view input,
                                                                    const PatternOptions& options,
                                                                    const EncodingCallback& encoding_callback);

// https://urlpattern.spec.whatwg.org/#generate-a-regular-expression-and-name-list
// The expression is in ECMAScript syntax; pattern_regexp compiles it.
struct RegularExpressionAndNames {
  std::string regular_expression;
  std::vector<std::string> names;
};
RegularExpressionAndNames generate_regular_expression_and_name_list(const std::vector<Part>& parts,
                                                                    const PatternOptions& options);

// https://urlpattern.spec.whatwg.org/#generate-a-pattern-string
std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options);

// https://urlpattern.spec.whatwg.org/#generate-a-segment-wildcard-regexp
std::string generate_segment_wildcard_regexp(const PatternOptions& options);

// https://urlpattern.spec.whatwg.org/#escape-a-pattern-string
std::string escape_pattern_string(std::string_view input);
// https://urlpattern.spec.whatwg.org/#escape-a-regexp-string
std::string escape_regexp_string(std::string_view input);

inline constexpr std::string_view full_wildcard_regexp_value = ".*";

}  // namespace vq::url
