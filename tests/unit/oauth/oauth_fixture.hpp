#pragma once
// A fake application with window "main" on the game root and the Discord
// return state registered, as setup leaves them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <asio/strand.hpp>

#include "fake_platform.hpp"
#include "oauth/return_state.hpp"
#include "platform/api/clock.hpp"

namespace vq::oauth::testing_support {

inline url::Url game_root() { return *url::parse("https://play.vornelquisk.com/"); }

// A wall clock that tests set by hand.
inline std::atomic<std::int64_t> fake_unix_seconds{1'700'000'000};
inline std::chrono::system_clock::time_point fake_wall() {
  return std::chrono::system_clock::time_point(std::chrono::seconds(fake_unix_seconds.load()));
}

class OauthFixture : public ::testing::Test {
 protected:
  OauthFixture() {
    main_ = app_.add_window("main");
    main_->fake_webview()->set_url(game_root());
    app_.manage(state_);
  }

  platform::CallerWindow caller(std::shared_ptr<test::FakeWindow> window = nullptr) const {
    if (!window) window = main_;
    auto webview = window->webview();
    return platform::CallerWindow{std::move(window), std::move(webview)};
  }

  // Records a pending return as prepare_discord would, without a listener.
  platform::OneshotReceiver put_pending(std::string token, std::uint64_t expires_at,
                                        std::optional<std::string> discord_state = std::nullopt) {
    auto [sender, receiver] = platform::make_oneshot(asio::make_strand(app_.workers().executor()));
    *state_->lock_pending() = PendingReturn{std::move(token), std::move(discord_state), expires_at, std::move(sender)};
    return std::move(receiver);
  }

  std::optional<PendingReturn> take_snapshot() {
    auto pending = state_->lock_pending();
    if (!*pending) return std::nullopt;
    return PendingReturn{(*pending)->token, (*pending)->discord_state, (*pending)->expires_at, {}};
  }

  test::FakeApp app_;
  std::shared_ptr<test::FakeWindow> main_;
  std::shared_ptr<DiscordReturnState> state_ = std::make_shared<DiscordReturnState>(game_root());
};

}  // namespace vq::oauth::testing_support
