#pragma once
// WHATWG URL Pattern: compiling a pattern and matching URLs against it.
// https://urlpattern.spec.whatwg.org/

#include <array>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "url/pattern_component.hpp"
#include "url/pattern_constructor_string.hpp"
#include "url/pattern_error.hpp"
#include "url/url_pattern_init.hpp"

namespace vq::url {

class Url;

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatternoptions
struct UrlPatternOptions {
  bool ignore_case = false;
};

// https://urlpattern.spec.whatwg.org/#typedefdef-urlpatterninput
using UrlPatternInput = std::variant<std::string, UrlPatternInit>;

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatterncomponentresult
struct UrlPatternComponentResult {
  std::string input;
  // A group that took no part in the match has no value.
  std::map<std::string, std::optional<std::string>> groups;
};

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatternresult
struct UrlPatternResult {
  std::vector<UrlPatternInput> inputs;
  UrlPatternComponentResult protocol;
  UrlPatternComponentResult username;
  UrlPatternComponentResult password;
  UrlPatternComponentResult hostname;
  UrlPatternComponentResult port;
  UrlPatternComponentResult pathname;
  UrlPatternComponentResult search;
  UrlPatternComponentResult hash;
};

// https://urlpattern.spec.whatwg.org/#urlpattern
// Immutable once created; copies share the compiled expressions, and matching
// from several threads at once is safe.
class UrlPattern {
 public:
  // https://urlpattern.spec.whatwg.org/#urlpattern-create
  // A constructor string such as "https://example.com/*"; without a base URL
  // it must name a protocol.
  static std::expected<UrlPattern, PatternError> create(std::string_view input,
                                                        std::optional<std::string_view> base_url = std::nullopt,
                                                        UrlPatternOptions options = {});
  static std::expected<UrlPattern, PatternError> create(const UrlPatternInit& input, UrlPatternOptions options = {});

  // The component pattern strings, as the standard's getters give them.
  const std::string& protocol() const { return component(Protocol).pattern_string; }
  const std::string& username() const { return component(Username).pattern_string; }
  const std::string& password() const { return component(Password).pattern_string; }
  const std::string& hostname() const { return component(Hostname).pattern_string; }
  const std::string& port() const { return component(Port).pattern_string; }
  const std::string& pathname() const { return component(Pathname).pattern_string; }
  const std::string& search() const { return component(Search).pattern_string; }
  const std::string& hash() const { return component(Hash).pattern_string; }
  bool has_regexp_groups() const;

  // https://urlpattern.spec.whatwg.org/#url-pattern-match
  // Nullopt when the input does not match, also when it is no valid URL. An
  // init given together with a base URL is an error, as in the standard.
  std::expected<std::optional<UrlPatternResult>, PatternError> match(
      const UrlPatternInput& input, std::optional<std::string_view> base_url = std::nullopt) const;
  std::optional<UrlPatternResult> exec(const Url& url) const;
  bool test(const Url& url) const;
  bool test(std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;

  // Patterns are equal when their component pattern strings and options are.
  friend bool operator==(const UrlPattern& a, const UrlPattern& b);

 private:
  enum ComponentIndex { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash, ComponentCount };
  using ComponentValues = std::array<std::string, ComponentCount>;

  UrlPattern(std::vector<PatternComponent> components, UrlPatternOptions options)
      : components_(std::move(components)), options_(options) {}

  const PatternComponent& component(ComponentIndex index) const { return components_[index]; }
  std::optional<UrlPatternResult> match_values(const ComponentValues& values,
                                               std::vector<UrlPatternInput> inputs) const;
  bool test_values(const ComponentValues& values) const;
  static ComponentValues values_of(const Url& url);

  std::vector<PatternComponent> components_;  // by ComponentIndex
  UrlPatternOptions options_;
};

}  // namespace vq::url
