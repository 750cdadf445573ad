#pragma once
// The two Discord commands as the client's command table runs them. Each
// answers its call exactly once: open_discord at once, prepare_discord from a
// task on the worker pool.

#include "platform/api/command.hpp"

namespace vq::oauth {

// Decodes the calling window, `oauth` and `authorizationUrl`, in this order,
// then runs open_discord. Main thread.
void run_open_discord(platform::CommandCall call);

// Starts prepare_discord_task on the worker pool: its body binds a socket and
// draws random bytes, which stay off the main thread.
void run_prepare_discord(platform::CommandCall call);

}  // namespace vq::oauth
