#pragma once
// The loopback return listener: one task per prepared return, on a strand of
// the worker pool. It serves loopback peers one connection at a time, answers
// each with the return page or the refusal, and after the first valid return
// sends the game window to the return URL and ends.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>
#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>

#include "oauth/return_state.hpp"
#include "platform/api/app.hpp"
#include "platform/runtime/oneshot.hpp"
#include "url/url.hpp"

namespace vq::oauth {

struct ListenerTimings {
  // From the listener's start, on the monotonic clock; not restarted per connection.
  std::chrono::steady_clock::duration lifetime = std::chrono::seconds(return_lifetime_seconds);
  // From the acceptance of a connection until its head is complete.
  std::chrono::steady_clock::duration read_deadline = std::chrono::seconds(3);
  // For writing the whole answer.
  std::chrono::steady_clock::duration write_deadline = std::chrono::seconds(2);
};

// The listener task. `listener` is bound and listening; it, `cancel`'s
// receiver and the task itself use the same strand. `app` outlives the task.
asio::awaitable<void> run_return_listener(asio::ip::tcp::acceptor listener, std::uint16_t port, std::string token,
                                          std::shared_ptr<DiscordReturnState> state, platform::App& app,
                                          platform::OneshotReceiver cancel, ListenerTimings timings = {});

// Runs on the main thread: navigates window "main" to `return_url`,
// unminimises it and focuses it. Errors are ignored; without window "main"
// nothing happens.
void return_to_game(platform::App& app, const url::Url& return_url);

// IPv4 127.0.0.0/8 and IPv6 ::1 only; an IPv4-mapped address is not loopback.
bool is_loopback_peer(const asio::ip::address& address);

// The events the listener waits for, in a fixed order.
enum class ListenerEvent : std::size_t { Cancelled = 0, DeadlineReached = 1, Connection = 2 };

// The first ready event, trying from `start` in cyclic order.
std::optional<ListenerEvent> choose_ready_event(const std::array<bool, 3>& ready, std::size_t start);

}  // namespace vq::oauth
