#pragma once
// The recovery screen's documents, compiled in from shell/ by the build
// (tools/embed_shell.cpp writes the definitions; link vq_shell_assets).

#include <string_view>

#include "platform/assets/embedded_assets.hpp"

namespace vq::platform {

// The provider over the compiled-in tables. The tables are constant data of
// the program, so the value may be copied and read from any thread.
[[nodiscard]] EmbeddedAssets shell_assets();

// 'sha256-<Base64 of the SHA-256 of "/recovery.js" as embedded>', the one
// global script hash.
extern const std::string_view recovery_script_hash;

}  // namespace vq::platform
