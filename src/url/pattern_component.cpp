/*
 * Builds one URL pattern component and matches input against it. compile_component parses the
 * pattern text with the given encoding callback, compiles the generated regular expression and
 * records, for each non-fixed part, whether its group is a bare optional one. exec then reads
 * empty captures of those groups as unmatched.
 */
#include "url/pattern_component.hpp"

#include <algorithm>

namespace vq::url {

std::expected<PatternComponent, PatternError> compile_component(std::string_view input,
                                                                const EncodingCallback& encoding_callback,
                                                                const PatternOptions& options) {
  auto parts = parse_pattern_string(input, options, encoding_callback);
  if (!parts) return std::unexpected(parts.error());
  const auto generated = generate_regular_expression_and_name_list(*parts, options);
  auto regexp = PatternRegexp::compile(generated.regular_expression, options.ignore_case);
  if (!regexp) return std::unexpected(regexp.error());
  std::vector<bool> optional_iteration;
  for (const Part& part : *parts) {
    if (part.type == PartType::FixedText) continue;
    // There is one entry for each non-fixed part, in part order, and exec indexes it alongside the
    // returned groups.
    optional_iteration.push_back(part.modifier == PartModifier::Optional && part.prefix.empty() && part.suffix.empty());
  }
  const bool has_regexp_groups =
      std::any_of(parts->begin(), parts->end(), [](const Part& part) { return part.type == PartType::Regexp; });
  return PatternComponent{generate_pattern_string(*parts, options), std::move(*regexp), generated.names,
                          std::move(optional_iteration), has_regexp_groups};
}

std::optional<PatternRegexp::Groups> PatternComponent::exec(std::string_view input) const {
  auto groups = regular_expression.exec(input);
  if (!groups) return std::nullopt;
  for (std::size_t i = 0; i < groups->size() && i < optional_iteration.size(); ++i) {
    if (optional_iteration[i] && (*groups)[i] && (*groups)[i]->empty()) (*groups)[i].reset();
  }
  return groups;
}

bool protocol_component_matches_special_scheme(const PatternComponent& protocol) {
  // Each special scheme is tested against the compiled protocol regexp, and a single match is
  // enough.
  for (const std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    if (protocol.regular_expression.test(scheme)) return true;
  }
  return false;
}

}  // namespace vq::url
