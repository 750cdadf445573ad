#pragma once
// Windows and web views as the client sees them. Every operation may be called
// from any thread: on the main thread it runs at once; elsewhere an action is
// posted to the main thread (its result says only whether it could be posted)
// and a query waits for the main thread's answer.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/api/app_configuration.hpp"
#include "platform/api/error.hpp"
#include "url/url.hpp"

namespace vq::platform {

class Window;

class WebView {
 public:
  virtual ~WebView() = default;
  virtual std::string label() const = 0;
  // The window that holds this web view; null once it has gone.
  virtual std::shared_ptr<Window> window() const = 0;
  // The address the web view shows now.
  virtual Result<url::Url> url() const = 0;
  virtual Result<void> navigate(const url::Url& target) = 0;
};

enum class WindowEventKind { CloseRequested, Destroyed, Resized, Moved, Focused, Unfocused, Other };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::Other;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  virtual std::shared_ptr<WebView> webview() const = 0;
  virtual Result<void> set_title(const std::string& title) = 0;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> set_focus() = 0;
  virtual Result<bool> is_fullscreen() const = 0;
  virtual Result<void> set_fullscreen(bool fullscreen) = 0;
  // Listeners run on the main thread. A close request does not wait for them.
  virtual void on_window_event(std::function<void(const WindowEvent&)> listener) = 0;
};

enum class PageLoadEvent { Started, Finished };

struct DownloadEvent {
  enum class Kind { Requested, Finished } kind = Kind::Requested;
  std::optional<url::Url> url;
};

enum class MediaDevice { Camera, Microphone };

enum class NewWindowResponse { Deny };

// What a page asked of a new window; nothing reads it today.
struct NewWindowFeatures {
  std::optional<int> x, y, width, height;
};

// The web view's hooks. All run on the main thread.
struct WebViewHandlers {
  // Asked for every navigation, frames included; true lets it proceed. An
  // address that does not parse is let through without asking.
  std::function<bool(const url::Url& target)> navigation;
  std::function<NewWindowResponse(const url::Url& target, const NewWindowFeatures& features)> new_window;
  // False refuses a requested download.
  std::function<bool(WebView& webview, const DownloadEvent& event)> download;
  // True allows the device. A request for both devices is allowed only when
  // both answers allow.
  std::function<bool(WebView& webview, MediaDevice device)> media_permission;
  std::function<void(WebView& webview, const url::Url& page, PageLoadEvent event)> page_load;
};

// A window to build: the configuration's record with the address replaced,
// plus what only code can supply.
struct WindowOptions {
  WindowSettings settings;
  // Injected into the top frame of every page, at document start, after the
  // platform's own page interface bridge.
  std::vector<std::string> initialization_scripts;
  WebViewHandlers handlers;
};

}  // namespace vq::platform
