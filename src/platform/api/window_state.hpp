#pragma once
// Window-state persistence: which properties of which windows are saved and
// restored.

#include <string>
#include <vector>

namespace vq::platform {

enum class StateFlags : unsigned {
  None = 0,
  Size = 1u << 0,
  Position = 1u << 1,
  Maximized = 1u << 2,
  Visible = 1u << 3,
  Decorations = 1u << 4,
  Fullscreen = 1u << 5,
};

constexpr StateFlags operator|(StateFlags a, StateFlags b) {
  return static_cast<StateFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool has_flag(StateFlags set, StateFlags flag) {
  return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) != 0;
}

struct WindowStateOptions {
  std::string filename;                      // in the application's configuration directory
  StateFlags flags = StateFlags::None;       // saved and restored
  std::vector<std::string> denylist;         // labels not tracked at all
  std::vector<std::string> skip_initial_state;  // labels not restored at creation
};

}  // namespace vq::platform
