#include "oauth/return_state.hpp"

#include <system_error>

#include "navigation/address_checks.hpp"
#include "platform/api/fatal.hpp"
#include "vq/build_settings.hpp"

namespace vq::oauth {

namespace {

std::unique_lock<std::mutex> lock_or_die(std::mutex& mutex) {
  try {
    return std::unique_lock(mutex);
  } catch (const std::system_error&) {
    // A lock that cannot be taken leaves the record in an unknown state.
    fatal("could not lock the Discord return state");
  }
}

}  // namespace

DiscordReturnState::Locked::Locked(std::mutex& mutex, std::optional<PendingReturn>& pending)
    : lock_(lock_or_die(mutex)), pending_(&pending) {}

DiscordReturnState::Locked DiscordReturnState::lock_pending() { return Locked(mutex_, pending_); }

platform::Result<void> require_game_origin(const DiscordReturnState& state, const platform::CallerWindow& caller) {
  const auto refuse = [] { return platform::fail(std::string(game_origin_only_message)); };
  if (!caller.window || caller.window->label() != build::main_window_label) return refuse();
  if (!caller.webview) return refuse();
  // The address shown now, not the one the access check saw: the page may
  // have changed since.
  const auto current = caller.webview->url();
  if (!current) return refuse();
  if (!navigation::same_origin_without_credentials(*current, state.game_root)) return refuse();
  return {};
}

void cancel_pending_return(DiscordReturnState& state) {
  auto pending = state.lock_pending();
  if (!*pending) return;
  (*pending)->cancel.send();
  pending->reset();
}

}  // namespace vq::oauth
