#pragma once
// https://urlpattern.spec.whatwg.org/#constructor-string-parsing

#include <expected>
#include <string_view>

#include "url/pattern_error.hpp"
#include "url/url_pattern_init.hpp"

namespace vq::url {

// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
// Splits a pattern such as "https://*.example.com/:path*" into its components,
// tokenizing leniently; the components are not yet canonicalised.
std::expected<UrlPatternInit, PatternError> parse_constructor_string(std::string_view input);

}  // namespace vq::url
