/*
 * Tests prepare_discord. After the game-origin guard, it replaces any pending return with a new
 * one whose token is random bytes written as hex. The new return expires 300 seconds past the wall
 * clock, and the call answers the listener's loopback callback address. The random source can be
 * injected; the fake clock is pinned through ClockOverride. The destructor withdraws whatever is
 * pending, so no listener outlives a test.
 */
#include "oauth/prepare_discord.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "oauth_fixture.hpp"

namespace vq::oauth {
namespace {

using testing_support::fake_unix_seconds;
using testing_support::fake_wall;
using testing_support::OauthFixture;

// A deterministic source: byte i is i. The 32-byte token is therefore 000102…1f.
platform::Result<void> counting_bytes(std::span<std::byte> out) {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::byte>(i);
  return {};
}

// A random source that always fails, to reach the error path.
platform::Result<void> failing_random(std::span<std::byte>) { return platform::fail("no entropy"); }

class PrepareDiscord : public OauthFixture {
 protected:
  PrepareDiscord() { fake_unix_seconds = 1'700'000'000; }
  ~PrepareDiscord() override { cancel_pending_return(*state_); }

  platform::ClockOverride clock_{&fake_wall, nullptr};
};

// Answers 0 when the address does not parse or has no port, so a broken answer makes the connect
// below fail.
std::uint16_t port_of(const std::string& address) {
  const auto parsed = url::parse(address);
  return parsed && parsed->port() ? *parsed->port() : 0;
}

TEST_F(PrepareDiscord, AnswersTheReturnAddressOfARecordedReturn) {
  const auto answer = prepare_discord(app_, caller(), state_);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  // A JSON string with nothing to escape.
  const std::string address = answer->get<std::string>();
  // The dump equals the string in plain quotes, which shows the address needed no JSON escaping.
  EXPECT_EQ(answer->dump(), "\"" + address + "\"");
  // Sixty-four hex digits are 32 bytes, and the port must not start with zero.
  EXPECT_THAT(address, testing::MatchesRegex("http://127\\.0\\.0\\.1:[1-9][0-9]*/oauth/callback/[0-9a-f]{64}"));

  const auto pending = take_snapshot();
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(address.substr(address.size() - 64), pending->token);
  // The expiry is 1'700'000'000 + 300 = 1'700'000'300.
  EXPECT_EQ(pending->expires_at, 1'700'000'300u);
  EXPECT_FALSE(pending->discord_state.has_value());

  // Its listener accepts on the answered port.
  asio::io_context io;
  asio::ip::tcp::socket client(io);
  std::error_code error;
  // A blocking connect to the answered port shows the listener is already accepting when the
  // answer arrives.
  client.connect({asio::ip::make_address("127.0.0.1"), port_of(address)}, error);
  EXPECT_FALSE(error) << error.message();
}

TEST_F(PrepareDiscord, TokenWritesEveryByteAsTwoLowerCaseDigits) {
  const auto answer = prepare_discord(app_, caller(), state_, &counting_bytes);
  ASSERT_TRUE(answer.has_value());
  EXPECT_THAT(answer->get<std::string>(),
              testing::EndsWith("/oauth/callback/000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
}

TEST_F(PrepareDiscord, ClockBefore1970GivesExpiry300) {
  // A clock of -100 is read as 0, so the expiry is 0 + 300 = 300.
  fake_unix_seconds = -100;
  ASSERT_TRUE(prepare_discord(app_, caller(), state_).has_value());
  EXPECT_EQ(take_snapshot()->expires_at, 300u);
}

TEST_F(PrepareDiscord, RefusedCallerChangesNothing) {
  auto receiver = put_pending("earlier", 1);
  // This host only begins with the game host and is a different origin, so the guard refuses the
  // call and the earlier return stays.
  main_->fake_webview()->set_url("https://play.vornelquisk.com.evil.example/");
  const auto answer = prepare_discord(app_, caller(), state_);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), game_origin_only_message);
  EXPECT_EQ(take_snapshot()->token, "earlier");
  EXPECT_FALSE(receiver.ready());
}

TEST_F(PrepareDiscord, RandomFailureLeavesNoReturn) {
  auto receiver = put_pending("earlier", 1);
  const auto answer = prepare_discord(app_, caller(), state_, &failing_random);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), random_failed_message);
  // The earlier return is withdrawn and signalled even though the new token could not be made. The
  // old return is removed before the bytes are drawn.
  EXPECT_FALSE(take_snapshot().has_value());
  EXPECT_TRUE(receiver.ready());
}

TEST_F(PrepareDiscord, LaterCallReplacesTheEarlierReturn) {
  const auto first = prepare_discord(app_, caller(), state_);
  {
    // Mark the first return as opened. The second call must replace it with a fresh, unopened
    // return.
    auto pending = state_->lock_pending();
    (*pending)->discord_state = "opened";
  }
  const auto second = prepare_discord(app_, caller(), state_);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->get<std::string>(), second->get<std::string>());
  const auto pending = take_snapshot();
  EXPECT_TRUE(second->get<std::string>().ends_with(pending->token));
  EXPECT_FALSE(pending->discord_state.has_value());
}

}  // namespace
}  // namespace vq::oauth
