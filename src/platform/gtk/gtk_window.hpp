#pragma once
// A window with its one web view, on GTK 3 and WebKitGTK. Operations may be
// called from any thread (see window.hpp); the toolkit is touched only on the
// main thread.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/api/menu.hpp"
#include "platform/api/window.hpp"
#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/window_state_file.hpp"

namespace vq::platform::gtk {

class GtkApp;
class GtkWindowImpl;

class GtkWebViewImpl final : public WebView, public std::enable_shared_from_this<GtkWebViewImpl> {
 public:
  GtkWebViewImpl(std::string label, Ref<WebKitWebView> view, std::weak_ptr<GtkWindowImpl> window);
  ~GtkWebViewImpl() override;

  std::string label() const override { return label_; }
  std::shared_ptr<Window> window() const override;
  Result<url::Url> url() const override;
  Result<void> navigate(const url::Url& target) override;

  // Main thread only.
  WebKitWebView* native() const { return view_->get(); }
  Result<url::Url> current_url() const;
  void mark_destroyed();

 private:
  std::string label_;
  std::unique_ptr<Ref<WebKitWebView>> view_;
  std::weak_ptr<GtkWindowImpl> window_;
  std::atomic<bool> destroyed_{false};
};

class GtkWindowImpl final : public Window, public std::enable_shared_from_this<GtkWindowImpl> {
 public:
  // Main thread only. `build` makes the widgets; `start` loads the address
  // and shows the window, once the application has registered it.
  static Result<std::shared_ptr<GtkWindowImpl>> build(GtkApp& app, WindowOptions options);
  void start();
  ~GtkWindowImpl() override;

  std::string label() const override { return label_; }
  std::shared_ptr<WebView> webview() const override { return webview_; }
  Result<void> set_title(const std::string& title) override;
  Result<void> unminimize() override;
  Result<void> set_focus() override;
  Result<bool> is_fullscreen() const override;
  Result<void> set_fullscreen(bool fullscreen) override;
  void on_window_event(std::function<void(const WindowEvent&)> listener) override;

  // Main thread only.
  const std::shared_ptr<GtkWebViewImpl>& webview_impl() const { return webview_; }
  GtkWindow* native() const;
  bool destroyed() const { return destroyed_.load(); }
  void install_menu(const Menu& menu);
  // Takes the window's current geometry into window-state persistence.
  void refresh_state() { record_state(); }

 private:
  struct Private;
  GtkWindowImpl(GtkApp& app, WindowOptions options);

  Result<void> create_widgets();
  void connect_window_signals();
  void apply_settings();
  void emit(WindowEventKind kind);
  void record_state();
  void on_destroy();
  void run_predefined(PredefinedMenuItem item);
  void show_about();
  Result<void> act(std::function<void(GtkWindowImpl&)> action);

  GtkApp& app_;
  std::string label_;
  // Toolkit objects, released on the main thread whoever lets go last.
  std::unique_ptr<Private> p_;
  std::shared_ptr<GtkWebViewImpl> webview_;
  std::atomic<bool> destroyed_{false};

  std::mutex listeners_mutex_;
  std::vector<std::shared_ptr<std::function<void(const WindowEvent&)>>> listeners_;
};

}  // namespace vq::platform::gtk
