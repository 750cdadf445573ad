#pragma once
// The regular expressions of URL Pattern components: ECMAScript syntax as read
// with the "v" flag, checked and rewritten into ICU's syntax, run by ICU.
//
// Where ICU's matching differs from ECMAScript's, the rewrite spells the
// ECMAScript meaning out: \d \w \s \b and "." keep their ECMAScript sets, "$"
// is the end of input only, and every literal is written as \x{...} so that no
// character takes an ICU-only meaning. Left as ICU does it:
// - a lookbehind must have a bounded length (ECMAScript allows any);
// - a backreference to a group that has not matched fails to match (ECMAScript
//   matches the empty string);
// - \p{...} accepts ICU's looser spellings of property names;
// - not supported (refused as invalid): \q{...} string alternatives and the
//   properties of strings, and the (?i:...) modifier groups.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/pattern_error.hpp"

namespace vq::url {

class PatternRegexp {
 public:
  // Values of the unnamed capturing groups, in order; nullopt for a group that
  // took no part in the match. Named groups inside a part's own regexp do not
  // count, so each value belongs to one part.
  using Groups = std::vector<std::optional<std::string>>;

  static std::expected<PatternRegexp, PatternError> compile(std::string_view source, bool ignore_case);

  // RegExpBuiltinExec from index 0: the first match anywhere in `input`.
  std::optional<Groups> exec(std::string_view input) const;
  bool test(std::string_view input) const;

 private:
  struct Compiled;
  explicit PatternRegexp(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}
  std::shared_ptr<const Compiled> compiled_;  // immutable, shared by copies
};

}  // namespace vq::url
