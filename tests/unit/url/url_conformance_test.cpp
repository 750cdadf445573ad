// Runs the WHATWG conformance data against the URL parser.
//
//   vq_url_conformance_test [urltestdata-format file] [gtest flags]
//
// Without an argument it reads urltestdata.json from the conformance data
// directory; toascii.json and percent-encoding.json are always read from there.

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "url/url.hpp"
#include "url/urlencoded.hpp"

namespace {

using nlohmann::json;
using vq::url::Url;

// Host inputs of toascii.json this build cannot pass, each with its reason.
// Only IDNA mapping data belongs here: ICU 72 carries the UTS #46 tables of
// Unicode 15.0, and the data expects the changes of UTS #46 15.1.
const std::map<std::string, std::string, std::less<>>& known_idna_gaps() {
  static const std::map<std::string, std::string, std::less<>> gaps = {
      {"look\u180Eout.net", "U+180E is ignored since UTS #46 15.1; ICU 72 (Unicode 15.0) disallows it"},
      {"look\u206Bout.net", "U+206B is ignored since UTS #46 15.1; ICU 72 (Unicode 15.0) disallows it"},
      {"\u04C0.com", "U+04C0 maps to U+04CF since UTS #46 15.1; ICU 72 (Unicode 15.0) disallows it"},
      {"\U0002F868.com", "U+2F868 maps to U+36FC since UTS #46 15.1; ICU 72 (Unicode 15.0) disallows it"},
      {"\u2183.com", "U+2183 maps to U+2184 since UTS #46 15.1; ICU 72 (Unicode 15.0) disallows it"},
      {"\u1E9E.com", "U+1E9E maps to U+00DF since UTS #46 15.1; ICU 72 (Unicode 15.0) maps it to \"ss\""},
      {"\u1E9E.foo.com", "U+1E9E maps to U+00DF since UTS #46 15.1; ICU 72 (Unicode 15.0) maps it to \"ss\""},
  };
  return gaps;
}

std::optional<std::string> idna_skip_reason(const std::string& input) {
  const auto found = known_idna_gaps().find(input);
  if (found == known_idna_gaps().end()) return std::nullopt;
  return found->second;
}

json load(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cerr << "cannot open " << path << '\n';
    std::exit(2);
  }
  return json::parse(file);
}

// The URL API's getters, computed from the record.
struct Getters {
  std::string href, origin, protocol, username, password, host, hostname, port, pathname, search, hash;
};

Getters getters(const Url& url) {
  Getters g;
  g.href = url.href();
  g.origin = url.origin().serialize();
  g.protocol = url.scheme() + ":";
  g.username = url.username();
  g.password = std::string(url.password().value_or(""));
  if (url.host()) {
    g.hostname = url.host()->serialize();
    g.host = g.hostname;
    if (url.port()) g.host += ":" + std::to_string(*url.port());
  }
  if (url.port()) g.port = std::to_string(*url.port());
  g.pathname = url.path();
  if (url.query() && !url.query()->empty()) g.search = "?" + *url.query();
  if (url.fragment() && !url.fragment()->empty()) g.hash = "#" + *url.fragment();
  return g;
}

std::expected<Url, vq::url::ParseError> parse_entry(const json& entry) {
  const std::string input = entry.at("input").get<std::string>();
  if (!entry.contains("base") || entry.at("base").is_null()) {
    return vq::url::parse(input);
  }
  const auto base = vq::url::parse(entry.at("base").get<std::string>());
  if (!base) {
    return std::unexpected(base.error());
  }
  return vq::url::parse(input, &*base);
}

class UrlEntryTest : public testing::Test {
 public:
  explicit UrlEntryTest(json entry) : entry_(std::move(entry)) {}

