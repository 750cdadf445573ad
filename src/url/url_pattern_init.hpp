/*
 * Holds the optional members of a URL pattern init, base URL included; an absent member stays
 * nullopt, apart from an empty string, and equality compares every member.
 */
#pragma once
// https://urlpattern.spec.whatwg.org/#dictdef-urlpatterninit

#include <optional>
#include <string>

namespace vq::url {

struct UrlPatternInit {
  std::optional<std::string> protocol{};
  std::optional<std::string> username{};
  std::optional<std::string> password{};
  std::optional<std::string> hostname{};
  std::optional<std::string> port{};
  std::optional<std::string> pathname{};
  std::optional<std::string> search{};
  std::optional<std::string> hash{};
  std::optional<std::string> base_url{};
  friend bool operator==(const UrlPatternInit&, const UrlPatternInit&) = default;
};

}  // namespace vq::url
