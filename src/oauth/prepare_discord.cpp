#include "oauth/prepare_discord.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <system_error>

#include <asio/ip/address_v4.hpp>
#include <asio/strand.hpp>

#include "platform/api/clock.hpp"
#include "platform/runtime/worker_pool.hpp"
#include "url/ascii.hpp"

namespace vq::oauth {

namespace {

using asio::ip::tcp;
using platform::refuse;

}  // namespace

platform::CommandAnswer prepare_discord(platform::App& app, const platform::CallerWindow& caller,
                                        const std::shared_ptr<DiscordReturnState>& state, RandomFill random,
                                        ListenerTimings timings) {
  // The caller's origin is checked before cancel_pending_return runs, so a refused caller returns
  // before any pending return is touched.
  if (auto allowed = require_game_origin(*state, caller); !allowed) return std::unexpected(allowed.error().message);

  cancel_pending_return(*state);

  // The listener, its cancel channel and its task share one strand.
  const asio::any_io_executor strand = asio::make_strand(app.workers().executor());
  tcp::acceptor listener(strand);
  std::error_code error;
  listener.open(tcp::v4(), error);
  // Port 0 lets the operating system choose a free port, which is read back below.
  if (!error) listener.bind(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0), error);
  if (!error) listener.listen(asio::socket_base::max_listen_connections, error);
  if (error) return refuse(prepare_failed_message);  // leaving closes the socket

  const tcp::endpoint local = listener.local_endpoint(error);
  if (error || !(local.address().is_v4() || local.address().is_v6())) return refuse(port_failed_message);
  const std::uint16_t port = local.port();

  std::array<std::byte, 32> secret;
  if (!random(secret)) return refuse(random_failed_message);
  std::string token = url::lower_hex(secret);

  std::string address = "http://127.0.0.1:" + std::to_string(port) + "/oauth/callback/" + token;

  // The sender is stored in the pending record below and the receiver goes to the listener task.
  auto [sender, receiver] = platform::make_oneshot(strand);

  {
    auto pending = state->lock_pending();
    // Replacing drops the earlier return here, under the lock, which closes
    // its channel and so ends its listener.
    *pending = PendingReturn{token, std::nullopt, platform::unix_seconds_now() + return_lifetime_seconds,
                             std::move(sender)};
  }

  // Recorded first, so the listener never sees a return that is not there yet.
  platform::spawn_or_end(
      strand, run_return_listener(std::move(listener), port, std::move(token), state, app, std::move(receiver), timings),
      "the Discord return listener failed");

  return nlohmann::json(std::move(address));
}

asio::awaitable<void> prepare_discord_task(platform::CommandCall call) {
  auto caller = call.window();
  // Each failed decode rejects the call and ends the task, so the call is answered once on every
  // path.
  if (!caller) {
    call.reject(caller.error().message);
    co_return;
  }
  auto state = call.state<DiscordReturnState>("oauth");
  if (!state) {
    call.reject(state.error().message);
    co_return;
  }
  call.answer(prepare_discord(call.app(), *caller, *state));
}

}  // namespace vq::oauth
