/*
 * Keeps the file path, the states read once at construction, and a mutex-guarded map of the live
 * geometry recorded per label. restore_for answers only from the start-time snapshot, filtered by
 * the denylist, the skip list and the option flags. record overwrites a label's live entry, and
 * save re-reads the file and merges the live values over it before writing. When the configuration
 * directory is an error, nothing is read and every save returns that error.
 */
#include "platform/gtk/window_state_keeper.hpp"

#include <algorithm>

namespace vq::platform::gtk {

WindowStateKeeper::WindowStateKeeper(WindowStateOptions options, Result<std::filesystem::path> config_dir)
    : options_(std::move(options)), file_(std::move(config_dir)) {
  // With no directory, at_start_ stays empty, so restore_for finds nothing for any label.
  if (!file_) return;
  *file_ /= options_.filename;
  at_start_ = read_window_state_file(*file_);
}

bool WindowStateKeeper::listed(const std::vector<std::string>& labels, std::string_view label) {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// A label on the skip list is still tracked and saved; only its restore is skipped.
bool WindowStateKeeper::tracks(std::string_view label) const { return !listed(options_.denylist, label); }

std::optional<SavedWindowState> WindowStateKeeper::restore_for(std::string_view label) const {
  if (!tracks(label) || listed(options_.skip_initial_state, label)) return std::nullopt;
  auto it = at_start_.find(std::string(label));
  if (it == at_start_.end()) return std::nullopt;
  SavedWindowState restore;
  // Size is restored only as a positive pair; width 800 with a height that is missing or 0
  // restores no size.
  if (has_flag(options_.flags, StateFlags::Size) && it->second.width && it->second.height &&
      *it->second.width > 0 && *it->second.height > 0) {
    restore.width = it->second.width;
    restore.height = it->second.height;
  }
  if (has_flag(options_.flags, StateFlags::Position) && it->second.x && it->second.y) {
    restore.x = it->second.x;
    restore.y = it->second.y;
  }
  if (has_flag(options_.flags, StateFlags::Maximized)) restore.maximized = it->second.maximized;
  return restore;
}

void WindowStateKeeper::record(const std::string& label, const SavedWindowState& live) {
  if (!tracks(label)) return;
  std::lock_guard lock(mutex_);
  live_[label] = live;
}

Result<void> WindowStateKeeper::save(StateFlags flags) {
  if (!file_) return std::unexpected(file_.error());
  std::lock_guard lock(mutex_);
  // Re-reading keeps the entries of windows never recorded and the fields not named by `flags`; a
  // save with only Size leaves the stored x and y as they were. An absent live value does clear
  // the stored one for a flag that is named.
  SavedWindowStates states = read_window_state_file(*file_);
  for (const auto& [label, live] : live_) {
    SavedWindowState& saved = states[label];
    if (has_flag(flags, StateFlags::Size)) {
      saved.width = live.width;
      saved.height = live.height;
    }
    if (has_flag(flags, StateFlags::Position)) {
      saved.x = live.x;
      saved.y = live.y;
    }
    if (has_flag(flags, StateFlags::Maximized)) saved.maximized = live.maximized;
  }
  return write_window_state_file(*file_, states);
}

}  // namespace vq::platform::gtk
