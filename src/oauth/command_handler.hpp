#pragma once
// The one handler of the client's page commands: open_discord,
// prepare_discord and retry_connection.

#include "platform/api/command.hpp"

namespace vq::oauth {

// True when the call was one of the three commands (it is then answered,
// now or, for prepare_discord, by a task on the worker pool). False for any
// other name, unanswered, so the platform answers its not-found message.
// Main thread.
bool handle_command(platform::CommandCall call);

// The by-value entry for the platform; forwards to handle_command.
bool handle_command_call_once(platform::CommandCall call);

}  // namespace vq::oauth
