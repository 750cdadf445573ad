/*
 * Turns the fixed text of each URL pattern component into the form a parsed URL would hold. Each
 * value is run through the URL parser or a setter on a scratch URL, and the component is read
 * back. An empty value always returns empty, and a value the parser rejects becomes a PatternError
 * naming the component and the value.
 */
#include "url/pattern_canonicalize.hpp"

#include "url/ascii.hpp"
#include "url/url.hpp"

namespace vq::url {

namespace {

std::unexpected<PatternError> invalid(std::string_view component, std::string_view value) {
  return std::unexpected(PatternError{"invalid " + std::string(component) + " \"" + std::string(value) + "\""});
}

// https://urlpattern.spec.whatwg.org/#create-a-dummy-url
Url dummy_url() {
  // Parsed once into a static and returned by copy, so each caller's state-override parse works on
  // its own Url and leaves the shared one untouched.
  static const Url dummy = *parse("https://dummy.invalid/");
  return dummy;
}

}  // namespace

// https://urlpattern.spec.whatwg.org/#canonicalize-a-protocol
Canonical canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string{};
  // The value is parsed as the scheme of a full URL, so "HTTPS" yields "https" and a value no
  // scheme can hold fails.
  const auto parsed = parse(std::string(value) + "://dummy.invalid/");
  if (!parsed) return invalid("protocol", value);
  return parsed->scheme();
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-username
Canonical canonicalize_username(std::string_view value) {
  if (value.empty()) return std::string{};
  Url url;
  // Username and password go through the setters of a default Url, so they are percent-encoded the
  // way the parser would encode them.
  url.set_username(value);
  return url.username();
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-password
Canonical canonicalize_password(std::string_view value) {
  if (value.empty()) return std::string{};
  Url url;
  url.set_password(value);
  return std::string(url.password().value_or(""));
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hostname
Canonical canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string{};
  Url url = dummy_url();
  if (!basic_url_parse(value, url, State::Hostname)) return invalid("hostname", value);
  return url.host() ? url.host()->serialize() : std::string{};
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-ipv6-hostname
Canonical canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  for (const char c : value) {
    // No parsing happens here: only hex digits, brackets and colons pass, and letters are
    // lower-cased, so "[::ABC]" becomes "[::abc]".
    if (!is_ascii_hex_digit(c) && c != '[' && c != ']' && c != ':') return invalid("IPv6 hostname", value);
    result.push_back(ascii_lower(c));
  }
  return result;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-port
// The port state only looks at the scheme for its default port, so any scheme
// without one stands for "no protocol given".
Canonical canonicalize_port(std::string_view value, std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string{};
  // With protocol "https", port "443" canonicalizes to "" while "8080" stays; with "foo", which
  // has no default port, the port is parsed under "dummy" instead.
  const std::string scheme = protocol && default_port(*protocol) ? std::string(*protocol) : "dummy";
  auto url = parse(scheme + "://dummy.invalid/");
  if (!url || !basic_url_parse(value, *url, State::Port)) return invalid("port", value);
  return url->port() ? std::to_string(*url->port()) : std::string{};
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-pathname
Canonical canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string{};
  // A relative value is made absolute for the parser and cut back afterwards,
  // so a leading "." or ".." segment is not resolved away.
  const bool leading_slash = value.front() == '/';
  // For "a b" the parser sees "/-a b", the path comes back as "/-a%20b", and cutting the first two
  // characters gives "a%20b".
  const std::string modified = leading_slash ? std::string(value) : "/-" + std::string(value);
  Url url = dummy_url();
  url.set_path(modified);
  std::string result = url.path();
  if (!leading_slash) result.erase(0, 2);
  return result;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-opaque-pathname
Canonical canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string{};
  Url url = dummy_url();
  if (!basic_url_parse(value, url, State::OpaquePath)) return invalid("pathname", value);
  return url.path();
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-search
Canonical canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string{};
  Url url = dummy_url();
  // Search and hash run the query and fragment states on the dummy URL, so their encoding matches
  // that of a parsed URL.
  if (!basic_url_parse(value, url, State::Query)) return invalid("search", value);
  return url.query().value_or("");
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hash
Canonical canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string{};
  Url url = dummy_url();
  if (!basic_url_parse(value, url, State::Fragment)) return invalid("hash", value);
  return url.fragment().value_or("");
}

}  // namespace vq::url
