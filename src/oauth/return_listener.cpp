#include "oauth/return_listener.hpp"

#include <random>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/experimental/cancellation_condition.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "oauth/callback_request.hpp"
#include "oauth/request_head.hpp"
#include "platform/api/clock.hpp"
#include "url/utf8.hpp"
#include "vq/build_settings.hpp"

namespace vq::oauth {

namespace {

using asio::ip::tcp;
using asio::experimental::deferred;
using asio::experimental::make_parallel_group;
using asio::experimental::wait_for_one;

std::size_t random_start() {
  thread_local std::minstd_rand engine(std::random_device{}());
  return std::uniform_int_distribution<std::size_t>(0, 2)(engine);
}

// An operation of a group completed unless the group cancelled it.
bool completed(const std::error_code& error) { return error != asio::error::operation_aborted; }

template <class... Operations>
using GroupResults = typename decltype(make_parallel_group(std::declval<Operations>()...)
                                           .async_wait(wait_for_one(), asio::use_awaitable))::value_type;

template <class Tuple>
struct WithoutFirst;
template <class First, class... Rest>
struct WithoutFirst<std::tuple<First, Rest...>> {
  using type = std::tuple<Rest...>;
};

// Starts the operations together and waits for the first to complete; the
// others are then cancelled, and each of them that had completed by then
// keeps its own result. Gives every operation's results, in the order given.
template <class... Operations>
auto first_of(Operations... operations) -> asio::awaitable<typename WithoutFirst<GroupResults<Operations...>>::type> {
  auto results =
      co_await make_parallel_group(std::move(operations)...).async_wait(wait_for_one(), asio::use_awaitable);
  // The order of completion is not needed: what counts is what completed.
  co_return std::apply([](auto&&, auto&&... rest) { return std::tuple(std::move(rest)...); }, std::move(results));
}

struct Wakeup {
  ListenerEvent event = ListenerEvent::Cancelled;
  std::error_code accept_error;
  tcp::socket connection;
  tcp::endpoint peer;
};

// Waits for the first of cancellation, the deadline and a connection;
// whatever else had completed by then counts as ready too.
asio::awaitable<Wakeup> next_wakeup(tcp::acceptor& listener, asio::steady_timer& deadline,
                                    platform::OneshotReceiver& cancel) {
  tcp::endpoint peer;
  auto [cancel_error, deadline_error, accept_error, connection] = co_await first_of(
      cancel.async_wait(deferred), deadline.async_wait(deferred), listener.async_accept(peer, deferred));
  const std::array<bool, 3> ready = {completed(cancel_error), completed(deadline_error), completed(accept_error)};
  // From a random start, so that no event can starve the others when several are ready.
  const auto event = choose_ready_event(ready, random_start()).value_or(ListenerEvent::Cancelled);
  if (event != ListenerEvent::Connection && connection.is_open()) {
    // Accepted, but the listener ends: close it rather than leave it hanging.
    std::error_code ignored;
    connection.close(ignored);
  }
  co_return Wakeup{event, accept_error, std::move(connection), peer};
}

// The head and whatever followed it in the same reads, or nothing when the
// peer failed, went quiet past the deadline or sent too much.
asio::awaitable<std::optional<std::string>> read_request(tcp::socket& connection,
                                                         std::chrono::steady_clock::duration limit) {
  asio::steady_timer timer(connection.get_executor());
  timer.expires_after(limit);
  std::string buffer;
  buffer.reserve(max_request_bytes);
  std::array<char, max_read_bytes> chunk;
  for (;;) {
    auto [read_error, count, timer_error] =
        co_await first_of(connection.async_read_some(asio::buffer(chunk), deferred), timer.async_wait(deferred));
    if (completed(timer_error)) co_return std::nullopt;
    if (read_error || count == 0) co_return std::nullopt;
    switch (append_read(buffer, std::string_view(chunk.data(), count))) {
      case HeadProgress::NeedMore:
        break;
      case HeadProgress::TooLarge:
        co_return std::nullopt;
      case HeadProgress::Complete:
        co_return buffer;
    }
  }
}

// Writes until done, an error, a write that takes nothing, or the deadline.
// How it ended does not matter to the caller.
asio::awaitable<void> write_answer(tcp::socket& connection, std::string answer,
                                   std::chrono::steady_clock::duration limit) {
  asio::steady_timer timer(connection.get_executor());
  timer.expires_after(limit);
  co_await first_of(asio::async_write(connection, asio::buffer(answer), deferred), timer.async_wait(deferred));
}

// The tests that need the pending return, under the lock.
std::optional<url::Url> check_request(DiscordReturnState& state, std::string_view request, std::uint16_t port,
                                      const std::string& token) {
  auto pending = state.lock_pending();
  if (!*pending) return std::nullopt;
  const PendingReturn& current = **pending;
  if (current.token != token) return std::nullopt;
  if (platform::unix_seconds_now() >= current.expires_at) return std::nullopt;
  if (!current.discord_state) return std::nullopt;
  return validate_callback_request(request, port, token, *current.discord_state, state.game_root);
}

// A later prepare_discord may have put its own return in place meanwhile;
// that one is left alone.
void remove_own_return(DiscordReturnState& state, const std::string& token) {
  auto pending = state.lock_pending();
  if (*pending && (*pending)->token == token) pending->reset();
}

asio::awaitable<std::optional<url::Url>> serve_connection(tcp::socket& connection, std::uint16_t port,
                                                          const std::string& token, DiscordReturnState& state,
                                                          const ListenerTimings& timings) {
  std::optional<url::Url> outcome;
  if (auto request = co_await read_request(connection, timings.read_deadline)) {
    if (url::is_valid_utf8(*request)) outcome = check_request(state, *request, port, token);
  }
  co_await write_answer(connection, return_answer(outcome ? ReturnOutcome::Returned : ReturnOutcome::Invalid),
                        timings.write_deadline);
  std::error_code ignored;
  connection.close(ignored);
  co_return outcome;
}

// Serves loopback peers one connection at a time until one brings a valid
// return, which it gives; nothing when cancellation, the deadline or a failed
// accept comes first.
asio::awaitable<std::optional<url::Url>> serve_until_returned(tcp::acceptor& listener, asio::steady_timer& deadline,
                                                              platform::OneshotReceiver& cancel, std::uint16_t port,
                                                              const std::string& token, DiscordReturnState& state,
                                                              const ListenerTimings& timings) {
  for (;;) {
    Wakeup wakeup = co_await next_wakeup(listener, deadline, cancel);
    if (wakeup.event != ListenerEvent::Connection || wakeup.accept_error) co_return std::nullopt;
    if (!is_loopback_peer(wakeup.peer.address())) {
      std::error_code ignored;
      wakeup.connection.close(ignored);
      continue;
    }
    if (auto returned = co_await serve_connection(wakeup.connection, port, token, state, timings)) co_return returned;
  }
}

}  // namespace

std::optional<ListenerEvent> choose_ready_event(const std::array<bool, 3>& ready, std::size_t start) {
  for (std::size_t step = 0; step < ready.size(); ++step) {
    const std::size_t index = (start + step) % ready.size();
    if (ready[index]) return static_cast<ListenerEvent>(index);
  }
  return std::nullopt;
}

bool is_loopback_peer(const asio::ip::address& address) {
  if (address.is_v4()) return (address.to_v4().to_uint() >> 24) == 127;
  return address.to_v6() == asio::ip::address_v6::loopback();
}

void return_to_game(platform::App& app, const url::Url& return_url) {
  const auto window = app.get_window(build::main_window_label);
  if (!window) return;
  const auto webview = window->webview();
  if (!webview) return;
  (void)webview->navigate(return_url);
  (void)window->unminimize();
  (void)window->set_focus();
}

asio::awaitable<void> run_return_listener(tcp::acceptor listener, std::uint16_t port, std::string token,
                                          std::shared_ptr<DiscordReturnState> state, platform::App& app,
                                          platform::OneshotReceiver cancel, ListenerTimings timings) {
  asio::steady_timer deadline(co_await asio::this_coro::executor);
  deadline.expires_after(timings.lifetime);
  auto returned = co_await serve_until_returned(listener, deadline, cancel, port, token, *state, timings);

  // Withdrawn before the game is sent on, so that no later request finds it.
  remove_own_return(*state, token);
  if (returned) {
    (void)app.run_on_main_thread([&app, return_url = std::move(*returned)] { return_to_game(app, return_url); });
  }
  // Leaving closes the listening socket: its port stops accepting.
}

}  // namespace vq::oauth
