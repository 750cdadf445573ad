// Runs the WHATWG URL Pattern conformance data (urlpatterntestdata.json) the
// way its own harness does: the component pattern strings of the compiled
// pattern, test() and exec() on each input, and "error" where construction or
// matching must fail. Entries that this C++ interface cannot express are
// skipped with the reason.

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "url/url.hpp"
#include "url/url_pattern.hpp"

namespace {

using nlohmann::json;
using vq::url::UrlPattern;
using vq::url::UrlPatternInit;
using vq::url::UrlPatternInput;

constexpr std::array<const char*, 8> component_names = {"protocol", "username", "password", "hostname",
                                                        "port",     "pathname", "search",   "hash"};

// The data holds lone surrogates, which a USVString argument turns into
// U+FFFD before the constructor sees them; nlohmann-json refuses them, so
// the escapes are replaced the same way before parsing.
std::string replace_lone_surrogates(const std::string& text) {
  const auto unit_at = [&](std::size_t at) -> int {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    return std::stoi(text.substr(at + 2, 4), nullptr, 16);
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    const int unit = unit_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const int trail = unit_at(i + 6);
      if (trail >= 0xDC00 && trail <= 0xDFFF) {
        out += text.substr(i, 12);
        i += 11;
      } else {
        out += "\\uFFFD";
        i += 5;
      }
      continue;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out += "\\uFFFD";
      i += 5;
      continue;
    }
    out += text[i];
  }
  return out;
}

json load(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cerr << "cannot open " << path << '\n';
    std::exit(2);
  }
  std::stringstream content;
  content << file.rdbuf();
  return json::parse(replace_lone_surrogates(content.str()));
}

std::optional<std::string>* field(UrlPatternInit& init, std::string_view name) {
  if (name == "protocol") return &init.protocol;
  if (name == "username") return &init.username;
  if (name == "password") return &init.password;
  if (name == "hostname") return &init.hostname;
  if (name == "port") return &init.port;
  if (name == "pathname") return &init.pathname;
  if (name == "search") return &init.search;
  if (name == "hash") return &init.hash;
  if (name == "baseURL") return &init.base_url;
  return nullptr;  // a dictionary member the init does not have
}

UrlPatternInit to_init(const json& object) {
  UrlPatternInit init;
  for (const auto& [key, value] : object.items()) {
    if (auto* member = field(init, key)) *member = value.get<std::string>();
  }
  return init;
}

UrlPatternInput to_input(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  return to_init(value);
}

const std::string& component_of(const UrlPattern& pattern, std::string_view name) {
  if (name == "protocol") return pattern.protocol();
  if (name == "username") return pattern.username();
  if (name == "password") return pattern.password();
  if (name == "hostname") return pattern.hostname();
  if (name == "port") return pattern.port();
  if (name == "pathname") return pattern.pathname();
  if (name == "search") return pattern.search();
  return pattern.hash();
}

const vq::url::UrlPatternComponentResult& component_of(const vq::url::UrlPatternResult& result, std::string_view name) {
  if (name == "protocol") return result.protocol;
  if (name == "username") return result.username;
  if (name == "password") return result.password;
  if (name == "hostname") return result.hostname;
  if (name == "port") return result.port;
  if (name == "pathname") return result.pathname;
  if (name == "search") return result.search;
  return result.hash;
}

// The getters of a URL as the harness reads them from a base URL.
std::string url_component(const vq::url::Url& url, std::string_view name) {
  if (name == "protocol") return url.scheme();
  if (name == "hostname") return url.host() ? url.host()->serialize() : "";
  if (name == "port") return url.port() ? std::to_string(*url.port()) : "";
  if (name == "pathname") return url.path();
  if (name == "search") return url.query().value_or("");
  if (name == "hash") return url.fragment().value_or("");
  return "";
}

// Why an entry is not run, or nothing when it is.
std::optional<std::string> skip_reason(const json& entry) {
  const json& pattern = entry.at("pattern");
  if (pattern.size() >= 2 && pattern[0].is_object() && pattern[1].is_string()) {
    return "an init with a separate base URL argument: the C++ interface takes a base URL only with a "
           "constructor string, so this misuse cannot be written";
  }
  if (pattern.size() == 3 && pattern[1].is_object()) {
    return "options before the base URL: an argument order the C++ interface cannot be called with";
  }
  return std::nullopt;
}

class PatternEntryTest : public testing::Test {
 public:
  explicit PatternEntryTest(json entry) : entry_(std::move(entry)) {}

  void TestBody() override {
    SCOPED_TRACE(entry_.dump());
    if (auto reason = skip_reason(entry_)) GTEST_SKIP() << *reason;

    const json& args = entry_.at("pattern");
    auto pattern = create(args);
    if (entry_.value("expected_obj", json()) == "error") {
      EXPECT_FALSE(pattern.has_value()) << "constructed; pathname " << pattern->pathname();
      return;
    }
    ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
    check_components(*pattern);
    check_match(*pattern);
  }

