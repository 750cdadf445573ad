#pragma once
// The configuration the platform reads when it builds and runs the
// application. The client fills it with compiled-in values; nothing changes it
// afterwards.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/api/error.hpp"
#include "platform/assets/embedded_assets.hpp"
#include "platform/ipc/access.hpp"
#include "url/url.hpp"

namespace vq::platform {

// Semantic Versioning 2.0.0.
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;     // identifiers after "-", empty when none
  std::string build_metadata;  // identifiers after "+", empty when none

  static Result<SemVer> parse(std::string_view text);
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

struct PackageMetadata {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
  friend bool operator==(const PackageMetadata&, const PackageMetadata&) = default;
};

struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A window's address: a remote URL, or a path into the embedded documents.
struct ExternalAddress {
  url::Url url;
  friend bool operator==(const ExternalAddress&, const ExternalAddress&) = default;
};
struct EmbeddedAddress {
  std::string path;
  friend bool operator==(const EmbeddedAddress&, const EmbeddedAddress&) = default;
};
using WindowAddress = std::variant<ExternalAddress, EmbeddedAddress>;

// One window of the configuration. Sizes are in logical pixels. Building a
// window fails on a value its platform cannot honour; none is ignored.
struct WindowSettings {
  std::string label;
  bool create = true;  // created by the platform at start
  WindowAddress address = EmbeddedAddress{"/index.html"};
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;  // both or neither; none: centred
  bool center = false;         // centred, whatever x and y say
  std::optional<Rgba> background_color;
  bool drag_drop_enabled = true;
  std::optional<bool> devtools;  // unset: the platform's default
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool decorations = true;
  bool shadow = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool title_bar_visible = true;
  std::optional<std::string> theme;
  std::optional<std::string> user_agent;
  std::optional<std::string> proxy_url;  // for every connection of the web view
  std::optional<std::string> additional_browser_args;
  bool incognito = false;
  bool javascript_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool link_previews = true;
  bool general_autofill = true;
  bool browser_extensions = false;
  std::optional<std::string> parent;  // label of a built window to stay above
  std::optional<std::filesystem::path> data_directory;
  // Names the web view's data store where the platform keeps several; on
  // GTK there is none to name and the data lives in data_directory.
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;

  friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

struct SecuritySettings {
  // Policy of the documents served from the embedded-asset origin.
  std::string built_in_page_policy;
  bool policy_modification_disabled = false;
  bool freeze_prototype = false;
  bool isolation_pattern = false;
  bool global_page_interface = false;
  std::vector<AccessGrant> capabilities;
  friend bool operator==(const SecuritySettings&, const SecuritySettings&) = default;
};

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
  friend bool operator==(const Image&, const Image&) = default;
};

// Values only the packager reads; the running client never does.
struct Packaging {
  struct Point {
    std::int32_t x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
  };
  std::int32_t disk_image_width = 0;
  std::int32_t disk_image_height = 0;
  Point disk_image_app_position;
  Point disk_image_applications_link_position;
  std::string minimum_system_version;
  std::string bundle_version_short;
  std::string bundle_version;
  friend bool operator==(const Packaging&, const Packaging&) = default;
};

struct AppConfiguration {
  std::string product_name;
  std::string version;
  std::string identifier;
  PackageMetadata package;
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  std::string frontend_dist;
  std::vector<std::string> icons;
  Image default_window_icon;
  Packaging packaging;
  AccessTables access;
  EmbeddedAssets assets;

  friend bool operator==(const AppConfiguration&, const AppConfiguration&) = default;
};

}  // namespace vq::platform
