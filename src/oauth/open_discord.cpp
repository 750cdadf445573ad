#include "oauth/open_discord.hpp"

#include <utility>

#include "oauth/authorization_url.hpp"
#include "platform/api/clock.hpp"

namespace vq::oauth {

using platform::refuse;

std::string browser_open_error(platform::Error error) {
  (void)std::move(error);
  return std::string(browser_failed_message);
}

platform::CommandAnswer open_discord(platform::App& app, const platform::CallerWindow& caller,
                                     DiscordReturnState& state, const std::optional<std::string>& authorization_url) {
  if (auto allowed = require_game_origin(state, caller); !allowed) return std::unexpected(allowed.error().message);

  if (!authorization_url) {
    cancel_pending_return(state);
    return nullptr;
  }

  // Every field is tested before the lock, so an invalid URL never touches
  // the pending return and the page may try again.
  const auto authorization = check_authorization_url(*authorization_url, state.game_root);
  if (!authorization) return refuse(invalid_authorization_message);

  {
    auto pending = state.lock_pending();
    if (!*pending) return refuse(no_pending_return_message);
    PendingReturn& current = **pending;
    if (current.expires_at <= platform::unix_seconds_now()) return refuse(expired_or_opened_message);
    if (current.discord_state) return refuse(expired_or_opened_message);
    // The check above admitted exactly one, non-empty, state pair.
    auto state_pair = find_state_pair(authorization->query().value_or(std::string()));
    current.discord_state = state_pair ? owned_query_value(std::move(*state_pair)) : std::string();
  }

  // The recorded state stays even if the browser does not open: this return
  // cannot be opened twice.
  if (auto opened = app.open_url(authorization->href()); !opened) return std::unexpected(browser_open_error(std::move(opened.error())));
  return nullptr;
}

}  // namespace vq::oauth
