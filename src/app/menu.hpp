#pragma once
// The application menu: the application submenu, Edit, and Game with full
// screen and a manual reconnect.

#include "platform/api/app.hpp"
#include "platform/api/menu.hpp"

namespace vq::app {

// Fails when an item cannot be built.
platform::Result<platform::Menu> build_app_menu();

// The application's one menu-event handler. Main thread.
void handle_menu_event(platform::App& app, const platform::MenuEvent& event);

}  // namespace vq::app
