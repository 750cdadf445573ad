#include "oauth/command_handler.hpp"

#include <exception>
#include <string_view>
#include <utility>

#include <asio/co_spawn.hpp>

#include "app/recovery.hpp"
#include "oauth/open_discord.hpp"
#include "oauth/prepare_discord.hpp"
#include "oauth/return_state.hpp"
#include "platform/api/app.hpp"
#include "platform/api/fatal.hpp"
#include "platform/runtime/worker_pool.hpp"

namespace vq::oauth {

namespace {

void answer(const platform::CommandCall& call, platform::CommandAnswer result) {
  if (result) {
    call.resolve(std::move(*result));
  } else {
    call.reject(std::move(result.error()));
  }
}

// Arguments in order: the calling window, `oauth`, `authorizationUrl`. The
// first that fails is answered and nothing of the body runs.
void run_open_discord(const platform::CommandCall& call) {
  auto caller = call.window();
  if (!caller) return call.reject(caller.error().message);
  auto state = call.state<DiscordReturnState>("oauth");
  if (!state) return call.reject(state.error().message);
  auto authorization_url = call.optional_string("authorizationUrl");
  if (!authorization_url) return call.reject(authorization_url.error().message);
  answer(call, open_discord(call.app(), *caller, **state, *authorization_url));
}

}  // namespace

bool handle_command(platform::CommandCall call) {
  const std::string_view name = call.command();
  switch (name.size()) {
    case 12:
      if (name != "open_discord") return false;
      run_open_discord(call);
      return true;
    case 15: {
      if (name != "prepare_discord") return false;
      // Its body binds a socket and draws random bytes: off the main thread.
      // Nobody waits for the task; it answers the page itself.
      auto& workers = call.app().workers();
      asio::co_spawn(workers.executor(), prepare_discord_task(std::move(call)), [](std::exception_ptr failure) {
        if (failure) fatal("the prepare_discord task failed");
      });
      return true;
    }
    case 16:
      if (name != "retry_connection") return false;
      answer(call, app::retry_connection(call));
      return true;
    default:
      return false;
  }
}

bool handle_command_call_once(platform::CommandCall call) { return handle_command(std::move(call)); }

}  // namespace vq::oauth
