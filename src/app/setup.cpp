/*
 * Runs once when the platform's event loop is ready. It checks that the first configured window
 * points at the production origin and derives the game root. It registers the Connection and the
 * Discord return state, creates the webview data directory and builds window "main" with the
 * launch URL, the page script and the handlers. Then it installs the menu and the close handler
 * and starts the monitor. The one Connection is shared by the app's state, the navigation and
 * page-load handlers and the monitor.
 */
#include "app/setup.hpp"

#include <pthread.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "app/connection_monitor.hpp"
#include "app/launch_url.hpp"
#include "app/main_window.hpp"
#include "app/menu.hpp"
#include "app/page_script.hpp"
#include "navigation/address_checks.hpp"
#include "navigation/production_origin.hpp"
#include "navigation/web_view_policies.hpp"
#include "oauth/return_state.hpp"
#include "platform/api/clock.hpp"
#include "platform/api/fatal.hpp"

namespace vq::app {
namespace {

using platform::fail;

// The detached thread holds its own shared_ptr, so the Connection outlives setup; `app` is
// captured by reference.
void start_monitor_thread(platform::App& app, std::shared_ptr<Connection> connection) {
  std::thread([&app, connection = std::move(connection)]() mutable {
    ::pthread_setname_np(::pthread_self(), "monitor");
    run_connection_monitor(app, std::move(connection));
  }).detach();
}

platform::WebViewHandlers web_view_handlers(platform::App& app, const std::shared_ptr<Connection>& connection) {
  platform::WebViewHandlers handlers;
  // Consults and consumes allow_recovery_navigation, which show_recovery sets just before it
  // navigates.
  handlers.navigation = [&app, connection](const url::Url& target) {
    return navigation::allow_navigation(app, connection->game_root, connection->allow_recovery_navigation, target);
  };
  handlers.new_window = [&app](const url::Url& target, const platform::NewWindowFeatures& features) {
    return navigation::deny_new_window(app, target, features);
  };
  handlers.media_permission = navigation::deny_media_capture;
  handlers.download = navigation::refuse_download;
  handlers.page_load = [connection](platform::WebView& webview, const url::Url& page, platform::PageLoadEvent event) {
    on_game_page_load(*connection, webview, page, event);
  };
  return handlers;
}

platform::Result<void> set_application_menu(platform::App& app) {
  auto menu = build_app_menu();
  if (!menu) return std::unexpected(menu.error());
  auto previous = app.set_menu(std::move(*menu));
  if (!previous) return std::unexpected(previous.error());
  app.on_menu_event(handle_menu_event);
  return {};
}

}  // namespace

platform::Result<void> setup(platform::App& app, platform::StateFlags saved_window_properties,
                             const SetupHooks& hooks) {
  const auto& windows = app.config().windows;
  if (windows.empty()) fatal("main window configuration");
  const platform::WindowSettings& settings = windows.front();

  const auto* configured = std::get_if<platform::ExternalAddress>(&settings.address);
  // A window that does not name an external address fails setup.
  if (configured == nullptr) return fail("Expected a remote game URL");

  auto production = url::parse(navigation::production_origin);
  if (!production) fatal("the production origin does not parse");
  // Credentials in the configured address also fail here, since the check rejects them.
  if (!navigation::same_origin_without_credentials(configured->url, *production)) {
    return fail("Release builds require the production HTTPS origin");
  }

  url::Url game_root = configured->url;
  game_root.set_path("/");
  game_root.remove_query();
  game_root.remove_fragment();

  // The timer starts now, so the first load is timed from setup, before any Started event.
  auto connection = std::make_shared<Connection>(game_root, platform::unix_seconds_now());
  auto discord = std::make_shared<oauth::DiscordReturnState>(game_root);
  app.manage(discord);
  app.manage(connection);

  auto data_dir = app.app_data_dir();
  if (!data_dir) return std::unexpected(data_dir.error());
  const std::filesystem::path webview_dir = *data_dir / "webview";
  std::error_code error;
  // An existing directory is no error.
  std::filesystem::create_directories(webview_dir, error);
  if (error) return fail(error.message());

  platform::WindowOptions options;
  options.settings = settings;
  // The window opens the stamped launch URL, not the configured address.
  options.settings.address = platform::ExternalAddress{launch_url(game_root)};
  options.settings.data_directory = webview_dir;
  options.settings.data_store_identifier = data_store_identifier;
  options.initialization_scripts.push_back(build_page_script(game_root));
  options.handlers = web_view_handlers(app, connection);

  auto window = app.build_window(std::move(options));
  if (!window) return std::unexpected(window.error());

  // A menu failure is returned after the window already exists.
  if (auto menu = set_application_menu(app); !menu) return menu;

  (*window)->on_window_event([&app, saved_window_properties](const platform::WindowEvent& event) {
    on_main_window_close_requested(app, saved_window_properties, event);
  });

  // A caller's hook takes the place of the detached thread; setup's own reference passes to
  // whichever starts.
  if (hooks.start_monitor) {
    hooks.start_monitor(app, std::move(connection));
  } else {
    start_monitor_thread(app, std::move(connection));
  }
  return {};
}

}  // namespace vq::app
