#pragma once
// The client's page commands, by name: open_discord, prepare_discord and
// retry_connection.

#include "platform/api/command.hpp"

namespace vq::app {

// True when the call names one of the three commands exactly; it is then
// answered once, at once or, for prepare_discord, by a task on the worker
// pool. False for any other name, unanswered, so the platform answers its
// not-found message. Main thread.
bool handle_command(platform::CommandCall call);

}  // namespace vq::app
