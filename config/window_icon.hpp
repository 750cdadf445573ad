#pragma once
// The application windows' default icon, decoded at build time from
// config/icons/32x32.png (tools/embed_icon.cpp writes the definition into
// vq_config).

#include <cstdint>
#include <span>

namespace vq::config {

inline constexpr int default_window_icon_size = 32;

// 32 by 32 pixels, rows top to bottom, four bytes a pixel: red, green, blue
// and straight (not premultiplied) alpha.
[[nodiscard]] std::span<const std::uint8_t, 4096> default_window_icon_rgba();

}  // namespace vq::config
