#include <gtest/gtest.h>

#include "url/urlencoded.hpp"

namespace {

using vq::url::NameValue;
using Pairs = std::vector<NameValue>;

TEST(Urlencoded, Parse) {
  struct Case {
    std::string input;
    Pairs expected;
  };
  const Case cases[] = {
      {"", {}},
      {"&&", {}},
      {"a", {{"a", ""}}},
      {"a=", {{"a", ""}}},
      {"=b", {{"", "b"}}},
      {"a=b=c&d", {{"a", "b=c"}, {"d", ""}}},
      {"a=1&a=2", {{"a", "1"}, {"a", "2"}}},
      {"a+b=c+d%2B", {{"a b", "c d+"}}},
      {"%61%zz=%4", {{"a%zz", "%4"}}},
      {"%C3%A9=%FF", {{"\xC3\xA9", "\xEF\xBF\xBD"}}},
      {"x=%00", {{"x", std::string(1, '\0')}}},
      {"state=abc&code=xyz&", {{"state", "abc"}, {"code", "xyz"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vq::url::parse_urlencoded(c.input), c.expected) << c.input;
  }
}

TEST(Urlencoded, Serialize) {
  struct Case {
    Pairs pairs;
    std::string expected;
  };
  const Case cases[] = {
      {{}, ""},
      {{{"", ""}}, "="},
      {{{"a", "b"}, {"c", "d"}}, "a=b&c=d"},
      {{{"a b", "+&="}}, "a+b=%2B%26%3D"},
      {{{"AZaz09*-._", "!~'()/?#%"}}, "AZaz09*-._=%21%7E%27%28%29%2F%3F%23%25"},
      {{{"\xC3\xA9", "\xFF"}}, "%C3%A9=%EF%BF%BD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vq::url::serialize_urlencoded(c.pairs), c.expected) << c.expected;
  }
}

TEST(Urlencoded, SerializeThenParseIsIdentity) {
  const Pairs pairs = {{"redirect_uri", "https://play.example.com/?a=b&c"}, {"", " "}, {"x y", "\xE2\x9C\x93"}};
  EXPECT_EQ(vq::url::parse_urlencoded(vq::url::serialize_urlencoded(pairs)), pairs);
}

}  // namespace
