/*
 * Resolves an application's config and data directories. An absolute XDG variable wins; otherwise
 * a fixed path below home is used, and the identifier is appended. Home comes from an absolute
 * $HOME, else the password entry of the real user, and failing both the error propagates.
 */
#include "platform/api/user_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace vq::platform {
namespace {

// XDG asks that relative values be ignored.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // Unset, empty or relative values count as absent: XDG_CONFIG_HOME=cfg falls back to
  // $HOME/.config.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

Result<std::filesystem::path> home_dir() {
  if (auto home = absolute_env("HOME")) return *home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no fixed limit; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A lookup error, no entry or a relative pw_dir all end in the failure below.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return std::filesystem::path(found->pw_dir);
  }
  return fail("could not determine the home directory");
}

Result<std::filesystem::path> base_dir(const char* variable, const char* fallback_below_home) {
  if (auto dir = absolute_env(variable)) return *dir;
  auto home = home_dir();
  if (!home) return std::unexpected(home.error());
  return *home / fallback_below_home;
}

Result<std::filesystem::path> app_dir(const char* variable, const char* fallback, std::string_view identifier) {
  auto base = base_dir(variable, fallback);
  if (!base) return base;
  // The identifier is appended as given, so "app" yields $HOME/.config/app.
  return *base / std::string(identifier);
}

}  // namespace

Result<std::filesystem::path> app_config_dir(std::string_view identifier) {
  return app_dir("XDG_CONFIG_HOME", ".config", identifier);
}

Result<std::filesystem::path> app_data_dir(std::string_view identifier) {
  return app_dir("XDG_DATA_HOME", ".local/share", identifier);
}

}  // namespace vq::platform
