#pragma once
// Window-state persistence as the application runs: what to restore when a
// window is created, the last known normal geometry of every tracked window
// (kept after the window has gone, so a save at exit still has it) and the
// save itself. No toolkit here.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/api/error.hpp"
#include "platform/api/window_state.hpp"
#include "platform/gtk/window_state_file.hpp"

namespace vq::platform::gtk {

// Size, position and maximised state are the properties this backend keeps;
// full screen, visibility and decorations are never restored.
inline constexpr StateFlags kept_window_properties = StateFlags::Size | StateFlags::Position | StateFlags::Maximized;

class WindowStateKeeper {
 public:
  // `config_dir` is where the file lives, or why there is no such directory.
  WindowStateKeeper(WindowStateOptions options, Result<std::filesystem::path> config_dir);

  bool tracks(std::string_view label) const;
  // The saved properties to apply when `label` is created (only those of the
  // registered flags), or nothing.
  std::optional<SavedWindowState> restore_for(std::string_view label) const;
  // The window's current normal geometry and maximised state. Any thread.
  void record(const std::string& label, const SavedWindowState& live);
  // Writes the recorded properties named by `flags` of every tracked window
  // into the file, keeping what it holds for other windows and properties.
  Result<void> save(StateFlags flags);

 private:
  static bool listed(const std::vector<std::string>& labels, std::string_view label);

  WindowStateOptions options_;
  Result<std::filesystem::path> file_;
  SavedWindowStates at_start_;
  mutable std::mutex mutex_;
  SavedWindowStates live_;
};

}  // namespace vq::platform::gtk
