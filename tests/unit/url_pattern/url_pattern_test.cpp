// What the conformance data does not reach: where ICU would read an
// expression differently from ECMAScript, group numbering around named groups
// inside a part, matching a parsed URL, and equality.

#include "url/url_pattern.hpp"

#include <gtest/gtest.h>

#include <string>

#include "url/pattern_regexp.hpp"
#include "url/url.hpp"

namespace {

using vq::url::PatternRegexp;
using vq::url::UrlPattern;

// One regexp check: the source to compile, the input to test, and whether the test should succeed.
struct RegexpCase {
  const char* source;
  const char* input;
  bool matches;
};

TEST(PatternRegexp, KeepsEcmaScriptMeaningWhereIcuDiffers) {
  const RegexpCase cases[] = {
      {"^\\d$", "7", true},
      {"^\\d$", "\u0663", false},  // ICU's \d takes every decimal digit
      {"^\\w$", "\u00e9", false},  // ICU's \w is Unicode
      {"^\\s$", "\ufeff", true},   // ICU's \s leaves out U+FEFF
      {"^\\s$", "\u0085", false},  // and takes NEL
      {"^.$", "\u0085", true},     // ICU's "." stops at NEL as well
      {"^.$", "\n", false},
      {"^a$", "a\n", false},       // ICU's "$" also matches before a final newline
      {"^a\\b", "a\u00e9", true},  // a boundary between ASCII word and non-word
      {"^[^]$", "\n", true},
      {"^[]$", "", false},
      {"^\\uD83D\\uDE00$", "\U0001F600", true},
      {"^\\u{1F600}$", "\U0001F600", true},
      {"^(?<x>a)\\k<x>$", "aa", true},
      {"^[\\p{L}--[a-z]]$", "\u00c9", true},
      {"^[\\p{L}--[a-z]]$", "e", false},
      {"^[\\w&&[^\\d]]+$", "ab_", true},
      {"^[\\w&&[^\\d]]+$", "a1", false},
      {"^(?<=a)b|ab$", "ab", true},
      {"^a{2,}?$", "aaa", true},
      {"^[\\-\\&]+$", "-&", true},
  };
  // SCOPED_TRACE puts the source on every failure inside the loop, so a failing input shows which
  // expression it came from.
  for (const RegexpCase& c : cases) {
    SCOPED_TRACE(c.source);
    const auto regexp = PatternRegexp::compile(c.source, false);
    // ASSERT ends the test at the first source that fails to compile and prints the compiler's
    // message, since calling test on a missing value would be invalid.
    ASSERT_TRUE(regexp.has_value()) << regexp.error().message;
    EXPECT_EQ(regexp->test(c.input), c.matches) << "input " << c.input;
  }
  const auto escapes = PatternRegexp::compile("^\\x41\\cJ\\0$", false);
  ASSERT_TRUE(escapes.has_value());
  // The length 3 is needed because the third byte is NUL; built from the bare literal, the string
  // would stop at it and hold only "A\n".
  EXPECT_TRUE(escapes->test(std::string("A\n\0", 3)));
}

TEST(PatternRegexp, RefusesWhatEcmaScriptRefusesWithTheVFlag) {
  const char* const invalid[] = {
      "\\H",
      "\\m",
      "\\-",
      "a{",
      "a{2,1}",
      "]",
      "}",
      "a**",
      "a*+",
      "(?i)a",
      "(?i:a)",
      "(?>a)",
      "(?#c)",
      "(?=a)*",
      "\\b+",
      "[a-]",
      "[(]",
      "[a&&b--c]",
      "[a&&&b]",
      "[ab&&c]",
      "[z-a]",
      "[a--]",
      "\\k<x>",
      "(?<x>a)(?<x>b)",
      "(a)\\2",
      "\\c1",
      "\\x4",
      "\\u{110000}",
      "\\01",
      "[\\q{ab}]",
      "\\p{RGI_Emoji}",
      "\\p{}",
      "(",
      "a)",
      "[a",
      "\\",
  };
  // Each source must be refused; the source is printed with any failure, so the one wrongly
  // accepted is named.
  for (const char* source : invalid) {
    EXPECT_FALSE(PatternRegexp::compile(source, false).has_value()) << source;
  }
}

// exec reports only unnamed groups, in order, and an unmatched group as nullopt rather than an
// empty string.
TEST(PatternRegexp, ExecGivesUnnamedGroupsOnlyAndUnmatchedAsNone) {
  const auto regexp = PatternRegexp::compile("^(a)(?<inner>b)?(c)?(d)$", false);
  ASSERT_TRUE(regexp.has_value());
  // Tracing "ad": (a) takes "a", the named (?<inner>b)? is dropped from the list, (c)? takes
  // nothing and gives nullopt, and (d) takes "d". That makes three entries.
  const auto groups = regexp->exec("ad");
  ASSERT_TRUE(groups.has_value());
  ASSERT_EQ(groups->size(), 3u);
  EXPECT_EQ((*groups)[0], "a");
  EXPECT_EQ((*groups)[1], std::nullopt);
  EXPECT_EQ((*groups)[2], "d");
}

// A named group inside one part's regexp must not shift the groups of the
// parts after it.
TEST(UrlPattern, NamedGroupInsideRegexpKeepsLaterPartsInPlace) {
  // The named group x sits inside the regexp of part a. If it were numbered like an unnamed group,
  // c would read x's capture instead of "z".
  const auto pattern = UrlPattern::create(vq::url::UrlPatternInit{.pathname = "/:a((?<x>b)+)/:c"});
  ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
  const auto result = pattern->match(vq::url::UrlPatternInit{.pathname = "/bb/z"});
  // Both levels must hold a value: the outer one for the call itself and the inner one for a
  // successful match.
  ASSERT_TRUE(result.has_value() && result->has_value());
  const auto& groups = (*result)->pathname.groups;
  // Only a and c appear; x is not reported as a pathname group.
  EXPECT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups.at("a"), "bb");
  EXPECT_EQ(groups.at("c"), "z");
}

