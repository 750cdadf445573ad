#pragma once
// WHATWG URL: the URL record, the basic URL parser and serialiser.
// https://url.spec.whatwg.org/

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "url/host.hpp"
#include "url/origin.hpp"

namespace vq::url {

// Parsing failure is a value. The standard reports no detail beyond "failure".
struct ParseError {
  std::string_view reason;  // a short static description, for tests and debugging
};

// https://url.spec.whatwg.org/#concept-basic-url-parser states, for state overrides.
enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// https://url.spec.whatwg.org/#concept-url
class Url {
 public:
  const std::string& scheme() const { return scheme_; }
  const std::string& username() const { return username_; }
  // Present only when non-empty: the parser keeps no empty password.
  std::optional<std::string_view> password() const;
  const std::optional<Host>& host() const { return host_; }
  std::optional<std::uint16_t> port() const { return port_; }
  // The URL path serializer's output: "/a/b" or the opaque path.
  std::string path() const;
  // The segments of a path that is a list (empty for an opaque path).
  const std::vector<std::string>& path_segments() const { return path_segments_; }
  bool has_opaque_path() const { return opaque_path_.has_value(); }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  bool is_special() const;
  bool includes_credentials() const { return !username_.empty() || !password_.empty(); }

  // https://url.spec.whatwg.org/#concept-url-serializer
  std::string href(bool exclude_fragment = false) const;
  // https://url.spec.whatwg.org/#concept-url-origin
  Origin origin() const;

  // Replaces the path as the basic URL parser would parse `path` in path start
  // state (so "/" gives the single empty segment). A URL with an opaque path
  // keeps it, as the pathname setter does.
  void set_path(std::string_view path);
  void remove_query() { query_.reset(); }
  void remove_fragment() { fragment_.reset(); }
  // Appends the pairs through the application/x-www-form-urlencoded serializer,
  // with "&" first only when the URL already has a non-empty query.
  void append_query_pairs(const std::vector<std::pair<std::string, std::string>>& pairs);
  // Parses `input` with this URL as the base.
  std::expected<Url, ParseError> join(std::string_view input) const;

  // https://url.spec.whatwg.org/#set-the-username / #set-the-password
  // (the record operations: whether the URL can have credentials is the caller's test)
  void set_username(std::string_view value);
  void set_password(std::string_view value);

  friend bool operator==(const Url&, const Url&) = default;

 private:
  friend class BasicUrlParser;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<Host> host_;
  std::optional<std::uint16_t> port_;
  std::vector<std::string> path_segments_;
  std::optional<std::string> opaque_path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// https://url.spec.whatwg.org/#concept-url-parser
std::expected<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

// https://url.spec.whatwg.org/#concept-basic-url-parser with a state override,
// applied to an existing record (for setters and URL Pattern canonicalisation).
// On failure `url` may have been partly changed, as in the standard.
// The record is prepared as the setters do: OpaquePath makes a list path an
// empty opaque path, Query and Fragment start from "" when absent, and
// PathStart or Path on a URL with an opaque path fail.
std::expected<void, ParseError> basic_url_parse(std::string_view input, Url& url, State state_override);

// https://url.spec.whatwg.org/#special-scheme and #default-port
bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace vq::url
