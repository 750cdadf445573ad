/*
 * Policies for window "main"'s webview. Navigation stays inside the game origin, the recovery
 * screen is admitted once per permission, and any other credential-free https target goes to the
 * system browser and is refused. New windows, downloads and media capture are always refused.
 */
#include "navigation/web_view_policies.hpp"

#include "navigation/address_checks.hpp"

namespace vq::navigation {
namespace {

// The scheme must be exactly https: http, mailto and the recovery forms never reach the browser.
bool is_credential_free_https(const url::Url& target) {
  return target.scheme() == "https" && target.username().empty() && !target.password().has_value();
}

// The opener's answer is dropped: a browser that cannot open is no reason to
// let the page navigate away.
void open_in_browser(platform::App& app, const url::Url& target) { (void)app.open_url(target.href()); }

}  // namespace

bool allow_navigation(platform::App& app, const url::Url& game_root, std::atomic<bool>& recovery_permission,
                      const url::Url& target) {
  if (same_origin_without_credentials(target, game_root)) return true;
  if (is_local_recovery_url(target)) {
    // The exchange consumes the permission, so a second navigation to the recovery screen without
    // a fresh show_recovery is refused.
    if (recovery_permission.exchange(false, std::memory_order_acq_rel)) return true;
  }
  if (is_credential_free_https(target)) open_in_browser(app, target);
  return false;
}

platform::NewWindowResponse deny_new_window(platform::App& app, const url::Url& target,
                                            const platform::NewWindowFeatures&) {
  if (is_credential_free_https(target)) open_in_browser(app, target);
  // A new window is always denied; an https target opens outside instead.
  return platform::NewWindowResponse::Deny;
}

// Downloads are always refused, as is media capture below.
bool refuse_download(platform::WebView&, const platform::DownloadEvent&) { return false; }

bool deny_media_capture(platform::WebView&, platform::MediaDevice) { return false; }

}  // namespace vq::navigation
