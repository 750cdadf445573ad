// Bench: one loopback return listener, 500 over-long requests in a row, then
// a valid return. Memory per connection must stay bounded (the buffer never
// grows past 8192 bytes, and nothing is kept between connections).

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fake_platform.hpp"
#include "loopback_client.hpp"
#include "oauth/open_discord.hpp"
#include "oauth/prepare_discord.hpp"
#include "oauth/request_head.hpp"
#include "oauth/return_state.hpp"
#include "vq/build_settings.hpp"

namespace {

using vq::oauth::testing_support::LoopbackClient;

// Measures the loopback return listener that prepare_discord sets up and open_discord arms. It
// sends 500 requests of 8193 bytes each, one more than the 8192-byte buffer the listener may hold,
// and times each refusal. It samples resident memory before and after that loop, then checks that
// one well-formed return still gets the Returned answer. resident_kib reads the second field of
// /proc/self/statm, resident pages, and converts it to KiB with the page size; for example, 3000
// pages of 4096 bytes give 12000 KiB. The exit status is 0 only when all 500 requests were
// refused, the valid return matched and growth stayed under 1024 KiB.
long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main() {
  constexpr int connections = 500;
  const auto game_root = *vq::url::parse("https://play.vornelquisk.com/");

  vq::test::FakeApp app;
  auto main_window = app.add_window("main");
  main_window->fake_webview()->set_url(game_root);
  auto state = std::make_shared<vq::oauth::DiscordReturnState>(game_root);
  const vq::platform::CallerWindow caller{main_window, main_window->webview()};

  const auto prepared = vq::oauth::prepare_discord(app, caller, state);
  if (!prepared) {
    std::fprintf(stderr, "prepare_discord failed: %s\n", prepared.error().c_str());
    return 1;
  }
  // The prepared value is the listener's address as text; its port is where every client connects,
  // and its last path segment is the token each request path must carry.
  const auto address = *vq::url::parse(prepared->get<std::string>());
  const std::uint16_t port = *address.port();
  const std::string token = address.path_segments().back();
  const std::string authorization = "https://" + std::string(vq::build::discord_authorize_host) +
                                    "/oauth2/authorize?client_id=" + std::string(vq::build::discord_client_id) +
                                    "&response_type=code&state=s1&redirect_uri=https://play.vornelquisk.com/";
  // The listener is only exercised after open_discord has accepted the authorization URL; a
  // refusal ends the bench with status 1, as a failed prepare_discord does.
  if (!vq::oauth::open_discord(app, caller, *state, authorization)) {
    std::fprintf(stderr, "open_discord failed\n");
    return 1;
  }

  const std::string refused = vq::oauth::return_answer(vq::oauth::ReturnOutcome::Invalid);
  const std::string returned = vq::oauth::return_answer(vq::oauth::ReturnOutcome::Returned);
  const std::string head = "GET /oauth/callback/" + token + "?code=c&state=s1 HTTP/1.1\r\nHost: 127.0.0.1:" +
                           std::to_string(port) + "\r\nX-Pad: ";
  // The padding makes the whole request exactly 8193 bytes: head, then 8193 - head.size() - 4 'p'
  // bytes, then the 4-byte "\r\n\r\n". A 100-byte head gets 8089 'p' bytes, and 100 + 8089 + 4 =
  // 8193.
  std::string too_long = head + std::string(8193 - head.size() - 4, 'p') + "\r\n\r\n";

  const long before = resident_kib();
  std::vector<double> millis;
  millis.reserve(connections);
  int answered = 0;
  // Each iteration opens a fresh connection, so the timing covers connecting, sending and reading
  // the whole answer.
  for (int i = 0; i < connections; ++i) {
    const auto start = std::chrono::steady_clock::now();
    LoopbackClient client(port);
    client.send(too_long);
    const bool ok = client.receive_all() == refused;
    millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    answered += ok ? 1 : 0;
  }
  const long after = resident_kib();

  // The well-formed return comes after all 500 refusals, so it shows that the listener still
  // serves a valid request after them.
  LoopbackClient last(port);
  last.send("GET /oauth/callback/" + token + "?code=c&state=s1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
            "\r\n\r\n");
  const bool valid_answered = last.receive_all() == returned;

  std::sort(millis.begin(), millis.end());
  std::printf("connections of %zu bytes answered 400: %d of %d\n", too_long.size(), answered, connections);
  // The samples are sorted, so with 500 of them the median is index 250 and the p90 is index 450.
  std::printf("median time per 400 answer: %.3f ms (p90 %.3f ms)\n", millis[millis.size() / 2],
              millis[millis.size() * 9 / 10]);
  std::printf("resident memory: %ld KiB before, %ld KiB after, growth %ld KiB (target < 1024 KiB)\n", before, after,
              after - before);
  std::printf("valid return answered 200: %s\n", valid_answered ? "yes" : "no");
  return answered == connections && valid_answered && after - before < 1024 ? 0 : 1;
}