 private:
  static std::expected<UrlPattern, vq::url::PatternError> create(const json& args) {
    vq::url::UrlPatternOptions options;
    if (!args.empty() && args.back().is_object() && args.size() >= 2) {
      options.ignore_case = args.back().value("ignoreCase", false);
    }
    if (args.empty()) return UrlPattern::create(UrlPatternInit{}, options);
    if (args[0].is_object()) return UrlPattern::create(to_init(args[0]), options);
    const std::string input = args[0].get<std::string>();
    if (args.size() >= 2 && args[1].is_string()) return UrlPattern::create(input, args[1].get<std::string>(), options);
    return UrlPattern::create(input, std::nullopt, options);
  }

  // The harness fills in what expected_obj leaves out: "" for a component
  // listed as exactly empty, the pattern's own value, "*" after an earlier
  // given component, else the base URL's value.
  std::string expected_component(std::string_view name) const {
    const json& args = entry_.at("pattern");
    const json expected_obj = entry_.value("expected_obj", json::object());
    if (expected_obj.contains(name)) return expected_obj.at(name).get<std::string>();
    const json empty_components = entry_.value("exactly_empty_components", json::array());
    if (std::find(empty_components.begin(), empty_components.end(), name) != empty_components.end()) return "";

    std::optional<vq::url::Url> base;
    if (!args.empty() && args[0].is_object() && args[0].contains("baseURL")) {
      base = *vq::url::parse(args[0].at("baseURL").get<std::string>());
    } else if (args.size() > 1 && args[1].is_string()) {
      base = *vq::url::parse(args[1].get<std::string>());
    }
    const json given = !args.empty() && args[0].is_object() ? args[0] : json::object();
    if (given.contains(name) && !given.at(name).get<std::string>().empty()) return given.at(name).get<std::string>();

    static const std::map<std::string, std::vector<std::string>, std::less<>> earlier = {
        {"protocol", {}},
        {"hostname", {"protocol"}},
        {"port", {"protocol", "hostname"}},
        {"username", {}},
        {"password", {}},
        {"pathname", {"protocol", "hostname", "port"}},
        {"search", {"protocol", "hostname", "port", "pathname"}},
        {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
    };
    if (base) {
      for (const auto& before : earlier.find(name)->second) {
        if (given.contains(before)) return "*";
      }
      if (name != "username" && name != "password") return url_component(*base, name);
    }
    return "*";
  }

  void check_components(const UrlPattern& pattern) const {
    for (const char* name : component_names) {
      EXPECT_EQ(component_of(pattern, name), expected_component(name)) << "component " << name;
    }
  }

  void check_match(const UrlPattern& pattern) const {
    if (!entry_.contains("inputs") && !entry_.contains("expected_match")) return;
    const json inputs = entry_.value("inputs", json::array());
    const UrlPatternInput input = inputs.empty() ? UrlPatternInput{UrlPatternInit{}} : to_input(inputs[0]);
    const std::optional<std::string> base =
        inputs.size() > 1 ? std::optional<std::string>(inputs[1].get<std::string>()) : std::nullopt;
    const auto result = pattern.match(input, base);
    const json expected = entry_.value("expected_match", json());
    if (expected == "error") {
      EXPECT_FALSE(result.has_value()) << "match() should fail";
      return;
    }
    ASSERT_TRUE(result.has_value()) << result.error().message;
    if (expected.is_null()) {
      EXPECT_FALSE(result->has_value()) << "matched";
      return;
    }
    ASSERT_TRUE(result->has_value()) << "did not match";
    const auto& match = **result;
    // test() agrees with exec() for string inputs, through the parsed URL too.
    if (const auto* text = std::get_if<std::string>(&input)) {
      EXPECT_TRUE(pattern.test(*text, base));
    }

    const json expected_inputs = expected.contains("inputs") ? expected.at("inputs") : inputs;
    ASSERT_EQ(match.inputs.size(), std::max<std::size_t>(expected_inputs.size(), 1));
    for (std::size_t i = 0; i < expected_inputs.size(); ++i) {
      if (expected_inputs[i].is_string()) {
        EXPECT_EQ(std::get<std::string>(match.inputs[i]), expected_inputs[i].get<std::string>());
      } else {
        EXPECT_EQ(std::get<UrlPatternInit>(match.inputs[i]), to_init(expected_inputs[i]));
      }
    }

    const json empty_components = entry_.value("exactly_empty_components", json::array());
    for (const char* name : component_names) {
      json expected_component;
      if (expected.contains(name)) {
        expected_component = expected.at(name);
      } else {
        expected_component = {{"input", ""}, {"groups", json::object()}};
        if (std::find(empty_components.begin(), empty_components.end(), name) == empty_components.end()) {
          expected_component["groups"]["0"] = "";
        }
      }
      const auto& actual = component_of(match, name);
      EXPECT_EQ(actual.input, expected_component.at("input").get<std::string>()) << "input of " << name;
      json groups = json::object();
      for (const auto& [group, value] : actual.groups) groups[group] = value ? json(*value) : json();
      EXPECT_EQ(groups, expected_component.at("groups")) << "groups of " << name;
    }
  }

  json entry_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const std::string path = std::string(VQ_TESTDATA_DIR) + "/urlpatterntestdata.json";
  const json data = load(path);
  std::size_t index = 0;
  for (const json& entry : data) {
    if (!entry.is_object()) continue;  // a comment
    const std::string name = "entry_" + std::to_string(index++);
    testing::RegisterTest("UrlPatternData", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [entry]() -> testing::Test* { return new PatternEntryTest(entry); });
  }
  return RUN_ALL_TESTS();
}
