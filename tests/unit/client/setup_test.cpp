/*
 * Runs setup against a FakeApp that logs platform requests and built windows, inside a temporary
 * directory per test. setup checks that window "main" points at the production HTTPS origin and
 * registers a Connection and a DiscordReturnState that share that game root. It then makes the
 * webview data directory and builds the window on a launch URL with the page script and all
 * handlers. Last, it sets the menu and its event handler before passing the connection to the
 * monitor hook. The tests cover the success path, each refusal and failure, and when records are
 * registered relative to the window.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/connection.hpp"
#include "app/page_script.hpp"
#include "app/setup.hpp"
#include "config/app_configuration.hpp"
#include "fake_platform.hpp"
#include "oauth/return_state.hpp"
#include "platform/api/clock.hpp"
#include "config/shell_assets.hpp"

namespace vq::app {
namespace {

namespace fs = std::filesystem;
// Size, position and maximized state: the flags setup hands to the close handler, which saves them
// on exit.
constexpr platform::StateFlags saved =
    platform::StateFlags::Size | platform::StateFlags::Position | platform::StateFlags::Maximized;

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and separate tests apart. The directory is
    // emptied first in case an earlier run left files behind.
    dir_ = fs::temp_directory_path() / ("vq-setup-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // No address means the embedded index.html page. Any other text is parsed as an external URL for
  // the front window record, window "main".
  static platform::AppConfiguration config_with_address(std::optional<std::string> address) {
    auto config = config::build_app_configuration(config::shell_assets());
    if (!address) {
      config.windows.front().address = platform::EmbeddedAddress{"index.html"};
    } else {
      config.windows.front().address = platform::ExternalAddress{*url::parse(*address)};
    }
    return config;
  }

  std::unique_ptr<test::FakeApp> make_app(platform::AppConfiguration config) {
    auto app = std::make_unique<test::FakeApp>(std::move(config));
    // The data and config directories both sit under the per-test directory, so TearDown removes
    // everything setup creates.
    app->set_dirs(dir_ / "data", dir_ / "config");
    return app;
  }

  SetupHooks recording_hooks() {
    // The hook only stores the connection, so tests can check whether, and with which record, the
    // monitor would have been started.
    return SetupHooks{[this](platform::App&, std::shared_ptr<Connection> c) { monitored_ = std::move(c); }};
  }

  fs::path dir_;
  std::shared_ptr<Connection> monitored_;
};

TEST_F(SetupTest, OpensMainOnTheLaunchUrlWithEverythingInPlace) {
  // Path, query and fragment are dropped: the game root becomes the bare origin with a trailing
  // slash.
  auto app = make_app(config_with_address("https://play.vornelquisk.com/some/page?x=1#top"));
  // Taken before setup, so the stored load start can be checked against it.
  const auto before = platform::unix_seconds_now();
  ASSERT_TRUE(setup(*app, saved, recording_hooks()).has_value());

  auto connection = app->state<Connection>();
  auto discord = app->state<oauth::DiscordReturnState>();
  ASSERT_TRUE(connection && discord);
  EXPECT_EQ(connection->game_root.href(), "https://play.vornelquisk.com/");
  EXPECT_EQ(discord->game_root, connection->game_root);
  EXPECT_GE(connection->load_started_at.load(), before);  // the setup time, not 0
  EXPECT_FALSE(connection->recovering.load());
  EXPECT_FALSE(connection->allow_recovery_navigation.load());
  EXPECT_EQ(monitored_, connection);  // the monitor got the registered record

  // setup creates data/webview when it is missing.
  EXPECT_TRUE(fs::is_directory(dir_ / "data" / "webview"));
  auto built = app->built_windows();
  ASSERT_EQ(built.size(), 1u);
  const auto& options = built.front();
  EXPECT_EQ(options.settings.label, "main");
  const auto& address = std::get<platform::ExternalAddress>(options.settings.address).url;
  // The window opens on the launch URL, which is the game root plus a desktop_launch marker made
  // only of digits.
  EXPECT_THAT(address.href(), ::testing::MatchesRegex("https://play\\.vornelquisk\\.com/\\?desktop_launch=[0-9]+"));
  EXPECT_EQ(options.settings.data_directory, dir_ / "data" / "webview");
  EXPECT_EQ(options.settings.data_store_identifier, data_store_identifier);
  EXPECT_EQ(std::string(data_store_identifier.begin(), data_store_identifier.end()), "VornelQuiskGame1");
  // There is exactly one initialization script, the page script for the same game root.
  EXPECT_EQ(options.initialization_scripts, std::vector<std::string>{build_page_script(connection->game_root)});
  EXPECT_TRUE(options.handlers.navigation && options.handlers.new_window && options.handlers.download &&
              options.handlers.media_permission && options.handlers.page_load);
  EXPECT_EQ(options.settings.title, "Vornel Quisk");
  EXPECT_EQ(options.settings.width, 1280);

  EXPECT_TRUE(app->menu().has_value());
  // Window first, then the menu and its handler.
  EXPECT_THAT(app->requests(), ::testing::ElementsAre("build_window", "set_menu", "on_menu_event"));

  // The close handler is on window "main".
  app->fake_window("main")->emit(platform::WindowEventKind::CloseRequested);
  EXPECT_EQ(app->exit_code(), 0);
}

TEST_F(SetupTest, ReusesAnExistingWebViewDirectory) {
  fs::create_directories(dir_ / "data" / "webview");
  // A file inside the existing directory survives, so setup neither clears nor recreates it.
  std::ofstream(dir_ / "data" / "webview" / "keep") << "x";
  auto app = make_app(config_with_address("https://play.vornelquisk.com/"));
  ASSERT_TRUE(setup(*app, saved, recording_hooks()).has_value());
  EXPECT_TRUE(fs::exists(dir_ / "data" / "webview" / "keep"));
}

TEST_F(SetupTest, RefusesAddressesOutsideTheProductionOrigin) {
  struct Case {
    std::optional<std::string> address;
    const char* message;
  };
  // An embedded page gets its own message. http, another host, a non-default port, a user name or
  // a password each fail the production-origin check. No window is built in any refused case.
  const Case cases[] = {
      {std::nullopt, "Expected a remote game URL"},
      {"http://play.vornelquisk.com/", "Release builds require the production HTTPS origin"},
      {"https://other.vornelquisk.com/", "Release builds require the production HTTPS origin"},
      {"https://play.vornelquisk.com:8443/", "Release builds require the production HTTPS origin"},
      {"https://player@play.vornelquisk.com/", "Release builds require the production HTTPS origin"},
      {"https://:secret@play.vornelquisk.com/", "Release builds require the production HTTPS origin"},
  };
  for (const auto& c : cases) {
    auto app = make_app(config_with_address(c.address));
    auto result = setup(*app, saved, recording_hooks());
    ASSERT_FALSE(result.has_value()) << c.address.value_or("(embedded)");
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_TRUE(app->built_windows().empty());
  }
}

TEST_F(SetupTest, AcceptsTheDefaultPortWrittenOut) {
  // An upper-case host and an explicit :443 normalize to the production origin, which is stored in
  // lower case without the port.
  auto app = make_app(config_with_address("https://PLAY.vornelquisk.com:443/"));
  ASSERT_TRUE(setup(*app, saved, recording_hooks()).has_value());
  EXPECT_EQ(app->state<Connection>()->game_root.href(), "https://play.vornelquisk.com/");
}

TEST_F(SetupTest, ReportsDirectoryWindowAndMenuErrors) {
  {
    auto app = make_app(config_with_address("https://play.vornelquisk.com/"));
    // With neither directory known, setup fails with the home-directory message.
    app->set_dirs(std::nullopt, std::nullopt);
    auto result = setup(*app, saved, recording_hooks());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "could not determine the home directory");
  }
  {
    auto app = make_app(config_with_address("https://play.vornelquisk.com/"));
    fs::create_directories(dir_ / "data");
    // A regular file at data/webview makes directory creation fail. Only a non-empty message is
    // checked here.
    std::ofstream(dir_ / "data" / "webview") << "a file in the way";
    auto result = setup(*app, saved, recording_hooks());
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().message.empty());
    // Removed so the later blocks, which share dir_, can create the directory.
    fs::remove(dir_ / "data" / "webview");
  }
  {
    auto app = make_app(config_with_address("https://play.vornelquisk.com/"));
    app->fail_build_window("no display for the window");
    auto result = setup(*app, saved, recording_hooks());
    ASSERT_FALSE(result);
    // The build error message is passed through unchanged, and the monitor hook never runs.
    EXPECT_EQ(result.error().message, "no display for the window");
    EXPECT_EQ(monitored_, nullptr);
  }
  {
    auto app = make_app(config_with_address("https://play.vornelquisk.com/"));
    // A menu failure, which comes after the window is built, also ends setup before the hook runs.
    app->fail_set_menu("menu refused");
    auto result = setup(*app, saved, recording_hooks());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "menu refused");
    EXPECT_EQ(monitored_, nullptr);
  }
}

TEST_F(SetupTest, RecordsAreRegisteredBeforeTheWindowExists) {
  auto app = make_app(config_with_address("https://play.vornelquisk.com/"));
  app->fail_build_window("stop here");
  ASSERT_FALSE(setup(*app, saved, recording_hooks()));
  // Both records exist even though building the window failed, so they are registered before that
  // step.
  EXPECT_TRUE(app->state<Connection>() && app->state<oauth::DiscordReturnState>());
}

TEST(SetupDeathTest, NoWindowRecordEndsTheProcess) {
  auto config = config::build_app_configuration(config::shell_assets());
  // An empty window list leaves no record for "main". setup then aborts the process with a message
  // that starts with "main window configuration" and a newline.
  config.windows.clear();
  test::FakeApp app(std::move(config));
  EXPECT_DEATH((void)setup(app, saved, SetupHooks{[](platform::App&, std::shared_ptr<Connection>) {}}),
               "^main window configuration\n");
}

}  // namespace
}  // namespace vq::app
