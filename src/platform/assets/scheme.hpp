#pragma once
// Where the platform serves the client's embedded documents.

#include <string_view>

namespace vq::platform {

// Custom-scheme form: vornel://localhost/<path>
inline constexpr std::string_view embedded_asset_scheme = "vornel";
inline constexpr std::string_view embedded_asset_host = "localhost";
// HTTP form of the same origin's host: http://vornel.localhost/<path>
inline constexpr std::string_view embedded_asset_http_host = "vornel.localhost";

}  // namespace vq::platform
