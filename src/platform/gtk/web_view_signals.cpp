#include "platform/gtk/web_view_signals.hpp"

#include <optional>

#include "platform/gtk/gtk_window.hpp"
#include "platform/gtk/signal.hpp"

namespace vq::platform::gtk {
namespace {

std::optional<url::Url> parse_uri(const char* uri) {
  if (uri == nullptr) return std::nullopt;
  auto parsed = url::parse(uri);
  if (!parsed) return std::nullopt;
  return *parsed;
}

std::optional<url::Url> request_url(WebKitURIRequest* request) {
  return request ? parse_uri(webkit_uri_request_get_uri(request)) : std::nullopt;
}

std::optional<url::Url> action_url(WebKitNavigationAction* action) {
  return request_url(webkit_navigation_action_get_request(action));
}

// Whether a response is to be saved rather than shown.
bool is_download(WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return true;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  if (headers == nullptr) return false;
  char* disposition = nullptr;
  bool attachment = soup_message_headers_get_content_disposition(headers, &disposition, nullptr) &&
                    disposition != nullptr && g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  return attachment;
}

// Connects `handler` to a signal. It receives the state, held for the call,
// or null once the window has let the state go.
template <class Signature, class Handler>
void connect_with_state(gpointer instance, const char* signal, std::weak_ptr<WebViewSignalState> state,
                        Handler handler) {
  connect_signal<Signature>(instance, signal, [state = std::move(state), handler](auto... args) {
    std::shared_ptr<WebViewSignalState> held = state.lock();
    return handler(held.get(), args...);
  });
}

// The hook hears of a window a page asked for; none is ever opened.
void report_new_window(WebViewSignalState& state, WebKitNavigationAction* action) {
  auto target = action_url(action);
  if (target && state.handlers.new_window) (void)state.handlers.new_window(*target, NewWindowFeatures{});
}

// Frames included. An address that does not parse is let through unasked.
gboolean decide_navigation(WebViewSignalState& state, WebKitNavigationPolicyDecision* decision) {
  auto target = action_url(webkit_navigation_policy_decision_get_navigation_action(decision));
  auto& allows = state.handlers.navigation;
  if (!target || !allows || allows(*target)) {
    webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
  } else {
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  }
  return TRUE;
}

gboolean decide_new_window(WebViewSignalState& state, WebKitNavigationPolicyDecision* decision) {
  report_new_window(state, webkit_navigation_policy_decision_get_navigation_action(decision));
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return TRUE;
}

// A response to be shown is shown; one to be saved is saved only when the
// hook allows it (with no hook, nothing is saved).
gboolean decide_response(WebViewSignalState& state, WebKitResponsePolicyDecision* decision) {
  if (!is_download(decision)) {
    webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
  }
  DownloadEvent event{DownloadEvent::Kind::Requested,
                      request_url(webkit_response_policy_decision_get_request(decision))};
  if (state.handlers.download && state.handlers.download(*state.webview, event)) {
    ++state.approved_downloads;
    webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
  } else {
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  }
  return TRUE;
}

gboolean on_decide_policy(WebViewSignalState* state, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (state == nullptr) return FALSE;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return decide_navigation(*state, WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      return decide_new_window(*state, WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return decide_response(*state, WEBKIT_RESPONSE_POLICY_DECISION(decision));
  }
  return FALSE;
}

// Asked for a web view to show a new window in: the hook hears of it, and
// without a web view no window opens.
GtkWidget* on_create(WebViewSignalState* state, WebKitNavigationAction* action) {
  if (state != nullptr) report_new_window(*state, action);
  return nullptr;
}

gboolean on_permission_request(WebViewSignalState* state, WebKitPermissionRequest* request) {
  // Capture devices are the client's to decide. Every other request
  // (pointer lock, notifications, ...) gets WebKit's own answer.
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  bool camera = webkit_user_media_permission_is_for_video_device(media);
  bool microphone = webkit_user_media_permission_is_for_audio_device(media);
  // Screen capture is never asked for, and never allowed.
  bool screen = webkit_user_media_permission_is_for_display_device(media);
  bool allowed = false;
  if (state != nullptr && (camera || microphone) && !screen && state->handlers.media_permission) {
    auto& ask = state->handlers.media_permission;
    bool camera_allowed = !camera || ask(*state->webview, MediaDevice::Camera);
    bool microphone_allowed = !microphone || ask(*state->webview, MediaDevice::Microphone);
    allowed = camera_allowed && microphone_allowed;
  }
  if (allowed) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void on_load_changed(WebViewSignalState* state, WebKitLoadEvent load) {
  if (state == nullptr || !state->handlers.page_load) return;
  if (load != WEBKIT_LOAD_STARTED && load != WEBKIT_LOAD_FINISHED) return;
  auto page = state->webview->current_url();
  if (!page) return;
  state->handlers.page_load(*state->webview, *page,
                            load == WEBKIT_LOAD_STARTED ? PageLoadEvent::Started : PageLoadEvent::Finished);
}

void on_download_finished(WebViewSignalState* state, WebKitDownload* download) {
  if (state == nullptr || !state->handlers.download) return;
  DownloadEvent event{DownloadEvent::Kind::Finished, request_url(webkit_download_get_request(download))};
  (void)state->handlers.download(*state->webview, event);
}

// Every download of the context, whether or not the response policy asked
// about it first.
void on_download_started(WebViewSignalState* state, WebKitDownload* download) {
  bool allowed = false;
  if (state != nullptr && state->approved_downloads > 0) {
    --state->approved_downloads;
    allowed = true;
  } else if (state != nullptr && state->handlers.download) {
    DownloadEvent event{DownloadEvent::Kind::Requested, request_url(webkit_download_get_request(download))};
    allowed = state->handlers.download(*state->webview, event);
  }
  if (!allowed) {
    // Claims the choice of a destination and never makes it, so no file is
    // created even before the cancel takes effect.
    connect_signal<gboolean(WebKitDownload*, gchar*)>(download, "decide-destination",
                                                      [](gchar*) -> gboolean { return TRUE; });
    webkit_download_cancel(download);
    return;
  }
  connect_with_state<void(WebKitDownload*)>(download, "finished", state->weak_from_this(),
                                            [download](WebViewSignalState* held) {
                                              on_download_finished(held, download);
                                            });
}

}  // namespace

void connect_web_view_signals(WebKitWebView* view, WebKitWebContext* context,
                              const std::shared_ptr<WebViewSignalState>& state) {
  const std::weak_ptr<WebViewSignalState> weak = state;
  connect_with_state<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
      view, "decide-policy", weak, &on_decide_policy);
  connect_with_state<GtkWidget*(WebKitWebView*, WebKitNavigationAction*)>(view, "create", weak, &on_create);
  connect_with_state<gboolean(WebKitWebView*, WebKitPermissionRequest*)>(view, "permission-request", weak,
                                                                         &on_permission_request);
  connect_with_state<void(WebKitWebView*, WebKitLoadEvent)>(view, "load-changed", weak, &on_load_changed);
  connect_with_state<void(WebKitWebContext*, WebKitDownload*)>(context, "download-started", weak,
                                                               &on_download_started);
}

}  // namespace vq::platform::gtk
