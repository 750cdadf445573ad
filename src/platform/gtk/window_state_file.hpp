#pragma once
// The window-state file: one JSON object keyed by window label, each value
// the saved properties of that window. No toolkit here, so it can be tested
// alone.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/api/error.hpp"

namespace vq::platform::gtk {

struct SavedWindowState {
  std::optional<int> width, height;
  std::optional<int> x, y;
  std::optional<bool> maximized;
  friend bool operator==(const SavedWindowState&, const SavedWindowState&) = default;
};

using SavedWindowStates = std::map<std::string, SavedWindowState>;

// What the file holds; nothing for a missing, unreadable or corrupt file, and
// nothing for an entry whose values have the wrong types.
SavedWindowStates read_window_state_file(const std::filesystem::path& file);

// Writes `states` to a temporary file next to `file` and renames it over
// `file`, so a reader sees the old content or the new, never a part. Creates
// the directory when it is missing.
Result<void> write_window_state_file(const std::filesystem::path& file, const SavedWindowStates& states);

}  // namespace vq::platform::gtk
