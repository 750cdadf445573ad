// The URL record's operations and the entry points other code builds on; the
// parser itself is covered by the conformance data (url_conformance_test.cpp).

#include <gtest/gtest.h>

#include <string>

#include "url/percent_encoding.hpp"
#include "url/url.hpp"
#include "url/utf8.hpp"

namespace {

using vq::url::parse;
using vq::url::State;
using vq::url::Url;

Url must_parse(std::string_view input) {
  auto url = parse(input);
  EXPECT_TRUE(url.has_value()) << input;
  return url.value_or(Url{});
}

TEST(UrlOperations, SetPathRemoveQueryAndFragment) {
  Url url = must_parse("https://Play.Example.com:443/a/b?x=1#frag");
  url.set_path("/");
  url.remove_query();
  url.remove_fragment();
  EXPECT_EQ(url.href(), "https://play.example.com/");

  url.set_path("c/../d e/./f?");
  EXPECT_EQ(url.path(), "/d%20e/f%3F");

  Url opaque = must_parse("mailto:someone@example.com");
  opaque.set_path("/x");
  EXPECT_EQ(opaque.href(), "mailto:someone@example.com");
}

TEST(UrlOperations, AppendQueryPairs) {
  Url url = must_parse("https://example.com/");
  url.append_query_pairs({{"desktop_launch", "1700000000000"}});
  EXPECT_EQ(url.href(), "https://example.com/?desktop_launch=1700000000000");
  url.append_query_pairs({{"a b", "c&d=é"}});
  EXPECT_EQ(url.href(), "https://example.com/?desktop_launch=1700000000000&a+b=c%26d%3D%C3%A9");

  Url empty_query = must_parse("https://example.com/?");
  empty_query.append_query_pairs({{"k", "v"}});
  EXPECT_EQ(empty_query.href(), "https://example.com/?k=v");

  Url unchanged = must_parse("https://example.com/?x");
  unchanged.append_query_pairs({});
  EXPECT_EQ(unchanged.href(), "https://example.com/?x");
}

TEST(UrlOperations, Join) {
  const Url base = must_parse("https://example.com/dir/page?q#f");
  EXPECT_EQ(base.join("../other")->href(), "https://example.com/other");
  EXPECT_EQ(base.join("//elsewhere.org")->href(), "https://elsewhere.org/");
  EXPECT_EQ(base.join("?n")->href(), "https://example.com/dir/page?n");
  EXPECT_FALSE(must_parse("mailto:x").join("y").has_value());
}

TEST(UrlOperations, CredentialsAreEncodedAndEmptyPasswordIsAbsent) {
  Url url = must_parse("https://example.com/");
  EXPECT_FALSE(url.password().has_value());
  EXPECT_FALSE(url.includes_credentials());
  url.set_username("us:er@");
  url.set_password("p w");
  EXPECT_EQ(url.href(), "https://us%3Aer%40:p%20w@example.com/");
  url.set_password("");
  EXPECT_FALSE(url.password().has_value());
  EXPECT_EQ(url.href(), "https://us%3Aer%40@example.com/");

  EXPECT_FALSE(must_parse("https://user:@example.com/").password().has_value());
}

TEST(UrlOrigin, TupleOriginsCompareWithDefaultPortsFilledIn) {
  const auto origin = [](std::string_view input) { return must_parse(input).origin(); };
  EXPECT_TRUE(origin("https://example.com:443/a").same_origin(origin("https://EXAMPLE.com/b?c#d")));
  EXPECT_FALSE(origin("https://example.com:8443/").same_origin(origin("https://example.com/")));
  EXPECT_FALSE(origin("http://example.com/").same_origin(origin("https://example.com/")));
  EXPECT_EQ(origin("https://example.com:8443/x").serialize(), "https://example.com:8443");
  EXPECT_EQ(origin("blob:https://example.com/uuid").serialize(), "https://example.com");

  // A tuple built by hand with the default port written out is the same origin.
  vq::url::TupleOrigin explicit_port{"https", vq::url::Host{vq::url::Domain{"example.com"}}, 443};
  EXPECT_TRUE(vq::url::Origin{explicit_port}.same_origin(origin("https://example.com/")));
  EXPECT_EQ(vq::url::Origin{explicit_port}.serialize(), "https://example.com");
}

TEST(UrlOrigin, OpaqueOriginsAreNeverTheSame) {
  for (const char* input : {"data:text/plain,x", "file:///tmp/x", "vornel://localhost/index.html", "blob:about:blank"}) {
    const Url url = must_parse(input);
    EXPECT_TRUE(url.origin().is_opaque()) << input;
    EXPECT_FALSE(url.origin().same_origin(url.origin())) << input;
    EXPECT_EQ(url.origin().serialize(), "null") << input;
  }
}

// The state overrides the URL Pattern canonicalisation and the setters use.
TEST(BasicUrlParseOverride, ComponentStates) {
  struct Case {
    const char* start;
    const char* input;
    State state;
    bool ok;
    const char* href;
  };
  const Case cases[] = {
      {"https://example.com/", "wss:", State::SchemeStart, true, "wss://example.com/"},
      {"https://example.com/", "foo:", State::SchemeStart, true, "https://example.com/"},  // special to not
      {"https://example.com/", "1ab:", State::SchemeStart, false, "https://example.com/"},
      {"https://example.com:8080/", "http:", State::SchemeStart, true, "http://example.com:8080/"},
      {"http://example.com:443/", "https:", State::SchemeStart, true, "https://example.com/"},
      {"https://example.com/", "8080stuff", State::Port, true, "https://example.com:8080/"},
      {"https://example.com:1/", "443", State::Port, true, "https://example.com/"},
      {"https://example.com/", "65536", State::Port, false, "https://example.com/"},
      {"https://example.com/", "x", State::Port, false, "https://example.com/"},
      {"https://example.com/", "other.org:81", State::Host, true, "https://other.org:81/"},
      {"https://example.com/", "other.org:81", State::Hostname, false, "https://example.com/"},
      {"https://example.com/", "Other.ORG/path", State::Hostname, true, "https://other.org/"},
      {"https://example.com/", "", State::Hostname, false, "https://example.com/"},
      {"https://example.com/a", "/b c/../d", State::PathStart, true, "https://example.com/a/d"},
      {"https://example.com/", "?q#f", State::Query, true, "https://example.com/??q%23f"},
      {"https://example.com/", "a b#", State::Fragment, true, "https://example.com/#a%20b#"},
      {"file:///x", "host", State::Hostname, true, "file://host/x"},
      {"file:///x", "localhost", State::Host, true, "file:///x"},
  };
  for (const Case& c : cases) {
    Url url = must_parse(c.start);
    const auto result = vq::url::basic_url_parse(c.input, url, c.state);
    EXPECT_EQ(result.has_value(), c.ok) << c.start << " + " << c.input;
    EXPECT_EQ(url.href(), c.href) << c.start << " + " << c.input;
  }
}

TEST(BasicUrlParseOverride, FreshRecords) {
  // A new record: the form URL Pattern's canonicalisation starts from.
  Url path_url;
  ASSERT_TRUE(vq::url::basic_url_parse("/a/./b/../c%2e", path_url, State::PathStart).has_value());
  EXPECT_EQ(path_url.path(), "/a/c%2e");

  Url opaque;
  ASSERT_TRUE(vq::url::basic_url_parse("a b\x01", opaque, State::OpaquePath).has_value());
  EXPECT_TRUE(opaque.has_opaque_path());
  EXPECT_EQ(opaque.path(), "a b%01");

  Url query;
  ASSERT_TRUE(vq::url::basic_url_parse("a'b", query, State::Query).has_value());
  EXPECT_EQ(query.query(), "a'b");  // not special: ' stays

  Url with_opaque_path = must_parse("sc:x");
  EXPECT_FALSE(vq::url::basic_url_parse("/y", with_opaque_path, State::PathStart).has_value());
  EXPECT_EQ(with_opaque_path.href(), "sc:x");
}

// Hostile bytes: no crash, a definite answer, and a result that parses again to itself.
TEST(UrlHostileInput, DefiniteAnswers) {
  struct Case {
    std::string input;
    const char* href;  // nullptr: failure
  };
  const Case cases[] = {
      {"https://example.com/\xFF\xC3", "https://example.com/%EF%BF%BD%EF%BF%BD"},
      {"https://example.com/\xED\xA0\x80", "https://example.com/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"https://ex\xC3" "ample.com/", nullptr},  // U+FFFD is not a valid domain code point
      {std::string("https://example.com/a\0b", 23), "https://example.com/a%00b"},
      {"https://example.com:" + std::string(5000, '0') + "80/", "https://example.com:80/"},
      {"https://example.com:" + std::string(5000, '9') + "/", nullptr},
      {"http://0x" + std::string(5000, 'f') + "/", nullptr},
      {"http://" + std::string(5000, '9') + "/", nullptr},
      {"http://4294967295/", "http://255.255.255.255/"},
      {"http://4294967296/", nullptr},
      {"http://[" + std::string(5000, ':') + "]/", nullptr},
  };
  for (const Case& c : cases) {
    const auto url = parse(c.input);
    if (c.href == nullptr) {
      EXPECT_FALSE(url.has_value()) << c.input.substr(0, 60);
      continue;
    }
    ASSERT_TRUE(url.has_value()) << c.input.substr(0, 60);
    EXPECT_EQ(url->href(), c.href);
  }

  // Long domains are not limited (DNS length checks are off), IDNA included,
  // up to ICU's Punycode limit of 1000 code points per label; beyond it the
  // parse fails cleanly.
  const std::string long_label(100000, 'a');
  EXPECT_EQ(parse("https://" + long_label + ".com/")->host()->serialize(), long_label + ".com");
  const auto unicode = parse("https://" + long_label.substr(0, 998) + "\xC3\xA9.com/");
  ASSERT_TRUE(unicode.has_value());
  EXPECT_EQ(unicode->host()->serialize().substr(0, 4), "xn--");
  EXPECT_FALSE(parse("https://" + long_label + "\xC3\xA9.com/").has_value());
}

TEST(PercentEncoding, SetsAndDecoding) {
  using vq::url::PercentEncodeSet;
  using vq::url::utf8_percent_encode;
  EXPECT_EQ(utf8_percent_encode("a b/c?d^é\xFF", PercentEncodeSet::Path), "a%20b/c%3Fd%5E%C3%A9%EF%BF%BD");
  EXPECT_EQ(utf8_percent_encode("a b/:@", PercentEncodeSet::Userinfo), "a%20b%2F%3A%40");
  EXPECT_EQ(utf8_percent_encode("$%&+,=", PercentEncodeSet::Component), "%24%25%26%2B%2C%3D");
  EXPECT_EQ(utf8_percent_encode("a b~*-._!", PercentEncodeSet::FormUrlencoded, true), "a+b%7E*-._%21");
  EXPECT_EQ(vq::url::percent_decode("%41%4a%4A%zz%4%"), "AJJ%zz%4%");
  EXPECT_EQ(vq::url::percent_decode("%C3%A9%00"), std::string("\xC3\xA9\0", 3));
}

// The return listener refuses a request that is not this strict.
TEST(Utf8, ValidationIsStrict) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii\r\n", true},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", true},  // é € 😀 U+10FFFF
      {std::string("nul\0inside", 10), true},
      {"\xEF\xBF\xBD", true},           // U+FFFD itself
      {"\xEF\xBF", false},              // U+FFFD cut short
      {"\x80", false},                  // lone continuation
      {"\xC0\x80", false},              // overlong NUL
      {"\xC1\xBF", false},              // overlong
      {"\xE0\x80\xAF", false},          // overlong
      {"\xED\xA0\x80", false},          // surrogate
      {"\xF0\x80\x80\xAF", false},      // overlong
      {"\xF4\x90\x80\x80", false},      // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {"\xE2\x82", false},              // cut short
      {"\xE2\x28\xA1", false},          // bad continuation
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(vq::url::is_valid_utf8(c.bytes), c.valid);
  }
}

}  // namespace
