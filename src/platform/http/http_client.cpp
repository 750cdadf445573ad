/*
 * Finds a header by name without regard to ASCII case. The view it returns points into the vector,
 * and holds only while that vector is unchanged.
 */
#include "platform/http/http_client.hpp"

#include "url/ascii.hpp"

namespace vq::platform {

std::optional<std::string_view> first_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  for (const HttpHeader& header : headers) {
    if (url::ascii_iequal(header.name, name)) return std::string_view(header.value);
  }
  return std::nullopt;
}

}  // namespace vq::platform
