#include "platform/gtk/window_settings_check.hpp"

#include <gio/gio.h>

#include <string>

#include "url/url.hpp"

namespace vq::platform::gtk {
namespace {

Error unsupported(const WindowSettings& settings, const std::string& what) {
  return Error{"window " + settings.label + ": " + what + " not supported on this platform"};
}

// A URL with a host, of a scheme GIO has a proxy for. "socks" stands for
// all three SOCKS versions.
bool is_proxy_address(const std::string& text) {
  auto address = url::parse(text);
  if (!address || !address->host() || address->host()->serialize().empty()) return false;
  if (address->scheme() == "socks") return true;
  GProxy* proxy = g_proxy_get_default_for_protocol(address->scheme().c_str());
  if (proxy == nullptr) return false;
  g_object_unref(proxy);
  return true;
}

}  // namespace

Result<void> check_window_settings(const WindowSettings& s) {
  // GTK 3 has no setting for the frame's maximise and minimise buttons; the
  // GDK hint beneath gtk_window_set_deletable is one window managers may
  // ignore.
  if (!s.maximizable) return std::unexpected(unsupported(s, "windows that cannot be maximised are"));
  if (!s.minimizable) return std::unexpected(unsupported(s, "windows that cannot be minimised are"));
  // The window manager draws the frame's shadow (or none); GTK cannot take
  // it away. Kept, it is left to the desktop.
  if (!s.shadow) return std::unexpected(unsupported(s, "windows without a shadow are"));
  // GTK 3 paints through a window only with an RGBA visual under a
  // compositing manager, which the desktop may not run; not offered.
  if (s.transparent) return std::unexpected(unsupported(s, "transparent windows are"));
  // GTK 3 cannot keep a window out of screenshots or recordings.
  if (s.content_protected) return std::unexpected(unsupported(s, "content-protected windows are"));
  // A decorated window's title bar belongs to the window manager. Without
  // decorations there is none to show, so hidden holds.
  if (!s.title_bar_visible && s.decorations) {
    return std::unexpected(unsupported(s, "a hidden title bar on a decorated window is"));
  }
  // GTK 3 prefers a dark or light theme for the whole application, not for
  // one window.
  if (s.theme) return std::unexpected(unsupported(s, "a forced theme is"));
  // The web processes take no command line of ours.
  if (s.additional_browser_args) return std::unexpected(unsupported(s, "additional browser arguments are"));
  // WebKitGTK binds no zoom keys itself, so off holds; on would need keys of
  // our own.
  if (s.zoom_hotkeys_enabled) return std::unexpected(unsupported(s, "zoom hot keys are"));
  // WebKitGTK loads no browser extensions, so off holds.
  if (s.browser_extensions) return std::unexpected(unsupported(s, "browser extensions are"));
  // Link previews and general autofill: WebKitGTK offers neither, so either
  // value holds. Allowed (on) switches nothing off; not allowed (off) is
  // what happens anyway.
  // Data-store identifier: accepted and unused. The web view's data lives in
  // the data directory; WebKitGTK has no stores named by identifier.

  if (s.x.has_value() != s.y.has_value()) {
    return fail("window " + s.label + ": a position needs both x and y");
  }
  if (s.proxy_url && !is_proxy_address(*s.proxy_url)) {
    return fail("window " + s.label + ": the proxy address " + *s.proxy_url + " is not a proxy URL");
  }
  return {};
}

}  // namespace vq::platform::gtk
