#pragma once
// https://urlpattern.spec.whatwg.org/#component

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/pattern_error.hpp"
#include "url/pattern_parser.hpp"
#include "url/pattern_regexp.hpp"

namespace vq::url {

struct PatternComponent {
  std::string pattern_string;
  PatternRegexp regular_expression;
  std::vector<std::string> group_names;
  // Per group: the group is itself an optional iteration, "(...)?". ECMAScript
  // never lets an optional iteration match empty, so such a group is either
  // non-empty or unmatched; ICU takes the empty iteration, so an empty value
  // there reads as unmatched.
  std::vector<bool> optional_iteration;
  bool has_regexp_groups = false;

  // The part values of a match of `input`, by group name order; nullopt when
  // the component does not match.
  std::optional<PatternRegexp::Groups> exec(std::string_view input) const;
};

// https://urlpattern.spec.whatwg.org/#compile-a-component
std::expected<PatternComponent, PatternError> compile_component(std::string_view input,
                                                                const EncodingCallback& encoding_callback,
                                                                const PatternOptions& options);

// https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme
bool protocol_component_matches_special_scheme(const PatternComponent& protocol);

}  // namespace vq::url
