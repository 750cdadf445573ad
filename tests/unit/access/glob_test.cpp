/*
 * Checks GlobPattern against labels. A literal must match the whole label, case included. "*"
 * takes any run, including none, and "?" takes exactly one character. Bracket sets take negation
 * by "!" or "^", ranges, a leading "]" and a trailing "-" as members, and hold "*" and "?" as
 * literals.
 */
#include "platform/ipc/glob.hpp"

#include <gtest/gtest.h>

namespace {

using vq::platform::GlobPattern;

// The "?" case on é, which is two bytes in UTF-8, shows that "?" takes a whole character rather
// than one byte.
TEST(GlobPattern, Matching) {
  const struct {
    const char* pattern;
    const char* label;
    bool matches;
  } cases[] = {
      {"main", "main", true},    {"main", "main2", false}, {"main", "mai", false},     {"main", "Main", false},
      {"main", "", false},       {"*", "", true},          {"*", "any-label", true},   {"main-*", "main-2", true},
      {"main-*", "main", false}, {"*-x", "a-b-x", true},   {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbYbZ", false},
      {"**", "x", true},         {"?", "a", true},         {"?", "", false},           {"?", "\u00e9", true},
      {"w?n", "win", true},      {"w?n", "wn", false},     {"[ab]", "a", true},        {"[ab]", "c", false},
      {"[!ab]", "c", true},      {"[^ab]", "a", false},    {"[a-c]x", "bx", true},     {"[a-c]x", "dx", false},
      {"[]]", "]", true},        {"[a-]", "-", true},      {"[*]", "*", true},         {"[*]", "x", false},
      {"[?]", "?", true},
  };
  for (const auto& c : cases) {
    const auto glob = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(glob.has_value()) << c.pattern;
    EXPECT_EQ(glob->matches(c.label), c.matches) << c.pattern << " on \"" << c.label << '"';
  }
}

TEST(GlobPattern, RefusesUnterminatedSetsAndReversedRanges) {
  // Since "[]]" reads its first "]" as a member, "[]" and "[!]" leave the set open and are refused
  // like "[" and "[ab"; "[z-a]" is refused because it runs backwards.
  for (const char* pattern : {"[", "[ab", "[]", "[!]", "[z-a]"}) {
    EXPECT_FALSE(GlobPattern::compile(pattern).has_value()) << pattern;
  }
}

}  // namespace
