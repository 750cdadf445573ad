/*
 * Builds the app configuration from the embedded shell assets and checks what it holds: identity
 * and package data, the single main window and its settings, the built-in page policy and security
 * flags, capability order, and files and icons. SemVer parsing is covered by a separate table of
 * cases. One configuration is built and shared across the tests, and a second build must compare
 * equal to it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "config/app_configuration.hpp"
#include "config/shell_assets.hpp"
#include "vq/build_settings.hpp"

namespace vq {
namespace {

// Function-local static, built on first use and shared by every test that follows.
const platform::AppConfiguration& configuration() {
  static const platform::AppConfiguration config = config::build_app_configuration(config::shell_assets());
  return config;
}

TEST(Configuration, IdentityAndPackage) {
  const auto& c = configuration();
  EXPECT_EQ(c.product_name, "Vornel Quisk");
  // project(VERSION) reaches the configuration through the generated header.
  EXPECT_EQ(c.version, build::version);
  EXPECT_EQ(c.identifier, build::app_identifier);
  EXPECT_EQ(c.package.name, "Vornel Quisk");
  EXPECT_EQ(c.package.version, platform::SemVer::parse(build::version));
  EXPECT_EQ(c.package.authors, "Vornel Quisk");
  EXPECT_EQ(c.package.description, "Native window into the live Vornel Quisk game");
  // 45 is the character count of the description above, so any change to that text must update
  // both.
  EXPECT_EQ(c.package.description.size(), 45u);
  EXPECT_EQ(c.package.package_name, "vornel-quisk-desktop");
}

// The suite is built with the production build settings, the defaults: what
// the configuration makes of them is the production identity.
TEST(Configuration, ProductionIdentifierAndAddress) {
  const auto& c = configuration();
  EXPECT_EQ(c.identifier, "com.vornelquisk.desktop");
  ASSERT_EQ(c.windows.size(), 1u);
  const auto* address = std::get_if<platform::ExternalAddress>(&c.windows.front().address);
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(address->url.href(), "https://play.vornelquisk.com/");
}

TEST(Configuration, OneMainWindowWithItsSettings) {
  const auto& c = configuration();
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows.front();
  EXPECT_EQ(w.label, "main");
  EXPECT_FALSE(w.create);
  const auto* address = std::get_if<platform::ExternalAddress>(&w.address);
  ASSERT_NE(address, nullptr);
  // The address is the game origin plus a root path, with no query or fragment.
  EXPECT_EQ(address->url.href(), std::string(build::game_origin) + "/");
  EXPECT_EQ(address->url.path(), "/");
  EXPECT_FALSE(address->url.query().has_value());
  EXPECT_FALSE(address->url.fragment().has_value());
  EXPECT_EQ(w.title, "Vornel Quisk");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 880);
  EXPECT_EQ(w.min_width, 900);
  EXPECT_EQ(w.min_height, 650);
  EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y);
  // The same colour as the recovery sheet's #171e27 background.
  EXPECT_EQ(w.background_color, (platform::Rgba{0x17, 0x1E, 0x27, 255}));
  EXPECT_FALSE(w.drag_drop_enabled);
  ASSERT_TRUE(w.devtools.has_value());  // explicitly off, not left to a default
  EXPECT_FALSE(*w.devtools);
  EXPECT_TRUE(w.resizable && w.visible && w.decorations && w.javascript_enabled);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.incognito || w.zoom_hotkeys_enabled);
  EXPECT_FALSE(w.data_directory || w.data_store_identifier);
}

TEST(Configuration, BuiltInPagePolicy) {
  const auto& policy = configuration().security.built_in_page_policy;
  EXPECT_EQ(policy,
            "default-src 'none'; img-src 'self'; style-src 'self'; script-src 'self'; "
            "connect-src ipc: http://ipc.localhost; base-uri 'none'; form-action 'none'; frame-src 'none'");
  // Seven separators, so eight directives.
  EXPECT_EQ(std::count(policy.begin(), policy.end(), ';'), 7);
  EXPECT_FALSE(configuration().security.policy_modification_disabled);
  EXPECT_FALSE(configuration().security.freeze_prototype);
  EXPECT_FALSE(configuration().security.global_page_interface);
}

TEST(Configuration, CapabilitiesInOrder) {
  // Order matters: local-recovery first, then game-discord; the description lengths pin their
  // texts.
  const auto& grants = configuration().security.capabilities;
  ASSERT_EQ(grants.size(), 2u);
  EXPECT_EQ(grants[0].identifier, "local-recovery");
  EXPECT_EQ(grants[0].description.size(), 109u);
  EXPECT_EQ(grants[1].identifier, "game-discord");
  EXPECT_EQ(grants[1].description.size(), 108u);
}

TEST(Configuration, FilesIconsAndAssets) {
  const auto& c = configuration();
  EXPECT_EQ(c.frontend_dist, "../shell");
  EXPECT_EQ(c.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                               "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(c.default_window_icon.width, 32u);
  EXPECT_EQ(c.default_window_icon.height, 32u);
  // 32 × 32 pixels × 4 bytes each = 4096.
  EXPECT_EQ(c.default_window_icon.rgba.size(), 4096u);
  // The configuration holds an asset provider equal to the one it was built from.
  EXPECT_EQ(c.assets, config::shell_assets());
  EXPECT_TRUE(c.assets.get("/index.html").has_value());
}

TEST(Configuration, TwoBuildsAreEqual) {
  // A fresh build must equal the shared one built earlier.
  EXPECT_EQ(config::build_app_configuration(config::shell_assets()), configuration());
}

TEST(SemVer, ParsesAndRefuses) {
  struct Case {
    const char* text;
    bool ok;
    platform::SemVer expected;
  };
  // Leading zeros are refused in the core and in numeric prerelease parts but allowed in build
  // metadata ("001"); an empty prerelease, empty build metadata or an empty identifier is refused.
  const Case cases[] = {
      {"0.1.0", true, {0, 1, 0, "", ""}},
      {"10.20.30", true, {10, 20, 30, "", ""}},
      {"1.2.3-alpha.1", true, {1, 2, 3, "alpha.1", ""}},
      {"1.2.3+build.7", true, {1, 2, 3, "", "build.7"}},
      {"1.2.3-rc.1+exp.sha.5114f85", true, {1, 2, 3, "rc.1", "exp.sha.5114f85"}},
      {"1.2.3+001", true, {1, 2, 3, "", "001"}},
      {"1.2", false, {}},
      {"1.2.3.4", false, {}},
      {"01.2.3", false, {}},
      {"1.2.3-", false, {}},
      {"1.2.3-01", false, {}},
      {"1.2.3-a..b", false, {}},
      {"1.2.3+", false, {}},
      {"a.b.c", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    auto parsed = platform::SemVer::parse(c.text);
    EXPECT_EQ(parsed.has_value(), c.ok) << c.text;
    // Values are compared only for cases that should parse; refused cases check presence alone.
    if (parsed && c.ok) {
      EXPECT_EQ(*parsed, c.expected) << c.text;
    }
  }
}

}  // namespace
}  // namespace vq
