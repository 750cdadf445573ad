// The two Discord commands as the command table runs them, the caller guard
// and the withdrawal of a pending return.
#include "oauth/discord_commands.hpp"

#include <gtest/gtest.h>

#include "oauth/return_state.hpp"
#include "oauth_fixture.hpp"

namespace vq::oauth {
namespace {

using namespace std::chrono_literals;
using testing_support::OauthFixture;

// The fixture adds nothing, so each test starts with window "main" on the game root and the
// Discord return state managed by the app.
class DiscordCommands : public OauthFixture {};

TEST_F(DiscordCommands, PrepareDiscordAnswersFromTheWorkerPool) {
  // A null JSON argument, sent from window main_ so the game-origin guard passes. The answer is
  // read from the call's answer queue, which blocks until run_prepare_discord has answered.
  auto test_call = test::make_call(app_, "prepare_discord", nlohmann::json(nullptr), main_);
  run_prepare_discord(test_call.call);
  const auto answer = test_call.answers->wait();
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->has_value()) << answer->error();
  // The port is chosen when the listener binds, so only the loopback prefix of the address can be
  // checked.
  EXPECT_TRUE((*answer)->get<std::string>().starts_with("http://127.0.0.1:"));
  // Withdraw the return that prepare_discord recorded, which signals its listener to stop before
  // the fixture is torn down.
  cancel_pending_return(*state_);
}

TEST_F(DiscordCommands, AnArgumentThatCannotBeDecodedStopsOpenDiscordBeforeItsBody) {
  // The expiry is set large so that it has no effect on this test.
  auto receiver = put_pending("t", 2'000'000'000);
  // A number and a boolean for authorizationUrl both fail to decode as an optional string, and the
  // error names the field.
  for (const auto& arguments : {nlohmann::json{{"authorizationUrl", 5}}, nlohmann::json{{"authorizationUrl", false}}}) {
    auto test_call = test::make_call(app_, "open_discord", arguments, main_);
    run_open_discord(test_call.call);
    const auto answer = test_call.answers->wait();
    ASSERT_TRUE(answer && !answer->has_value());
    EXPECT_NE(answer->error().find("authorizationUrl"), std::string::npos);
  }
  // Raw bytes are no JSON argument either.
  auto raw = test::make_call(app_, "open_discord", std::vector<std::uint8_t>{1, 2}, main_);
  // A call whose payload is raw bytes rather than JSON is also refused.
  run_open_discord(raw.call);
  ASSERT_FALSE(raw.answers->wait()->has_value());
  // The pending return is still recorded and its receiver was never signalled. None of the three
  // failed calls reached the withdrawal or the URL handling.
  EXPECT_TRUE(take_snapshot().has_value());
  EXPECT_FALSE(receiver.ready());
}

TEST_F(DiscordCommands, OpenDiscordWithoutAUrlWithdrawsThePendingReturn) {
  for (const auto& arguments :
       {nlohmann::json::object(), nlohmann::json{{"authorizationUrl", nullptr}}, nlohmann::json::array()}) {
    SCOPED_TRACE(arguments.dump());
    // Each iteration records a new pending return, because the previous iteration withdrew its
    // own.
    auto receiver = put_pending("t", 2'000'000'000);
    auto test_call = test::make_call(app_, "open_discord", arguments, main_);
    run_open_discord(test_call.call);
    const auto answer = test_call.answers->wait();
    ASSERT_TRUE(answer && answer->has_value());
    // A withdrawal answers null, removes the record and signals the receiver.
    EXPECT_TRUE((*answer)->is_null());
    EXPECT_FALSE(take_snapshot().has_value());
    EXPECT_TRUE(receiver.ready());
  }
}

TEST_F(DiscordCommands, GuardRefusesCallersOutsideTheGameOrigin) {
  // A second window showing the game root is still refused. The guard checks which window calls,
  // not only the address it shows.
  auto other = app_.add_window("other");
  other->fake_webview()->set_url(testing_support::game_root());
  EXPECT_EQ(require_game_origin(*state_, caller(other)).error().message, game_origin_only_message);

  struct Case {
    const char* name;
    std::optional<std::string> address;
    bool allowed;
  };
  // Allowed: the host compared case-insensitively, default port 443 written out, and any path,
  // query or fragment. Refused: user info, http, another port, another host, and an address that
  // cannot be read.
  const Case cases[] = {
      {"the game root", "https://play.vornelquisk.com/", true},
      {"a deeper game page", "https://PLAY.vornelquisk.com:443/play?x#y", true},
      {"the recovery screen", "vornel://localhost/index.html", false},
      {"a user name on the game origin", "https://me@play.vornelquisk.com/", false},
      {"a password on the game origin", "https://:pw@play.vornelquisk.com/", false},
      {"http on the game host", "http://play.vornelquisk.com/", false},
      {"another port", "https://play.vornelquisk.com:8443/", false},
      {"another host", "https://vornelquisk.com/", false},
      {"no readable address", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.address) {
      main_->fake_webview()->set_url(*c.address);
    } else {
      // An empty optional makes the fake web view report an address that cannot be read.
      main_->fake_webview()->set_url(std::optional<url::Url>());
    }
    const auto result = require_game_origin(*state_, caller());
    EXPECT_EQ(result.has_value(), c.allowed);
    if (!c.allowed) {
      EXPECT_EQ(result.error().message, game_origin_only_message);
    }
  }
}

TEST_F(DiscordCommands, CancelWithdrawsAndSignalsOnlyWhatIsThere) {
  cancel_pending_return(*state_);  // nothing pending: nothing changes
  EXPECT_FALSE(take_snapshot().has_value());

  // Expiry 1 is long past, but cancel withdraws the record without looking at expiry.
  auto receiver = put_pending("t", 1);
  cancel_pending_return(*state_);
  EXPECT_FALSE(take_snapshot().has_value());
  EXPECT_TRUE(receiver.ready());

  // Its listener has gone already: the signal goes nowhere.
  { auto gone = put_pending("u", 1); }
  cancel_pending_return(*state_);
  EXPECT_FALSE(take_snapshot().has_value());
}

}  // namespace
}  // namespace vq::oauth
