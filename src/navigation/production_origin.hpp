#pragma once

#include <string_view>

#include "vq/build_settings.hpp"

namespace vq::navigation {

// The only origin a release build may open: scheme https, the game's host, no
// port and no path.
inline constexpr std::string_view production_origin = build::game_origin;

}  // namespace vq::navigation
