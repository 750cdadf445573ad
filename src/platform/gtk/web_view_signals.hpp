#pragma once
// The web view's signals, each answered by a handler of its own that puts the
// question to the client's hooks (WebViewHandlers in window.hpp).

#include <memory>

#include "platform/api/window.hpp"
#include "platform/gtk/gobject_ref.hpp"

namespace vq::platform::gtk {

class GtkWebViewImpl;

// What the signal handlers of one web view share; owned by its window, used
// on the main thread only.
struct WebViewSignalState : std::enable_shared_from_this<WebViewSignalState> {
  explicit WebViewSignalState(WebViewHandlers hooks) : handlers(std::move(hooks)) {}

  WebViewHandlers handlers;
  // Set once the web view is made, before any signal is connected.
  std::shared_ptr<GtkWebViewImpl> webview;
  // Downloads the response policy let through, which need no second question.
  int approved_downloads = 0;
};

// Connects the signals of the web view and the download signal of its
// context. The handlers hold `state` weakly: once the window has let it go,
// policy questions get WebKit's own answer, and no new window, capture
// device or download is allowed.
void connect_web_view_signals(WebKitWebView* view, WebKitWebContext* context,
                              const std::shared_ptr<WebViewSignalState>& state);

}  // namespace vq::platform::gtk
