#pragma once
// Switching window "main" to the built-in recovery screen, and the screen's
// request for another attempt.

#include <string_view>

#include "app/connection.hpp"
#include "platform/api/command.hpp"
#include "platform/api/window.hpp"

namespace vq::app {

inline constexpr std::string_view retry_refused_message = "Only the local recovery screen may retry";

// Shows the recovery screen in `window` unless it is shown or being shown
// already. Any thread; exactly one of two concurrent callers navigates.
void show_recovery(platform::Window& window, Connection& connection);

// The body of the command `retry_connection`: decodes the calling window, then
// the registered Connection (argument "state"); accepts only window "main"
// showing the recovery screen, wakes the monitor and answers null. Main thread.
platform::CommandAnswer retry_connection(const platform::CommandCall& call);

}  // namespace vq::app
