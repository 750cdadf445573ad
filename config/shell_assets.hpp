#pragma once
// The recovery screen: its address and its documents, compiled in from shell/
// by the build (tools/embed_shell.cpp writes the definitions into vq_config).

#include <string_view>

#include "platform/assets/embedded_assets.hpp"

namespace vq::config {

// The screen's page on the platform's embedded-asset origin.
inline constexpr std::string_view recovery_screen_url = "vornel://localhost/index.html";

// The provider over the compiled-in tables. The tables are constant data of
// the program, so the value may be copied and read from any thread.
[[nodiscard]] platform::EmbeddedAssets shell_assets();

// 'sha256-<Base64 of the SHA-256 of "/recovery.js" as embedded>', the one
// global script hash.
extern const std::string_view recovery_script_hash;

}  // namespace vq::config
