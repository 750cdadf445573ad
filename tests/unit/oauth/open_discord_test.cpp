/*
 * Tests open_discord, which takes the Discord authorization URL from the game page. It applies the
 * game-origin guard first, and a missing URL withdraws the pending return. Otherwise it validates
 * the URL, requires a pending return that has neither expired nor been opened, records the URL's
 * state parameter, and opens the URL in the browser. The fixture pins the wall clock through
 * ClockOverride and fake_unix_seconds, so expiry can be tested to the second.
 */
#include "oauth/open_discord.hpp"

#include <gtest/gtest.h>

#include "oauth_fixture.hpp"
#include "vq/build_settings.hpp"

namespace vq::oauth {
namespace {

using testing_support::fake_unix_seconds;
using testing_support::fake_wall;
using testing_support::OauthFixture;

// Builds a valid authorization URL from the configured host and client id. The state and host can
// be varied to reach the validation and normalisation paths.
std::string authorization(std::string_view state = "xyz", std::string_view host = build::discord_authorize_host) {
  return "https://" + std::string(host) + "/oauth2/authorize?client_id=" + std::string(build::discord_client_id) +
         "&response_type=code&state=" + std::string(state) + "&redirect_uri=https%3A%2F%2Fplay.vornelquisk.com%2F";
}

class OpenDiscord : public OauthFixture {
 protected:
  // fake_unix_seconds is a shared inline atomic, so each test resets it in case an earlier test
  // moved it.
  OpenDiscord() { fake_unix_seconds = 1'700'000'000; }
  platform::ClockOverride clock_{&fake_wall, nullptr};
  std::uint64_t now() const { return static_cast<std::uint64_t>(fake_unix_seconds.load()); }

  platform::CommandAnswer open(std::optional<std::string> address) {
    return open_discord(app_, caller(), *state_, address);
  }
  static std::string message(const platform::CommandAnswer& answer) {
    return answer.has_value() ? "(success)" : answer.error();
  }
};

TEST_F(OpenDiscord, RecordsTheStateThenOpensTheSerialisedUrl) {
  auto receiver = put_pending("t", now() + 300);
  const auto answer = open(authorization("a+b%2Bc", "Discord.COM"));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_TRUE(answer->is_null());
  // The state is decoded as a query value: "+" becomes a space and %2B becomes "+". So "a+b%2Bc"
  // is recorded as "a b+c".
  EXPECT_EQ(take_snapshot()->discord_state, "a b+c");
  // The URL that is opened is the parsed and re-serialised one. The host comes out lower-case and
  // the rest is unchanged.
  EXPECT_EQ(app_.opened_urls(), std::vector<std::string>{authorization("a+b%2Bc", "discord.com")});
  EXPECT_FALSE(receiver.ready());

  // Opened once; never again.
  EXPECT_EQ(message(open(authorization())), expired_or_opened_message);
  EXPECT_EQ(app_.opened_urls().size(), 1u);
}

TEST_F(OpenDiscord, InvalidUrlLeavesThePendingReturnAlone) {
  auto receiver = put_pending("t", now() + 300);
  // An empty state parameter and a URL with no query are both refused, and no state is recorded.
  EXPECT_EQ(message(open(authorization(""))), invalid_authorization_message);
  EXPECT_EQ(message(open("https://discord.com/oauth2/authorize")), invalid_authorization_message);
  EXPECT_FALSE(take_snapshot()->discord_state.has_value());
  EXPECT_TRUE(app_.opened_urls().empty());
  // A corrected URL is still accepted.
  EXPECT_TRUE(open(authorization()).has_value());
}

TEST_F(OpenDiscord, NothingPending) {
  EXPECT_EQ(message(open(authorization())), no_pending_return_message);
  EXPECT_TRUE(app_.opened_urls().empty());
}

TEST_F(OpenDiscord, ExpiresAtTheRecordedSecond) {
  auto receiver = put_pending("t", now() + 300);
  // With expiry at now+300, the return is refused at exactly that second and accepted one second
  // earlier. So a return is expired once now is at or past expires_at.
  fake_unix_seconds += 300;
  EXPECT_EQ(message(open(authorization())), expired_or_opened_message);
  fake_unix_seconds -= 1;
  EXPECT_TRUE(open(authorization()).has_value());
}

TEST_F(OpenDiscord, ExpiryRemovesNothing) {
  auto receiver = put_pending("t", now() + 300);
  fake_unix_seconds += 1000;
  EXPECT_EQ(message(open(authorization())), expired_or_opened_message);
  EXPECT_TRUE(take_snapshot().has_value());
  EXPECT_FALSE(receiver.ready());
}

TEST_F(OpenDiscord, ClockBefore1970CountsAsZero) {
  auto receiver = put_pending("t", 300);
  // A clock of -5 is read as second 0, which is before the expiry of 300, so the return is
  // accepted.
  fake_unix_seconds = -5;
  EXPECT_TRUE(open(authorization()).has_value());
}

TEST_F(OpenDiscord, BrowserFailureKeepsTheRecordedState) {
  auto receiver = put_pending("t", now() + 300);
  // The state is recorded before the browser is asked. After a failed open, the next attempt
  // counts as already opened.
  app_.fail_open_url(true);
  EXPECT_EQ(message(open(authorization())), browser_failed_message);
  EXPECT_EQ(take_snapshot()->discord_state, "xyz");
  app_.fail_open_url(false);
  EXPECT_EQ(message(open(authorization("other"))), expired_or_opened_message);
  // browser_open_error answers the fixed message, not the platform error's text.
  EXPECT_EQ(browser_open_error(platform::Error{"exit status 3"}), browser_failed_message);
}

// The guard runs before the withdrawal branch. A refused caller cannot withdraw the return or
// signal its receiver.
TEST_F(OpenDiscord, GuardComesFirstEvenForAWithdrawal) {
  auto receiver = put_pending("t", now() + 300);
  main_->fake_webview()->set_url("vornel://localhost/index.html");
  EXPECT_EQ(message(open(std::nullopt)), game_origin_only_message);
  EXPECT_EQ(message(open(authorization())), game_origin_only_message);
  EXPECT_TRUE(take_snapshot().has_value());
  EXPECT_FALSE(receiver.ready());

  main_->fake_webview()->set_url(testing_support::game_root());
  const auto answer = open(std::nullopt);
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->is_null());
  EXPECT_FALSE(take_snapshot().has_value());
  EXPECT_TRUE(receiver.ready());
  // With nothing pending a withdrawal still answers null.
  EXPECT_TRUE(open(std::nullopt).has_value());
}

}  // namespace
}  // namespace vq::oauth
