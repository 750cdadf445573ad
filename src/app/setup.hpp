#pragma once
// The step the platform runs once on the main thread when its event loop is
// ready: checks the configured game address, creates the shared records and
// opens window "main" with its handlers, menu and connection monitor.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/connection.hpp"
#include "platform/api/app.hpp"
#include "platform/api/window_state.hpp"

namespace vq::app {

// The persistent website data store's identifier: the ASCII bytes of
// "VornelQuiskGame1".
inline constexpr std::array<std::uint8_t, 16> data_store_identifier = {
    'V', 'o', 'r', 'n', 'e', 'l', 'Q', 'u', 'i', 's', 'k', 'G', 'a', 'm', 'e', '1'};

struct SetupHooks {
  // Starts the connection monitor; by default on a detached thread of its own.
  std::function<void(platform::App&, std::shared_ptr<Connection>)> start_monitor;
};

platform::Result<void> setup(platform::App& app, platform::StateFlags saved_window_properties,
                             const SetupHooks& hooks = {});

}  // namespace vq::app
