/*
 * Assembles the application on a builder (window-state saving of size, position and maximised
 * state, the opener, the command handler and setup), builds the configuration on a thread with the
 * configuration stack size, then hands both to the platform's run; every way out ends the process.
 */
#include "app/desktop_client.hpp"

#include <optional>
#include <string>

#include "app/commands.hpp"
#include "app/config_thread.hpp"
#include "app/setup.hpp"
#include "config/app_configuration.hpp"
#include "config/shell_assets.hpp"
#include "platform/api/app_builder.hpp"
#include "platform/api/fatal.hpp"

namespace vq::app {
namespace {

constexpr platform::StateFlags saved_window_properties =
    platform::StateFlags::Size | platform::StateFlags::Position | platform::StateFlags::Maximized;

}  // namespace

void run_desktop_client() {
  platform::AppBuilder builder;
  builder.window_state(platform::WindowStateOptions{".window-state.json", saved_window_properties, {}, {}})
      .opener()
      .command_handler(handle_command)
      .setup([](platform::App& app) { return setup(app, saved_window_properties); });

  std::optional<platform::AppConfiguration> config;
  // `config` is written by the worker and read only after run_on_thread_with_stack has waited for
  // it; when the thread fails, the process ends before *config is read.
  auto built = run_on_thread_with_stack(configuration_stack_size, [&config] {
    config = config::build_app_configuration(config::shell_assets());
  });
  if (!built) fatal(built.error().message);

  // Whatever build_and_run returns is reported as a failure and ends the process.
  platform::Error error = platform::build_and_run(std::move(builder), std::move(*config));
  fatal("failed to run " + std::string(config::product_name) + " desktop client: " + error.message);
}

}  // namespace vq::app
