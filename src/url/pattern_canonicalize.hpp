#pragma once
// https://urlpattern.spec.whatwg.org/#canon-encoding-callbacks
// Each component's fixed text is put through the URL parser, so a pattern and
// the URLs it is matched against are written the same way.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "url/pattern_error.hpp"

namespace vq::url {

using Canonical = std::expected<std::string, PatternError>;

Canonical canonicalize_protocol(std::string_view value);
Canonical canonicalize_username(std::string_view value);
Canonical canonicalize_password(std::string_view value);
Canonical canonicalize_hostname(std::string_view value);
Canonical canonicalize_ipv6_hostname(std::string_view value);
// Given a protocol, that scheme's default port reads as "".
Canonical canonicalize_port(std::string_view value, std::optional<std::string_view> protocol = std::nullopt);
Canonical canonicalize_pathname(std::string_view value);
Canonical canonicalize_opaque_pathname(std::string_view value);
Canonical canonicalize_search(std::string_view value);
Canonical canonicalize_hash(std::string_view value);

}  // namespace vq::url
