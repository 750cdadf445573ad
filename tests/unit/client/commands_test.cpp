// The client's command table: exactly three names, each answered.
#include "app/commands.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "fake_platform.hpp"
#include "oauth/return_state.hpp"

namespace vq::app {
namespace {

// Each test gets a fake app whose main window shows the game origin and which manages a Discord
// return state; the destructor cancels any return left pending on that state.
struct CommandTable : ::testing::Test {
  CommandTable() {
    main->fake_webview()->set_url("https://play.vornelquisk.com/");
    app.manage(discord);
  }
  ~CommandTable() override { oauth::cancel_pending_return(*discord); }

  test::FakeApp app;
  std::shared_ptr<test::FakeWindow> main = app.add_window("main");
  std::shared_ptr<oauth::DiscordReturnState> discord =
      std::make_shared<oauth::DiscordReturnState>(*url::parse("https://play.vornelquisk.com/"));
};

// Only exact, case-sensitive names count; variants in case, whitespace, prefix or suffix are
// declined and get no answer.
TEST_F(CommandTable, NamesThatAreNotExactlyACommandAreLeftToThePlatform) {
  for (const char* name : {"", "open_discorD", "Open_discord", "open_discord ", " open_discord", "prepare_Discord",
                           "prepare_discord ", "retry_Connection", "retry_connection\t", "open_discord_",
                           "prepare_discorx", "retry_connectio", "unknown"}) {
    SCOPED_TRACE(name);
    auto test_call = test::make_call(app, name, nlohmann::json::object(), main);
    EXPECT_FALSE(handle_command(test_call.call));  // a copy: the test's call stays unanswered
    EXPECT_EQ(test_call.answers->count(), 0u);
  }
}

// Each of the three names must be taken and must produce an answer.
TEST_F(CommandTable, EveryCommandIsHandledAndAnswered) {
  for (const char* name : {"open_discord", "prepare_discord", "retry_connection"}) {
    SCOPED_TRACE(name);
    auto test_call = test::make_call(app, name, nlohmann::json::object(), main);
    EXPECT_TRUE(handle_command(test_call.call));
    EXPECT_TRUE(test_call.answers->wait().has_value());
  }
}

}  // namespace
}  // namespace vq::app
