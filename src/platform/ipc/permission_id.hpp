#pragma once
// Permission identifiers such as "allow-open-discord" or "prefix:allow-x".

#include <string>
#include <string_view>

#include "platform/api/error.hpp"

namespace vq::platform {

inline constexpr std::size_t max_permission_identifier_length = 116;

// At most 116 characters of ASCII letters, digits and "-", with one ":" only
// to separate a prefix from the name; it begins with a letter or a digit, and
// no "-" stands next to the ":" or at the end.
bool is_valid_permission_identifier(std::string_view identifier);

class PermissionId {
 public:
  static Result<PermissionId> parse(std::string_view identifier);

  const std::string& text() const { return text_; }
  // Empty when the identifier has no prefix: it then names a permission of
  // the application's own manifest.
  std::string_view prefix() const;
  std::string_view name() const;

  friend bool operator==(const PermissionId&, const PermissionId&) = default;

 private:
  explicit PermissionId(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace vq::platform
