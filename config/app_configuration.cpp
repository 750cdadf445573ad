/*
 * Assembles the AppConfiguration from build constants: the main window settings, the page policy
 * and capabilities, packaging values, package metadata, the resolved access tables, the default
 * icon and the passed embedded assets. Every step that can fail ends the process through fatal or
 * or_fatal, so the function only ever returns a complete configuration.
 */
#include "config/app_configuration.hpp"

#include <algorithm>
#include <string>

#include "config/access_tables.hpp"
#include "config/window_icon.hpp"
#include "platform/api/fatal.hpp"
#include "vq/build_settings.hpp"

namespace vq::config {
namespace {

// Unwraps a Result. On failure the process ends with the message prefixed by what, as in "version:
// ...".
template <class T>
T or_fatal(platform::Result<T> result, std::string_view what) {
  if (!result) fatal(std::string(what) + ": " + result.error().message);
  return std::move(*result);
}

platform::WindowSettings main_window_settings() {
  // The address is the game origin plus "/"; if it does not parse, the process ends.
  std::string address = std::string(build::game_origin) + "/";
  auto parsed = url::parse(address);
  if (!parsed) fatal("main window address does not parse: " + address);

  platform::WindowSettings window;
  window.label = std::string(build::main_window_label);
  window.create = false;  // the setup step builds it
  window.address = platform::ExternalAddress{*parsed};
  window.title = std::string(product_name);
  window.width = 1280;
  window.height = 880;
  window.min_width = 900;
  window.min_height = 650;
  window.center = true;
  window.background_color = platform::Rgba{0x17, 0x1E, 0x27, 255};
  window.drag_drop_enabled = false;
  window.devtools = false;
  return window;
}

platform::Image default_window_icon() {
  // The span is copied into the Image's own vector of 32 × 32 × 4 = 4096 bytes.
  auto pixels = default_window_icon_rgba();
  return platform::Image{default_window_icon_size, default_window_icon_size,
                         std::vector<std::uint8_t>(pixels.begin(), pixels.end())};
}

platform::Packaging packaging() {
  platform::Packaging values;
  values.disk_image_width = 660;
  values.disk_image_height = 400;
  values.disk_image_app_position = {180, 170};
  values.disk_image_applications_link_position = {480, 170};
  values.minimum_system_version = "10.13";
  values.bundle_version_short = "15.0";
  values.bundle_version = "1";
  return values;
}

}  // namespace

platform::AppConfiguration build_app_configuration(platform::EmbeddedAssets assets) {
  platform::AppConfiguration config;
  config.product_name = std::string(product_name);
  config.version = std::string(build::version);
  config.identifier = std::string(build::app_identifier);

  config.windows.push_back(main_window_settings());

  config.security.built_in_page_policy = std::string(built_in_page_policy);
  // These grants are stored for the configuration. build_access_tables below calls
  // build_capabilities again on its own to resolve its tables.
  config.security.capabilities = build_capabilities();

  config.frontend_dist = "../shell";
  config.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                  "icons/icon.ico"};
  config.packaging = packaging();

  config.package = platform::PackageMetadata{
      .name = config.product_name,
      .version = or_fatal(platform::SemVer::parse(build::version), "version"),
      .authors = config.product_name,
      .description = std::string(build::package_description),
      .package_name = std::string(build::program_name) + "-desktop",
  };

  config.access = build_access_tables();
  config.default_window_icon = default_window_icon();
  config.assets = assets;
  return config;
}

}  // namespace vq::config
