// The loopback return listener on real sockets, started by prepare_discord.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "hang_limit.hpp"
#include "loopback_client.hpp"
#include "oauth/open_discord.hpp"
#include "oauth/prepare_discord.hpp"
#include "oauth/request_head.hpp"
#include "oauth_fixture.hpp"
#include "vq/build_settings.hpp"

namespace vq::oauth {
namespace {

using namespace std::chrono_literals;
using testing_support::send_and_receive;
using testing_support::fake_unix_seconds;
using testing_support::fake_wall;
using testing_support::LoopbackClient;
using testing_support::listener_ended;

// The complete answers the listener is expected to write for an accepted and for a refused return;
// the tests compare everything a connection receives against one of these two.
const std::string returned = return_answer(ReturnOutcome::Returned);
const std::string refused = return_answer(ReturnOutcome::Invalid);

// The port of the address prepare_discord answers with, and its last path segment, which request()
// puts back into /oauth/callback/<token>.
struct Prepared {
  std::uint16_t port = 0;
  std::string token;
};

class ReturnListener : public testing_support::OauthFixture {
 protected:
  // Starts the fake clock at a fixed second; the expiry test counts forward from here.
  ReturnListener() { fake_unix_seconds = 1'700'000'000; }
  // Cancels whatever return a test left pending before the fixture's state goes away.
  ~ReturnListener() override { cancel_pending_return(*state_); }

  Prepared prepare(ListenerTimings timings = {}) {
    const auto answer = prepare_discord(app_, caller(), state_, &platform::secure_random, timings);
    EXPECT_TRUE(answer.has_value());
    // A failed prepare has already been recorded by the expectation above; the test goes on with
    // port 0 and an empty token.
    if (!answer) return {};
    const auto address = *url::parse(answer->get<std::string>());
    return Prepared{*address.port(), address.path_segments().back()};
  }

  // request() always sends state=s1, so the default state here is the one a return must match.
  void open(std::string_view state = "s1") {
    const std::string authorization = "https://" + std::string(build::discord_authorize_host) +
                                      "/oauth2/authorize?client_id=" + std::string(build::discord_client_id) +
                                      "&response_type=code&state=" + std::string(state) +
                                      "&redirect_uri=https://play.vornelquisk.com/";
    const auto answer = open_discord(app_, caller(), *state_, authorization);
    ASSERT_TRUE(answer.has_value()) << answer.error();
  }

  // Builds a callback request head with code c and state s1 and a Host naming the listener's port.
  // `extra_headers` goes before the empty line that ends the head, and `after` follows it.
  static std::string request(const Prepared& to, std::string_view extra_headers = "", std::string_view after = "") {
    return "GET /oauth/callback/" + to.token + "?code=c&state=s1 HTTP/1.1\r\nHost: 127.0.0.1:" +
           std::to_string(to.port) + "\r\n" + std::string(extra_headers) + "\r\n" + std::string(after);
  }

  // A request whose empty line ends at byte `total`.
  static std::string padded_request(const Prepared& to, std::size_t total) {
    // Measures the request with an empty X-Pad value, then fills that value with 'p' up to
    // `total`. For example, a bare request of 120 bytes and a total of 8192 get 8072 of them.
    // `total` must be at least the bare size.
    const std::string bare = request(to, "X-Pad: \r\n");
    return request(to, "X-Pad: " + std::string(total - bare.size(), 'p') + "\r\n");
  }

  // True only while a return is pending and its token is the one from this prepare.
  bool pending_is(const Prepared& prepared) {
    auto snapshot = take_snapshot();
    return snapshot && snapshot->token == prepared.token;
  }

  platform::ClockOverride clock_{&fake_wall, nullptr};
};

TEST_F(ReturnListener, ReturnSentInOneBytePiecesIsAnswered200AndCarriedIntoTheGame) {
  // A hundred pauses can outlast the three seconds on a loaded machine.
  ListenerTimings patient;
  // The request is sent one byte at a time with a 1 ms pause after each byte, so reading it can
  // take longer than the default read deadline.
  patient.read_deadline = test::hang_limit;
  const auto listener = prepare(patient);
  open();
  main_->fail_operations(true);  // errors of the window requests are ignored
  LoopbackClient client(listener.port);
  ASSERT_TRUE(client.connected());
  // One byte per send, with a 1 ms pause after each.
  client.send(request(listener), 1, 1ms);
  EXPECT_EQ(client.receive_all(), returned);

  // The accepted return posts exactly one task, and running that task navigates the web view.
  ASSERT_EQ(app_.wait_and_run_posted_tasks(test::hang_limit), 1u);
  ASSERT_EQ(main_->fake_webview()->navigations().size(), 1u);
  // The game page is opened with the request's code and state as its query.
  EXPECT_EQ(main_->fake_webview()->navigations()[0].href(), "https://play.vornelquisk.com/?code=c&state=s1");
  EXPECT_EQ(main_->requests(), (std::vector<std::string>{"unminimize", "focus"}));
  // The return is used up and the listener has closed.
  EXPECT_FALSE(take_snapshot().has_value());
  EXPECT_TRUE(listener_ended(listener.port));
}

TEST_F(ReturnListener, HeadOf8192BytesIsCheckedAndOneByteMoreIsRefused) {
  const auto listener = prepare();
  open();
  // The refused request goes first, so the second connection also shows that the listener outlives
  // a refusal.
  const auto too_long = padded_request(listener, 8193);
  ASSERT_EQ(too_long.size(), 8193u);
  EXPECT_EQ(send_and_receive(listener.port, too_long), refused);

  const auto longest = padded_request(listener, 8192);
  ASSERT_EQ(longest.size(), 8192u);
  EXPECT_EQ(send_and_receive(listener.port, longest), returned);
}

TEST_F(ReturnListener, SilenceIsRefusedAfterThreeSecondsThenTheNextConnectionIsServed) {
  const auto listener = prepare();
  open();
  LoopbackClient silent(listener.port);
  ASSERT_TRUE(silent.connected());
  const auto start = std::chrono::steady_clock::now();
  // receive_all waits up to the hang limit, so it returns only once the listener answers and
  // closes.
  EXPECT_EQ(silent.receive_all(), refused);
  // Not before the three seconds; how much later depends on the machine's load.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2900ms);

  // The same listener still serves a well-formed request after the silent peer.
  EXPECT_EQ(send_and_receive(listener.port, request(listener)), returned);
}

TEST_F(ReturnListener, BytesAfterTheHeadArePartOfTheRequest) {
  const auto listener = prepare();
  open();
  // A second Host line placed after the empty line still counts as a header.
  const std::string second_host = "Host: 127.0.0.1:" + std::to_string(listener.port) + "\r\n";
  // Each case uses a fresh connection. Bytes after the head that are not valid UTF-8, or a header
  // value that is not, are refused; valid UTF-8 after the head is accepted.
  EXPECT_EQ(send_and_receive(listener.port, request(listener, "", second_host)), refused);
  EXPECT_EQ(send_and_receive(listener.port, request(listener, "", "\xFF")), refused);
  EXPECT_EQ(send_and_receive(listener.port, request(listener, "X-Name: \xC3\x28\r\n")), refused);
  EXPECT_EQ(send_and_receive(listener.port, request(listener, "", "body \xC3\xA9")), returned);
}

TEST_F(ReturnListener, PeersThatEndEarlyDoNotStopTheListener) {
  const auto listener = prepare();
  open();
  {
    // Sends part of the path, then ends its side; the listener answers the incomplete request with
    // a refusal.
    LoopbackClient half(listener.port);
    half.send("GET /oauth/callback/");
    half.shutdown_sending();
    EXPECT_EQ(half.receive_all(), refused);
  }
  {
    // Gone before the answer: the failed write is ignored.
    LoopbackClient gone(listener.port);
    gone.send(request(listener).substr(0, 20));
    gone.close();
  }
  EXPECT_EQ(send_and_receive(listener.port, request(listener)), returned);
}

// Before open_discord, the matching token alone is not enough.
TEST_F(ReturnListener, ReturnIsRefusedUntilOpenDiscordRecordsItsState) {
  const auto listener = prepare();
  EXPECT_EQ(send_and_receive(listener.port, request(listener)), refused);
  open();
  EXPECT_EQ(send_and_receive(listener.port, request(listener)), returned);
  EXPECT_TRUE(listener_ended(listener.port));
  // "(refused)" is send_and_receive's marker for a failed connect, not an answer from the
  // listener.
  EXPECT_EQ(send_and_receive(listener.port, request(listener)), "(refused)");
}

TEST_F(ReturnListener, ExpiredReturnIsRefusedWhileTheListenerKeepsWaiting) {
  const auto listener = prepare();
  open();
  // At 300 seconds after open the return is refused, and at 299 seconds it is accepted, so it
  // lives less than 300 seconds.
  fake_unix_seconds += 300;
  EXPECT_EQ(send_and_receive(listener.port, request(listener)), refused);
  EXPECT_EQ(send_and_receive(listener.port, request(listener)), refused);
  // Refusing an expired return leaves it pending and keeps the listener waiting.
  EXPECT_TRUE(pending_is(listener));
  fake_unix_seconds -= 1;
  EXPECT_EQ(send_and_receive(listener.port, request(listener)), returned);
}

TEST_F(ReturnListener, SecondPrepareEndsTheFirstListenerAndReplacesItsReturn) {
  const auto first = prepare();
  open();
  const auto second = prepare();
  EXPECT_TRUE(listener_ended(first.port));
  // The ending first listener leaves the second return alone.
  EXPECT_TRUE(pending_is(second));
  // The second prepare carries no Discord state until open() records one again.
  EXPECT_FALSE(take_snapshot()->discord_state.has_value());
  open();
  EXPECT_EQ(send_and_receive(second.port, request(second)), returned);
}

TEST_F(ReturnListener, WithdrawalEndsTheListener) {
  const auto listener = prepare();
  // open_discord without an authorization address withdraws the pending return.
  ASSERT_TRUE(open_discord(app_, caller(), *state_, std::nullopt).has_value());
  EXPECT_TRUE(listener_ended(listener.port));
}

TEST_F(ReturnListener, DeadlineEndsTheListenerAndRemovesItsReturn) {
  ListenerTimings short_lived;
  // With a 300 ms lifetime, the listener ends on its own within the hang limit that listener_ended
  // waits.
  short_lived.lifetime = 300ms;
  const auto listener = prepare(short_lived);
  EXPECT_TRUE(listener_ended(listener.port));
  EXPECT_FALSE(take_snapshot().has_value());
}

}  // namespace
}  // namespace vq::oauth
