#include "oauth/discord_commands.hpp"

#include <utility>

#include "oauth/open_discord.hpp"
#include "oauth/prepare_discord.hpp"
#include "oauth/return_state.hpp"
#include "platform/api/app.hpp"
#include "platform/runtime/worker_pool.hpp"

namespace vq::oauth {

void run_open_discord(platform::CommandCall call) {
  // The first argument that fails is answered and nothing of the body runs.
  auto caller = call.window();
  if (!caller) return call.reject(caller.error().message);
  auto state = call.state<DiscordReturnState>("oauth");
  if (!state) return call.reject(state.error().message);
  auto authorization_url = call.optional_string("authorizationUrl");
  if (!authorization_url) return call.reject(authorization_url.error().message);
  call.answer(open_discord(call.app(), *caller, **state, *authorization_url));
}

void run_prepare_discord(platform::CommandCall call) {
  // Nobody waits for the task; it answers the page itself.
  auto& workers = call.app().workers();
  platform::spawn_or_end(workers.executor(), prepare_discord_task(std::move(call)), "the prepare_discord task failed");
}

}  // namespace vq::oauth
