/*
 * Feeds window "main"'s events into shared state: game page loads set Connection::load_started_at
 * for the monitor's stuck test, and a close request saves the window state and exits.
 */
#include "app/main_window.hpp"

#include <cstdint>
#include <string>

#include "config/app_configuration.hpp"
#include "navigation/address_checks.hpp"
#include "platform/api/clock.hpp"

namespace vq::app {

void on_game_page_load(Connection& connection, platform::WebView& webview, const url::Url& page,
                       platform::PageLoadEvent event) {
  if (!navigation::same_origin_without_credentials(page, connection.game_root)) return;
  // Started stores the current second; any other event stores 0 and ends the timing. Pages off the
  // game origin, such as the recovery screen, leave the timer as it is.
  std::uint64_t value = event == platform::PageLoadEvent::Started ? platform::unix_seconds_now() : 0;
  connection.load_started_at.store(value, std::memory_order_release);
  if (auto window = webview.window()) (void)window->set_title(std::string(config::product_name));
}

void on_main_window_close_requested(platform::App& app, platform::StateFlags saved,
                                    const platform::WindowEvent& event) {
  if (event.kind != platform::WindowEventKind::CloseRequested) return;
  (void)app.save_window_state(saved);
  app.exit(0);
}

}  // namespace vq::app
