/*
 * Compiles a glob into a flat list of elements over code points, then matches labels against that
 * list with a greedy walk that backtracks only to the most recent star. compile resolves the
 * syntax once, and matches reuses the element list for any number of labels. Equality compares
 * only the pattern text.
 */
#include "platform/ipc/glob.hpp"

#include <algorithm>

#include "url/pattern_text.hpp"

namespace vq::platform {

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  GlobPattern glob;
  glob.text_ = std::string(pattern);
  // Working on code points means "?" consumes one whole character of a multi-byte UTF-8 label, not
  // one byte.
  const std::u32string code_points = url::to_code_points(pattern);
  for (std::size_t i = 0; i < code_points.size(); ++i) {
    const char32_t c = code_points[i];
    if (c == '*') {
      // Consecutive stars match what one does.
      if (glob.elements_.empty() || glob.elements_.back().kind != Element::Kind::AnyRun) {
        glob.elements_.push_back({Element::Kind::AnyRun});
      }
    } else if (c == '?') {
      glob.elements_.push_back({Element::Kind::AnyOne});
    } else if (c == '[') {
      Element set{Element::Kind::Set};
      std::size_t j = i + 1;
      if (j < code_points.size() && (code_points[j] == '!' || code_points[j] == '^')) {
        set.negated = true;
        ++j;
      }
      const std::size_t members_start = j;
      for (;; ++j) {
        if (j >= code_points.size()) return fail("unterminated \"[\" in label pattern \"" + glob.text_ + "\"");
        // A "]" at members_start is a member, not the end, so "[]a]" matches "]" or "a", and
        // "[!]]" matches anything but "]".
        if (code_points[j] == ']' && j > members_start) break;
        const char32_t first = code_points[j];
        char32_t last = first;
        // A dash only forms a range when something other than "]" follows it. So "[a-]" holds "a"
        // and "-" as two members, and "[a-c]" becomes one range a..c with j moved onto "c".
        if (j + 2 < code_points.size() && code_points[j + 1] == '-' && code_points[j + 2] != ']') {
          last = code_points[j + 2];
          j += 2;
          if (last < first) return fail("reversed range in label pattern \"" + glob.text_ + "\"");
        }
        set.ranges.push_back({first, last});
      }
      // j is on the closing "]", so the loop's ++i steps past it.
      i = j;
      glob.elements_.push_back(std::move(set));
    } else {
      glob.elements_.push_back({Element::Kind::Literal, c});
    }
  }
  return glob;
}

bool GlobPattern::matches(std::string_view label) const {
  const std::u32string text = url::to_code_points(label);
  const auto element_matches = [](const Element& element, char32_t c) {
    switch (element.kind) {
      case Element::Kind::Literal:
        return element.literal == c;
      case Element::Kind::AnyOne:
        return true;
      case Element::Kind::Set: {
        const bool in_set = std::any_of(element.ranges.begin(), element.ranges.end(),
                                        [c](const Range& range) { return c >= range.first && c <= range.last; });
        return in_set != element.negated;
      }
      case Element::Kind::AnyRun:
        break;
    }
    return false;
  };
  // Greedy walk that backtracks only to the last "*": linear in practice and
  // never worse than the product of the two lengths.
  std::size_t p = 0;
  std::size_t t = 0;
  // star equal to elements_.size() means no "*" has been seen yet, so a mismatch fails outright.
  std::size_t star = elements_.size();
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < elements_.size() && elements_[p].kind == Element::Kind::AnyRun) {
      star = p++;
      star_text = t;
    } else if (p < elements_.size() && element_matches(elements_[p], text[t])) {
      ++p;
      ++t;
    } else if (star != elements_.size()) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < elements_.size() && elements_[p].kind == Element::Kind::AnyRun) ++p;
  return p == elements_.size();
}

}  // namespace vq::platform
