/*
 * Validates permission identifiers character by character and splits a valid one at its colon into
 * an optional prefix and a name. parse is the only way to build a PermissionId, so prefix() and
 * name() may assume the text held at most one colon and was not empty.
 */
#include "platform/ipc/permission_id.hpp"

#include "url/ascii.hpp"

namespace vq::platform {

bool is_valid_permission_identifier(std::string_view identifier) {
  if (identifier.empty() || identifier.size() > max_permission_identifier_length) return false;
  // A leading ":" or "-" fails here, which also keeps identifier[i - 1] in range at any colon
  // below.
  if (!url::is_ascii_alphanumeric(identifier.front()) || identifier.back() == '-') return false;
  bool seen_colon = false;
  for (std::size_t i = 0; i < identifier.size(); ++i) {
    const char c = identifier[i];
    if (c == ':') {
      // One separator, with a name after it and no "-" on either side.
      if (seen_colon || i + 1 == identifier.size() || identifier[i - 1] == '-' || identifier[i + 1] == '-') {
        return false;
      }
      seen_colon = true;
    } else if (!url::is_ascii_alphanumeric(c) && c != '-') {
      return false;
    }
  }
  return true;
}

Result<PermissionId> PermissionId::parse(std::string_view identifier) {
  if (!is_valid_permission_identifier(identifier)) {
    return fail("invalid permission identifier \"" + std::string(identifier) + "\"");
  }
  return PermissionId(std::string(identifier));
}

std::string_view PermissionId::prefix() const {
  const auto colon = text_.find(':');
  // "core:allow-x" gives prefix "core" and name "allow-x"; "allow-x" gives an empty prefix and the
  // whole text as name.
  return colon == std::string::npos ? std::string_view{} : std::string_view(text_).substr(0, colon);
}

std::string_view PermissionId::name() const {
  const auto colon = text_.find(':');
  return colon == std::string::npos ? std::string_view(text_) : std::string_view(text_).substr(colon + 1);
}

}  // namespace vq::platform
