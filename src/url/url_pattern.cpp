/*
 * Builds URL patterns and matches URLs against them. `create` turns a constructor string or an
 * init into eight component pattern strings, from protocol to hash. `process_init` fills parts
 * from a base URL, with any component never given becoming "*". Each string is then compiled with
 * its own canonicalizing callback and options. Matching converts the input, whether a `Url`, a
 * string with an optional base, or an init, into eight component strings in the same order. It
 * then runs each component's regular expression in turn. `component_fields` fixes that order, and
 * `components_`, `ComponentValues` and the result arrays all index by it.
 */
#include "url/url_pattern.hpp"

#include <algorithm>

#include "url/pattern_canonicalize.hpp"
#include "url/url.hpp"

namespace vq::url {

namespace {

// Pattern mode keeps component text as pattern syntax; Url mode canonicalizes it as URL data.
enum class InitType { Pattern, Url };

using Field = std::optional<std::string> UrlPatternInit::*;
// The components of an init, in the order of UrlPattern's ComponentIndex.
constexpr std::array<Field, 8> component_fields = {
    &UrlPatternInit::protocol, &UrlPatternInit::username, &UrlPatternInit::password, &UrlPatternInit::hostname,
    &UrlPatternInit::port,     &UrlPatternInit::pathname, &UrlPatternInit::search,   &UrlPatternInit::hash};

// True when every named field is absent; with no fields named it is true.
template <class... Fields>
bool has_none(const UrlPatternInit& init, Fields... fields) {
  return (!(init.*fields) && ...);
}

// https://urlpattern.spec.whatwg.org/#process-a-base-url-string
std::string process_base_url_string(std::string_view input, InitType type) {
  // In Pattern mode text taken from the base goes through `escape_pattern_string`. In Url mode it
  // is copied unchanged.
  return type == InitType::Pattern ? escape_pattern_string(input) : std::string(input);
}

// https://urlpattern.spec.whatwg.org/#is-an-absolute-pathname
bool is_absolute_pathname(std::string_view input, InitType type) {
  // "/a" is absolute in both modes. Only patterns also accept "\\/a" and "{/a". "a" and the empty
  // string are relative.
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::Url) return false;
  return input.size() >= 2 && (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

Canonical process_protocol_for_init(std::string_view value, InitType type) {
  // One trailing ':' is removed, so "https:" and "https" give the same protocol.
  if (value.ends_with(':')) value.remove_suffix(1);
  if (type == InitType::Pattern) return std::string(value);
  return canonicalize_protocol(value);
}

Canonical process_pathname_for_init(std::string_view value, std::string_view protocol, InitType type) {
  if (type == InitType::Pattern) return std::string(value);
  // An empty protocol is treated like a special one and gets the hierarchical pathname rules.
  if (protocol.empty() || is_special_scheme(protocol)) return canonicalize_pathname(value);
  return canonicalize_opaque_pathname(value);
}

// https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit
// `result` comes in with the starting values: none for a pattern, "" for a URL.
std::expected<UrlPatternInit, PatternError> process_init(const UrlPatternInit& init, InitType type,
                                                         UrlPatternInit result) {
  using I = UrlPatternInit;
  std::optional<Url> base_url;
  if (init.base_url) {
    auto parsed = parse(*init.base_url);
    if (!parsed) return std::unexpected(PatternError{"invalid base URL \"" + *init.base_url + "\""});
    base_url = std::move(*parsed);
    const Url& base = *base_url;
    // A component is taken from the base unless the init gives it or a component before it.
    if (!init.protocol) result.protocol = process_base_url_string(base.scheme(), type);
    if (type != InitType::Pattern && has_none(init, &I::protocol, &I::hostname, &I::port, &I::username)) {
      result.username = process_base_url_string(base.username(), type);
    }
    if (type != InitType::Pattern && has_none(init, &I::protocol, &I::hostname, &I::port, &I::username, &I::password)) {
      result.password = process_base_url_string(base.password().value_or(""), type);
    }
    if (has_none(init, &I::protocol, &I::hostname)) {
      result.hostname = process_base_url_string(base.host() ? base.host()->serialize() : "", type);
    }
    if (has_none(init, &I::protocol, &I::hostname, &I::port)) {
      // Port digits are copied without escaping in both modes.
      result.port = base.port() ? std::to_string(*base.port()) : "";
    }
    if (has_none(init, &I::protocol, &I::hostname, &I::port, &I::pathname)) {
      result.pathname = process_base_url_string(base.path(), type);
    }
    if (has_none(init, &I::protocol, &I::hostname, &I::port, &I::pathname, &I::search)) {
      result.search = process_base_url_string(base.query().value_or(""), type);
    }
    if (has_none(init, &I::protocol, &I::hostname, &I::port, &I::pathname, &I::search, &I::hash)) {
      result.hash = process_base_url_string(base.fragment().value_or(""), type);
    }
  }

  // Turns a failed canonicalization into this function's error. A successful one overwrites
  // whatever the base supplied.
  const auto assign = [](std::optional<std::string>& field, Canonical value) -> std::expected<void, PatternError> {
    if (!value) return std::unexpected(value.error());
    field = std::move(*value);
    return {};
  };
  const bool as_pattern = type == InitType::Pattern;
  if (init.protocol) {
    if (auto done = assign(result.protocol, process_protocol_for_init(*init.protocol, type)); !done) {
      return std::unexpected(done.error());
    }
  }
  if (init.username) {
    if (auto done = assign(result.username, as_pattern ? *init.username : canonicalize_username(*init.username));
        !done) {
      return std::unexpected(done.error());
    }
  }
  if (init.password) {
    if (auto done = assign(result.password, as_pattern ? *init.password : canonicalize_password(*init.password));
        !done) {
      return std::unexpected(done.error());
    }
  }
  if (init.hostname) {
    if (auto done = assign(result.hostname, as_pattern ? *init.hostname : canonicalize_hostname(*init.hostname));
        !done) {
      return std::unexpected(done.error());
    }
  }
  if (init.port) {
    // Uses the protocol already settled, from the init or the base.
    const std::string protocol = result.protocol.value_or("");
    if (auto done = assign(result.port, as_pattern ? *init.port : canonicalize_port(*init.port, protocol)); !done) {
      return std::unexpected(done.error());
    }
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // A relative pathname continues the base URL's directory.
    if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      const std::string base_path = process_base_url_string(base_url->path(), type);
      const auto slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    if (auto done = assign(result.pathname, process_pathname_for_init(pathname, result.protocol.value_or(""), type));
        !done) {
      return std::unexpected(done.error());
    }
  }
  if (init.search) {
    std::string_view search = *init.search;
    if (search.starts_with('?')) search.remove_prefix(1);
    if (auto done = assign(result.search, as_pattern ? std::string(search) : canonicalize_search(search)); !done) {
      return std::unexpected(done.error());
    }
  }
  if (init.hash) {
    std::string_view hash = *init.hash;
    if (hash.starts_with('#')) hash.remove_prefix(1);
    if (auto done = assign(result.hash, as_pattern ? std::string(hash) : canonicalize_hash(hash)); !done) {
      return std::unexpected(done.error());
    }
  }
  return result;
}

// https://urlpattern.spec.whatwg.org/#hostname-pattern-is-an-ipv6-address
bool hostname_pattern_is_ipv6_address(std::string_view input) {
  if (input.size() < 2) return false;
  // Matches "[::1]", "{[" and "\\[" openings; shorter input is never IPv6.
  return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

PatternOptions with_ignore_case(PatternOptions options, bool ignore_case) {
  options.ignore_case = ignore_case;
  return options;
}

}  // namespace

std::expected<UrlPattern, PatternError> UrlPattern::create(std::string_view input,
                                                           std::optional<std::string_view> base_url,
                                                           UrlPatternOptions options) {
  // A constructor string without a protocol can only be completed from a base URL, so `base_url`
  // is required then.
  auto init = parse_constructor_string(input);
  if (!init) return std::unexpected(init.error());
  if (!base_url && !init->protocol) {
    return std::unexpected(PatternError{"a relative pattern needs a base URL"});
  }
  if (base_url) init->base_url = std::string(*base_url);
  return create(*init, options);
}

std::expected<UrlPattern, PatternError> UrlPattern::create(const UrlPatternInit& input, UrlPatternOptions options) {
  // Starts from an all-absent init, so only the init and its base set components. Anything still
  // absent becomes "*".
  auto processed = process_init(input, InitType::Pattern, UrlPatternInit{});
  if (!processed) return std::unexpected(processed.error());
  UrlPatternInit& init = *processed;
  for (const Field field : component_fields) {
    if (!(init.*field)) init.*field = "*";
  }
  // A special scheme's default port in the pattern is emptied, so "https" with "443" compiles the
  // port as "". "file" has no default port and is skipped.
  if (is_special_scheme(*init.protocol) && default_port(*init.protocol) &&
      *init.port == std::to_string(*default_port(*init.protocol))) {
    init.port = "";
  }

  std::vector<PatternComponent> components;
  components.reserve(ComponentCount);
  // Pushes in call order, so each component lands at its `ComponentIndex`. A failed compile leaves
  // `components` short and the chain below stops.
  const auto add = [&](const std::string& value, const EncodingCallback& callback,
                       const PatternOptions& pattern_options) -> std::expected<void, PatternError> {
    auto compiled = compile_component(value, callback, pattern_options);
    if (!compiled) return std::unexpected(compiled.error());
    components.push_back(std::move(*compiled));
    return {};
  };
  const PatternOptions defaults = default_pattern_options();
  // `ignore_case` reaches only pathname, search and hash. Protocol, username, password and port
  // use the defaults, and the hostname uses its own options.
  const PatternOptions compile_options = with_ignore_case(defaults, options.ignore_case);
  const EncodingCallback port_callback = [](std::string_view value) { return canonicalize_port(value); };
  const bool ipv6 = hostname_pattern_is_ipv6_address(*init.hostname);

  // Reads the compiled protocol, so it must run after the protocol has been added. The pathname's
  // encoding depends on whether that protocol can match a special scheme.
  const auto pathname_callback = [&]() -> std::pair<EncodingCallback, PatternOptions> {
    if (protocol_component_matches_special_scheme(components[Protocol])) {
      return {canonicalize_pathname, with_ignore_case(pathname_pattern_options(), options.ignore_case)};
    }
    return {canonicalize_opaque_pathname, compile_options};
  };
  // Each step runs only if every earlier one succeeded, and the first error is returned.
  std::expected<void, PatternError> done = add(*init.protocol, canonicalize_protocol, defaults);
  if (done) done = add(*init.username, canonicalize_username, defaults);
  if (done) done = add(*init.password, canonicalize_password, defaults);
  if (done) {
    done = add(*init.hostname, ipv6 ? canonicalize_ipv6_hostname : canonicalize_hostname, hostname_pattern_options());
  }
  if (done) done = add(*init.port, port_callback, defaults);
  if (done) {
    const auto [callback, pathname_options] = pathname_callback();
    done = add(*init.pathname, callback, pathname_options);
  }
  if (done) done = add(*init.search, canonicalize_search, compile_options);
  if (done) done = add(*init.hash, canonicalize_hash, compile_options);
  if (!done) return std::unexpected(done.error());
  return UrlPattern(std::move(components), options);
}

bool UrlPattern::has_regexp_groups() const {
  return std::any_of(components_.begin(), components_.end(),
                     [](const PatternComponent& component) { return component.has_regexp_groups; });
}

UrlPattern::ComponentValues UrlPattern::values_of(const Url& url) {
  // Absent parts become "", and the host and port are serialized, so every component has a string
  // to test.
  return ComponentValues{url.scheme(),
                         url.username(),
                         std::string(url.password().value_or("")),
                         url.host() ? url.host()->serialize() : std::string{},
                         url.port() ? std::to_string(*url.port()) : std::string{},
                         url.path(),
                         url.query().value_or(""),
                         url.fragment().value_or("")};
}

std::expected<std::optional<UrlPatternResult>, PatternError> UrlPattern::match(
    const UrlPatternInput& input, std::optional<std::string_view> base_url) const {
  std::vector<UrlPatternInput> inputs{input};
  if (const auto* init = std::get_if<UrlPatternInit>(&input)) {
    // An init carries its own base, so a separate base URL is rejected as an error, not as a
    // non-match.
    if (base_url) return std::unexpected(PatternError{"a base URL cannot be given with an init"});
    UrlPatternInit empty;
    for (const Field field : component_fields) empty.*field = "";
    // An init that does not make a URL matches nothing.
    const auto applied = process_init(*init, InitType::Url, std::move(empty));
    if (!applied) return std::nullopt;
    ComponentValues values;
    for (std::size_t i = 0; i < ComponentCount; ++i) values[i] = *((*applied).*component_fields[i]);
    return match_values(values, std::move(inputs));
  }
  const std::string& text = std::get<std::string>(input);
  std::optional<Url> base;
  if (base_url) {
    auto parsed = parse(*base_url);
    // A base or input that does not parse means no match. A given base is recorded as the second
    // entry in `inputs`.
    if (!parsed) return std::nullopt;
    base = std::move(*parsed);
    inputs.emplace_back(std::string(*base_url));
  }
  const auto url = parse(text, base ? &*base : nullptr);
  if (!url) return std::nullopt;
  return match_values(values_of(*url), std::move(inputs));
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const {
  // The recorded input is the URL's full serialization, fragment included.
  return match_values(values_of(url), {UrlPatternInput{url.href()}});
}

bool UrlPattern::test(const Url& url) const { return test_values(values_of(url)); }

bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base_url) const {
  std::optional<Url> base;
  if (base_url) {
    auto parsed = parse(*base_url);
    if (!parsed) return false;
    base = std::move(*parsed);
  }
  const auto url = parse(input, base ? &*base : nullptr);
  return url && test(*url);
}

bool UrlPattern::test_values(const ComponentValues& values) const {
  // Stops at the first component that does not match.
  for (std::size_t i = 0; i < ComponentCount; ++i) {
    if (!components_[i].regular_expression.test(values[i])) return false;
  }
  return true;
}

std::optional<UrlPatternResult> UrlPattern::match_values(const ComponentValues& values,
                                                         std::vector<UrlPatternInput> inputs) const {
  UrlPatternResult result;
  result.inputs = std::move(inputs);
  const std::array<UrlPatternComponentResult*, ComponentCount> outputs = {
      &result.protocol, &result.username, &result.password, &result.hostname,
      &result.port,     &result.pathname, &result.search,   &result.hash};
  for (std::size_t i = 0; i < ComponentCount; ++i) {
    const PatternComponent& component = components_[i];
    auto groups = component.exec(values[i]);
    // Any component failing means no result at all.
    if (!groups) return std::nullopt;
    // https://urlpattern.spec.whatwg.org/#create-a-component-match-result
    UrlPatternComponentResult& output = *outputs[i];
    output.input = values[i];
    // Groups are paired with names by position. Any group without a name, or name without a group,
    // is skipped.
    for (std::size_t g = 0; g < groups->size() && g < component.group_names.size(); ++g) {
      output.groups[component.group_names[g]] = std::move((*groups)[g]);
    }
  }
  return result;
}

// Equality compares the option and each component's pattern string, not the compiled expressions.
bool operator==(const UrlPattern& a, const UrlPattern& b) {
  if (a.options_.ignore_case != b.options_.ignore_case) return false;
  for (std::size_t i = 0; i < UrlPattern::ComponentCount; ++i) {
    if (a.components_[i].pattern_string != b.components_[i].pattern_string) return false;
  }
  return true;
}

}  // namespace vq::url
