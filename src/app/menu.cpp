/*
 * Builds the menu (application submenu, Edit with predefined items, Game with "fullscreen" and
 * "retry") and dispatches menu events by item id against window "main" and the registered
 * Connection.
 */
#include "app/menu.hpp"

#include "app/connection.hpp"
#include "app/recovery.hpp"
#include "config/app_configuration.hpp"
#include "platform/api/fatal.hpp"
#include "vq/build_settings.hpp"

namespace vq::app {

platform::Result<platform::Menu> build_app_menu() {
  using platform::PredefinedMenuItem;
  auto fullscreen = platform::build_menu_item("fullscreen", "Toggle Fullscreen", "F11");
  // A failure of either custom item fails the whole menu, and setup then returns that error.
  if (!fullscreen) return std::unexpected(fullscreen.error());
  auto retry = platform::build_menu_item("retry", "Reconnect to Game");
  if (!retry) return std::unexpected(retry.error());

  platform::Submenu game{"Game", {*fullscreen, *retry}};
  platform::Submenu edit{"Edit",
                         {PredefinedMenuItem::Undo, PredefinedMenuItem::Redo, PredefinedMenuItem::Cut,
                          PredefinedMenuItem::Copy, PredefinedMenuItem::Paste, PredefinedMenuItem::SelectAll}};
  platform::Submenu application{std::string(config::product_name), {PredefinedMenuItem::About, PredefinedMenuItem::Quit}};
  return platform::Menu{{std::move(application), std::move(edit), std::move(game)}};
}

void handle_menu_event(platform::App& app, const platform::MenuEvent& event) {
  auto window = app.get_window(build::main_window_label);
  // Events that arrive after window "main" is gone are ignored.
  if (!window) return;
  auto connection = app.state<Connection>();
  // Setup registers it before the menu exists.
  if (!connection) fatal("menu event: no registered state of type vq::app::Connection");

  if (event.id == "retry") {
    show_recovery(*window, *connection);
    // Also when the screen was up already: the monitor then probes sooner.
    connection->notify.notify_one();
  } else if (event.id == "fullscreen") {
    // When the full-screen state cannot be read nothing changes; the setter's result is dropped.
    auto fullscreen = window->is_fullscreen();
    if (fullscreen) (void)window->set_fullscreen(!*fullscreen);
  }
}

}  // namespace vq::app
