#include "app/recovery.hpp"

#include "config/shell_assets.hpp"
#include "navigation/address_checks.hpp"
#include "platform/api/fatal.hpp"
#include "vq/build_settings.hpp"

namespace vq::app {

void show_recovery(platform::Window& window, Connection& connection) {
  if (connection.recovering.exchange(true, std::memory_order_acq_rel)) return;
  // No game page load is timed while the screen is up.
  connection.load_started_at.store(0, std::memory_order_release);
  // Set before the request, so the navigation policy finds it when asked.
  connection.allow_recovery_navigation.store(true, std::memory_order_release);

  auto target = url::parse(config::recovery_screen_url);
  if (!target) fatal("the recovery screen's address does not parse");
  auto webview = window.webview();
  if (webview && webview->navigate(*target)) return;
  // The permission stays: the navigation policy is the only one to take it back.
  connection.recovering.store(false, std::memory_order_release);
}

platform::CommandAnswer retry_connection(const platform::CommandCall& call) {
  auto caller = call.window();
  if (!caller) return std::unexpected(caller.error().message);
  auto connection = call.state<Connection>("state");
  if (!connection) return std::unexpected(connection.error().message);

  if (caller->window->label() != build::main_window_label) return platform::refuse(retry_refused_message);
  auto address = caller->webview->url();
  if (!address || !navigation::is_local_recovery_url(*address)) {
    return platform::refuse(retry_refused_message);
  }
  (*connection)->notify.notify_one();
  return nlohmann::json(nullptr);
}

}  // namespace vq::app
