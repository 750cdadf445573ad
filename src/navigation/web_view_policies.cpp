#include "navigation/web_view_policies.hpp"

#include <string>

#include "config/app_configuration.hpp"
#include "navigation/address_checks.hpp"
#include "platform/api/clock.hpp"

namespace vq::navigation {
namespace {

bool is_credential_free_https(const url::Url& target) {
  return target.scheme() == "https" && target.username().empty() && !target.password().has_value();
}

// The opener's answer is dropped: a browser that cannot open is no reason to
// let the page navigate away.
void open_in_browser(platform::App& app, const url::Url& target) { (void)app.open_url(target.href()); }

}  // namespace

bool allow_navigation(platform::App& app, app::Connection& connection, const url::Url& target) {
  if (same_origin_without_credentials(target, connection.game_root)) return true;
  if (is_local_recovery_url(target)) {
    if (connection.allow_recovery_navigation.exchange(false, std::memory_order_acq_rel)) return true;
  }
  if (is_credential_free_https(target)) open_in_browser(app, target);
  return false;
}

platform::NewWindowResponse deny_new_window(platform::App& app, const url::Url& target,
                                            const platform::NewWindowFeatures&) {
  if (is_credential_free_https(target)) open_in_browser(app, target);
  return platform::NewWindowResponse::Deny;
}

bool refuse_download(platform::WebView&, const platform::DownloadEvent&) { return false; }

bool deny_media_capture(platform::WebView&, platform::MediaDevice) { return false; }

void on_game_page_load(app::Connection& connection, platform::WebView& webview, const url::Url& page,
                       platform::PageLoadEvent event) {
  if (!same_origin_without_credentials(page, connection.game_root)) return;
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

}  // namespace vq::navigation
