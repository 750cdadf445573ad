// prepare_discord, open_discord, cancel_pending_return and the listeners all
// at once, from several threads. Meant for the tsan preset; the checks after
// the race hold in any build.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "loopback_client.hpp"
#include "oauth/open_discord.hpp"
#include "oauth/prepare_discord.hpp"
#include "oauth/request_head.hpp"
#include "oauth_fixture.hpp"
#include "vq/build_settings.hpp"

namespace vq::oauth {
namespace {

using namespace std::chrono_literals;

class ReturnRace : public testing_support::OauthFixture {};

TEST_F(ReturnRace, CommandsAndListenersRaceWithoutLosingTrackOfTheReturn) {
  const std::string authorization = "https://" + std::string(build::discord_authorize_host) +
                                    "/oauth2/authorize?client_id=" + std::string(build::discord_client_id) +
                                    "&response_type=code&state=s1&redirect_uri=https://play.vornelquisk.com/";
  // Guards `prepared` while the preparer and browser threads run. After the joins it is read
  // without the lock.
  std::mutex mutex;
  std::vector<std::pair<std::uint16_t, std::string>> prepared;
  std::atomic<bool> stop{false};
  std::atomic<int> answered_ok{0};

  // ASSERT_TRUE inside the lambda returns from the lambda only, ending the preparing early.
  std::thread preparer([&] {
    for (int i = 0; i < 40; ++i) {
      const auto answer = prepare_discord(app_, caller(), state_);
      ASSERT_TRUE(answer.has_value());
      const auto address = *url::parse(answer->get<std::string>());
      {
        std::lock_guard lock(mutex);
        prepared.emplace_back(*address.port(), address.path_segments().back());
      }
      std::this_thread::sleep_for(10ms);
    }
  });
  std::thread opener([&] {
    while (!stop) {
      const auto answer = open_discord(app_, caller(), *state_, authorization);
      // Only these two refusals are expected, because a cancel or an earlier accepted return can
      // run ahead of any open.
      if (!answer) {
        EXPECT_TRUE(answer.error() == no_pending_return_message || answer.error() == expired_or_opened_message)
            << answer.error();
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  std::thread canceller([&] {
    while (!stop) {
      cancel_pending_return(*state_);
      std::this_thread::sleep_for(25ms);
    }
  });
  // Always targets the newest prepared listener. Port 0 means nothing has been prepared yet.
  std::thread browser([&] {
    while (!stop) {
      std::pair<std::uint16_t, std::string> latest;
      {
        std::lock_guard lock(mutex);
        if (!prepared.empty()) latest = prepared.back();
      }
      if (latest.first == 0) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      const std::string request = "GET /oauth/callback/" + latest.second + "?code=c&state=s1 HTTP/1.1\r\nHost: 127.0.0.1:" +
                                  std::to_string(latest.first) + "\r\n\r\n";
      const auto answer = testing_support::send_and_receive(latest.first, request);
      // Only full accepted answers are counted; refusals and failed connects are not.
      if (answer == return_answer(ReturnOutcome::Returned)) ++answered_ok;
    }
  });

  preparer.join();
  // Set only after all 40 prepares, so the other threads race against every one of them.
  stop = true;
  opener.join();
  canceller.join();
  browser.join();

  // Clears whichever return the race left pending, so no snapshot can remain.
  cancel_pending_return(*state_);
  EXPECT_FALSE(take_snapshot().has_value());
  // Every listener has ended: none of the ports accepts any more.
  for (const auto& [port, token] : prepared) EXPECT_TRUE(testing_support::listener_ended(port)) << port;
  // Each 200 posted exactly one return to the game.
  EXPECT_EQ(app_.run_posted_tasks(), static_cast<std::size_t>(answered_ok.load()));
  // Adds the number of accepted returns to the test report as a property.
  RecordProperty("returns_carried_into_the_game", answered_ok.load());
}

}  // namespace
}  // namespace vq::oauth
