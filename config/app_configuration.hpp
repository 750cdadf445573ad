#pragma once
// The client's compiled-in configuration.

#include <string_view>

#include "platform/api/app_configuration.hpp"
#include "platform/assets/embedded_assets.hpp"
#include "vq/build_settings.hpp"

namespace vq::config {

// The name in the window title, the application menu, the About box and the
// desktop entry. It, the version and the window's label are in the generated
// vq/build_settings.hpp.
inline constexpr std::string_view product_name = build::product_name;

// The policy of the client's built-in pages; the platform appends the hashes
// of the scripts it serves.
inline constexpr std::string_view built_in_page_policy =
    "default-src 'none'; img-src 'self'; style-src 'self'; script-src 'self'; "
    "connect-src ipc: http://ipc.localhost; base-uri 'none'; form-action 'none'; frame-src 'none'";

// Works on constants only, so every build gives the same value. A failure of
// any step ends the process.
platform::AppConfiguration build_app_configuration(platform::EmbeddedAssets assets);

}  // namespace vq::config
