/*
 * Dispatches page commands by exact name through a fixed table of three name and handler pairs. On
 * a match the call is moved into that handler and handle_command returns true. With no match the
 * call is left unanswered and the result is false.
 */
#include "app/commands.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "app/recovery.hpp"
#include "oauth/discord_commands.hpp"

namespace vq::app {
namespace {

// retry_connection's result is given as the call's answer straight away.
void run_retry_connection(platform::CommandCall call) { call.answer(retry_connection(call)); }

struct Command {
  std::string_view name;
  void (*run)(platform::CommandCall call);
};

constexpr std::array<Command, 3> commands{{
    {"open_discord", &oauth::run_open_discord},
    {"prepare_discord", &oauth::run_prepare_discord},
    {"retry_connection", &run_retry_connection},
}};

}  // namespace

bool handle_command(platform::CommandCall call) {
  for (const Command& command : commands) {
    if (call.command() != command.name) continue;
    command.run(std::move(call));
    return true;
  }
  return false;
}

}  // namespace vq::app
