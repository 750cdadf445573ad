#pragma once
// Assembles the application before it runs.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/api/app.hpp"
#include "platform/api/app_configuration.hpp"
#include "platform/api/command.hpp"
#include "platform/api/error.hpp"
#include "platform/api/window_state.hpp"

namespace vq::platform {

// Authenticates page-interface messages for one run; never leaves the process
// except inside the bridge script the platform injects.
using PageKey = std::array<std::uint8_t, 16>;

using SetupStep = std::function<Result<void>(App& app)>;

class AppBuilder {
 public:
  // Draws the page key from the secure random source; ends the process when
  // it cannot.
  AppBuilder();

  AppBuilder& window_state(WindowStateOptions options);
  AppBuilder& opener();
  // Replaces the default handler, which handles no command.
  AppBuilder& command_handler(CommandHandler handler);
  // Replaces the default setup, which does nothing. Runs once on the main
  // thread when the event loop is ready; an error ends the process.
  AppBuilder& setup(SetupStep step);

  const PageKey& page_key() const { return page_key_; }
  const std::optional<WindowStateOptions>& window_state_options() const { return window_state_; }
  bool has_opener() const { return opener_; }
  const CommandHandler& handler() const { return handler_; }
  const SetupStep& setup_step() const { return setup_; }

 private:
  PageKey page_key_{};
  std::optional<WindowStateOptions> window_state_;
  bool opener_ = false;
  CommandHandler handler_;
  SetupStep setup_;
};

// Builds the application and runs its event loop on the calling (main)
// thread. When the loop ends the platform ends the process with the requested
// exit status, so this returns only the error that stopped the build or the
// start.
Error build_and_run(AppBuilder builder, AppConfiguration config);

// The message the platform writes before it ends the process on a setup error.
inline constexpr std::string_view setup_failure_message = "failed to set up the application: ";

}  // namespace vq::platform
