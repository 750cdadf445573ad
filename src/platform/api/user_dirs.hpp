#pragma once
// Per-user directories of the application, after the XDG base directory rules.

#include <filesystem>
#include <string_view>

#include "platform/api/error.hpp"

namespace vq::platform {

// $XDG_CONFIG_HOME/<identifier>, else ~/.config/<identifier>.
Result<std::filesystem::path> app_config_dir(std::string_view identifier);
// $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>.
Result<std::filesystem::path> app_data_dir(std::string_view identifier);

}  // namespace vq::platform