TEST(UrlPattern, MatchesParsedUrlsOfOneOrigin) {
  const auto pattern = UrlPattern::create("https://play.example.com/*");
  ASSERT_TRUE(pattern.has_value());
  struct Case {
    const char* url;
    bool matches;
  } cases[] = {
      {"https://play.example.com/", true},
      {"https://play.example.com/a/b?c=d#e", true},
      {"https://PLAY.example.com:443/x", true},
      {"http://play.example.com/", false},
      {"https://play.example.com:8443/", false},
      {"https://other.example.com/", false},
      {"https://play.example.com.evil.test/", false},
  };
  for (const Case& c : cases) {
    const auto url = vq::url::parse(c.url);
    ASSERT_TRUE(url.has_value()) << c.url;
    EXPECT_EQ(pattern->test(*url), c.matches) << c.url;
    // The string overload must agree with the parsed-URL overload for every case.
    EXPECT_EQ(pattern->test(c.url), c.matches) << c.url;
  }
  const auto url = vq::url::parse("https://play.example.com/a/b?q#f");
  const auto result = pattern->exec(*url);
  ASSERT_TRUE(result.has_value());
  // inputs[0] holds the URL's string form.
  EXPECT_EQ(std::get<std::string>(result->inputs.at(0)), "https://play.example.com/a/b?q#f");
  // The wildcard's group is named "0", and its value leaves out the leading slash.
  EXPECT_EQ(result->pathname.groups.at("0"), "a/b");
  // The search input is "q" without the '?'.
  EXPECT_EQ(result->search.input, "q");
}

TEST(UrlPattern, EqualWhenComponentPatternsAreEqual) {
  const auto a = UrlPattern::create("https://example.com/*");
  const auto b = UrlPattern::create(
      vq::url::UrlPatternInit{.protocol = "https", .hostname = "example.com", .port = "", .pathname = "/*"});
  const auto c = UrlPattern::create("https://example.com/x");
  ASSERT_TRUE(a && b && c);
  // The string form and the init form with an empty port compile to equal component patterns. c
  // differs only in its pathname.
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*a, *c);
  // A copy must still match on its own, without the pattern it was copied from.
  const UrlPattern copy = *a;
  EXPECT_TRUE(copy.test("https://example.com/anything"));
}

}  // namespace
