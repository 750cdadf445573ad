#pragma once
// open_discord: records the `state` of an accepted Discord authorization URL
// in the pending return and opens the URL in the default browser; without a
// URL it withdraws the pending return.

#include <optional>
#include <string>
#include <string_view>

#include "oauth/return_state.hpp"
#include "platform/api/app.hpp"
#include "platform/api/command.hpp"
#include "platform/api/error.hpp"

namespace vq::oauth {

inline constexpr std::string_view invalid_authorization_message = "Invalid Discord authorization";
inline constexpr std::string_view no_pending_return_message = "No pending Discord return";
inline constexpr std::string_view expired_or_opened_message = "Expired or already opened Discord authorization";
inline constexpr std::string_view browser_failed_message = "Could not open the default browser";

// On the main thread, to its end; waits for the system opener.
platform::CommandAnswer open_discord(platform::App& app, const platform::CallerWindow& caller,
                                     DiscordReturnState& state, const std::optional<std::string>& authorization_url);

// The opener's own error is not shown to the page.
std::string browser_open_error(platform::Error error);

}  // namespace vq::oauth
