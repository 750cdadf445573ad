#pragma once
// What the embedded-asset scheme answers for a request path. Toolkit-free:
// the scheme handler of a backend turns it into the toolkit's response.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/embedded_assets.hpp"

namespace vq::platform {

// Served in place of a path outside the table.
inline constexpr std::string_view fallback_document_path = "/index.html";

struct AssetResponse {
  std::string path;  // the document served: the requested one or the fallback
  std::string content_type;
  std::vector<std::uint8_t> body;
  // "Content-Security-Policy" value; only HTML documents carry one.
  std::optional<std::string> content_security_policy;
};

// The content type for a path, from its extension.
[[nodiscard]] std::string_view content_type_for(std::string_view path);

// `policy` with each script hash appended to its script-src directive and
// each style hash to style-src. A missing directive is added with the hashes
// alone. Every other directive is kept as written.
[[nodiscard]] std::string policy_with_hashes(std::string_view policy,
                                             std::span<const CspHash> hashes);

// The answer for a request path: the document at exactly that path, else
// the fallback document. Nothing when even that cannot be decoded, which the
// handler answers as a failed request. `built_in_policy` is the policy of the
// built-in pages, extended per HTML document with the provider's hashes.
[[nodiscard]] std::optional<AssetResponse> serve_embedded_asset(const EmbeddedAssets& assets,
                                                                std::string_view request_path,
                                                                std::string_view built_in_policy);

}  // namespace vq::platform