  void TestBody() override {
    const std::string input = entry_.at("input").get<std::string>();
    SCOPED_TRACE(testing::Message() << "input: " << json(input).dump()
                                    << " base: " << (entry_.contains("base") ? entry_.at("base").dump() : "null"));
    const auto url = parse_entry(entry_);
    if (entry_.value("failure", false)) {
      EXPECT_FALSE(url.has_value()) << "parsed to " << url->href();
      return;
    }
    ASSERT_TRUE(url.has_value()) << "failed: " << url.error().reason;
    const Getters g = getters(*url);
    EXPECT_EQ(g.href, entry_.at("href").get<std::string>());
    if (entry_.contains("origin")) {
      EXPECT_EQ(g.origin, entry_.at("origin").get<std::string>());
    }
    EXPECT_EQ(g.protocol, entry_.at("protocol").get<std::string>());
    EXPECT_EQ(g.username, entry_.at("username").get<std::string>());
    EXPECT_EQ(g.password, entry_.at("password").get<std::string>());
    EXPECT_EQ(g.host, entry_.at("host").get<std::string>());
    EXPECT_EQ(g.hostname, entry_.at("hostname").get<std::string>());
    EXPECT_EQ(g.port, entry_.at("port").get<std::string>());
    EXPECT_EQ(g.pathname, entry_.at("pathname").get<std::string>());
    EXPECT_EQ(g.search, entry_.at("search").get<std::string>());
    EXPECT_EQ(g.hash, entry_.at("hash").get<std::string>());
    if (entry_.contains("searchParams")) {
      const std::string query = url->query().value_or("");
      EXPECT_EQ(vq::url::serialize_urlencoded(vq::url::parse_urlencoded(query)),
                entry_.at("searchParams").get<std::string>());
    }
    // The serialisation is itself a URL that parses to the same record.
    const auto again = vq::url::parse(g.href);
    ASSERT_TRUE(again.has_value()) << "href does not parse again";
    EXPECT_EQ(again->href(), g.href);
  }

 private:
  json entry_;
};

// Host processing: through the parser, and through the host and hostname
// state overrides that the setters use.
class ToAsciiTest : public testing::Test {
 public:
  explicit ToAsciiTest(json entry) : entry_(std::move(entry)) {}

  void TestBody() override {
    const std::string input = entry_.at("input").get<std::string>();
    SCOPED_TRACE(testing::Message() << "input: " << json(input).dump());
    if (const auto reason = idna_skip_reason(input)) {
      GTEST_SKIP() << *reason;
    }
    const json& output = entry_.at("output");
    const auto url = vq::url::parse("https://" + input + "/x");
    if (output.is_null()) {
      EXPECT_FALSE(url.has_value()) << "parsed to " << url->href();
    } else {
      const std::string expected = output.get<std::string>();
      ASSERT_TRUE(url.has_value()) << "failed: " << url.error().reason;
      ASSERT_TRUE(url->host().has_value());
      EXPECT_EQ(url->host()->serialize(), expected);
      EXPECT_EQ(url->path(), "/x");
      EXPECT_EQ(url->href(), "https://" + expected + "/x");
    }
    for (const auto state : {vq::url::State::Host, vq::url::State::Hostname}) {
      auto target = vq::url::parse("https://x/x");
      ASSERT_TRUE(target.has_value());
      (void)vq::url::basic_url_parse(input, *target, state);
      EXPECT_EQ(target->host()->serialize(), output.is_null() ? "x" : output.get<std::string>())
          << (state == vq::url::State::Host ? "host" : "hostname") << " state override";
    }
  }

 private:
  json entry_;
};

class PercentEncodingTest : public testing::Test {
 public:
  explicit PercentEncodingTest(json entry) : entry_(std::move(entry)) {}

  void TestBody() override {
    const std::string input = entry_.at("input").get<std::string>();
    const std::string expected = entry_.at("output").at("utf-8").get<std::string>();
    SCOPED_TRACE(testing::Message() << "input: " << json(input).dump());
    const auto url = vq::url::parse("https://doesnotmatter.invalid/?" + input + "#" + input);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->query().value_or(""), expected);
    EXPECT_EQ(url->fragment().value_or(""), expected);
  }

 private:
  json entry_;
};

std::string entry_name(std::size_t index) {
  std::ostringstream name;
  name << "entry_" << index;
  return name.str();
}

template <typename Test>
int register_entries(const char* suite, const json& data, const char* file) {
  int count = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (!data[i].is_object()) continue;  // bare strings are comments
    const json entry = data[i];
    testing::RegisterTest(suite, entry_name(i).c_str(), nullptr, nullptr, file, __LINE__,
                          [entry]() -> testing::Test* { return new Test(entry); });
    ++count;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const std::string dir = VQ_TESTDATA_DIR;
  const std::string urltestdata = argc > 1 ? argv[1] : dir + "/urltestdata.json";
  register_entries<UrlEntryTest>("UrlTestData", load(urltestdata), __FILE__);
  register_entries<ToAsciiTest>("ToAscii", load(dir + "/toascii.json"), __FILE__);
  register_entries<PercentEncodingTest>("PercentEncoding", load(dir + "/percent-encoding.json"), __FILE__);
  return RUN_ALL_TESTS();
}
