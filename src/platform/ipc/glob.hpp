#pragma once
// Glob patterns for window and web view labels: "*" matches any run of
// characters, "?" one character, "[...]" one character of a set ("[!...]" or
// "[^...]" one not in it; "a-z" is a range; "]" first in the set is itself).
// Nothing else is special, so a pattern without these matches its own text only.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api/error.hpp"

namespace vq::platform {

class GlobPattern {
 public:
  // Fails on an unterminated set or a reversed range.
  static Result<GlobPattern> compile(std::string_view pattern);

  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

  friend bool operator==(const GlobPattern& a, const GlobPattern& b) { return a.text_ == b.text_; }

 private:
  struct Range {
    char32_t first;
    char32_t last;
  };
  struct Element {
    enum class Kind { Literal, AnyOne, AnyRun, Set } kind = Kind::Literal;
    char32_t literal = 0;
    bool negated = false;
    std::vector<Range> ranges{};
  };

  std::string text_;
  std::vector<Element> elements_;
};

}  // namespace vq::platform
