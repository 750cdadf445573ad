#pragma once
// A platform for unit tests: records what the client asks of it and lets a
// test make any operation fail. Thread-safe where the real one is.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hang_limit.hpp"
#include "platform/api/app.hpp"
#include "platform/api/command.hpp"
#include "platform/runtime/notify.hpp"
#include "platform/runtime/worker_pool.hpp"

namespace vq::test {

class FakeWebView : public platform::WebView {
 public:
  explicit FakeWebView(std::string label) : label_(std::move(label)) {}

  std::string label() const override { return label_; }
  std::shared_ptr<platform::Window> window() const override;
  platform::Result<url::Url> url() const override;
  platform::Result<void> navigate(const url::Url& target) override;

  // The current address; nullopt makes url() fail.
  void set_url(std::optional<url::Url> current);
  void set_url(std::string_view current);
  // Whether navigate() fails, and whether a successful one moves the current address.
  void fail_navigation(bool fail);
  void follow_navigations(bool follow);
  std::vector<url::Url> navigations() const;

 private:
  friend class FakeApp;
  std::string label_;
  std::weak_ptr<platform::Window> window_;
  mutable std::mutex mutex_;
  std::optional<url::Url> current_;
  bool fail_navigation_ = false;
  bool follow_ = true;
  std::vector<url::Url> navigations_;
};

class FakeWindow : public platform::Window {
 public:
  FakeWindow(std::string label, std::shared_ptr<FakeWebView> webview);

  std::string label() const override { return label_; }
  std::shared_ptr<platform::WebView> webview() const override { return webview_; }
  platform::Result<void> set_title(const std::string& title) override;
  platform::Result<void> unminimize() override;
  platform::Result<void> set_focus() override;
  platform::Result<bool> is_fullscreen() const override;
  platform::Result<void> set_fullscreen(bool fullscreen) override;
  void on_window_event(std::function<void(const platform::WindowEvent&)> listener) override;

  const std::shared_ptr<FakeWebView>& fake_webview() const { return webview_; }
  void emit(platform::WindowEventKind kind);

  // Every window operation fails while set.
  void fail_operations(bool fail);
  std::vector<std::string> titles() const;
  int unminimize_count() const;
  int focus_count() const;
  bool fullscreen() const;
  // The order of the window requests, e.g. {"unminimize", "focus"}.
  std::vector<std::string> requests() const;

 private:
  platform::Result<void> record(std::string request);

  std::string label_;
  std::shared_ptr<FakeWebView> webview_;
  mutable std::mutex mutex_;
  bool fail_ = false;
  bool fullscreen_ = false;
  std::vector<std::string> titles_;
  std::vector<std::string> requests_;
  std::vector<std::function<void(const platform::WindowEvent&)>> listeners_;
};

class FakeApp : public platform::App {
 public:
  explicit FakeApp(platform::AppConfiguration config = {});
  ~FakeApp() override;

  const platform::AppConfiguration& config() const override { return config_; }
  const std::shared_ptr<platform::StateRegistry>& states() const override { return states_; }
  std::shared_ptr<platform::Window> get_window(std::string_view label) const override;
  platform::Result<std::shared_ptr<platform::Window>> build_window(platform::WindowOptions options) override;
  platform::Result<std::optional<platform::Menu>> set_menu(platform::Menu menu) override;
  void on_menu_event(std::function<void(platform::App&, const platform::MenuEvent&)> handler) override;
  platform::Result<void> run_on_main_thread(std::function<void()> task) override;
  void exit(int code) override;
  platform::Result<std::filesystem::path> app_data_dir() const override;
  platform::Result<std::filesystem::path> app_config_dir() const override;
  platform::Result<void> open_url(std::string_view url) override;
  platform::Result<void> save_window_state(platform::StateFlags flags) override;
  platform::WorkerPool& workers() override { return *workers_; }

  // Adds a window with a web view of the same label, as build_window would.
  std::shared_ptr<FakeWindow> add_window(const std::string& label);
  void remove_window(const std::string& label);
  std::shared_ptr<FakeWindow> fake_window(const std::string& label) const;

  // The "main thread": tasks posted with run_on_main_thread wait here until
  // the test runs them.
  std::size_t run_posted_tasks();
  // Waits up to `timeout` for at least one posted task, then runs all.
  std::size_t wait_and_run_posted_tasks(std::chrono::milliseconds timeout);
  void end_event_loop();  // run_on_main_thread fails afterwards

  void fire_menu_event(const std::string& id);

  void set_dirs(std::optional<std::filesystem::path> data, std::optional<std::filesystem::path> config);
  void fail_build_window(std::optional<std::string> message);
  void fail_set_menu(std::optional<std::string> message);
  void fail_open_url(bool fail);
  void fail_save_window_state(bool fail);

  std::vector<std::string> opened_urls() const;
  std::vector<platform::StateFlags> saved_window_states() const;
  std::optional<int> exit_code() const;
  std::vector<platform::WindowOptions> built_windows() const;
  std::optional<platform::Menu> menu() const;
  // The order of app-level requests: "save_window_state", "exit", "open_url", ...
  std::vector<std::string> requests() const;

 private:
  platform::AppConfiguration config_;
  std::shared_ptr<platform::StateRegistry> states_ = std::make_shared<platform::StateRegistry>();
  std::unique_ptr<platform::WorkerPool> workers_;

  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows_;
  std::deque<std::function<void()>> tasks_;
  bool loop_ended_ = false;
  std::function<void(platform::App&, const platform::MenuEvent&)> menu_handler_;
  std::optional<platform::Menu> menu_;
  std::optional<std::filesystem::path> data_dir_;
  std::optional<std::filesystem::path> config_dir_;
  std::optional<std::string> build_window_error_;
  std::optional<std::string> set_menu_error_;
  bool fail_open_url_ = false;
  bool fail_save_ = false;
  std::vector<std::string> opened_;
  std::vector<platform::StateFlags> saved_;
  std::optional<int> exit_code_;
  std::vector<platform::WindowOptions> built_;
  std::vector<std::string> requests_;
};

// A page command for a handler under test, and what it was answered.
struct CallAnswers {
  mutable std::mutex mutex;
  std::condition_variable answered;
  std::vector<platform::CommandAnswer> answers;

  // Waits up to `timeout` for the first answer.
  std::optional<platform::CommandAnswer> wait(std::chrono::milliseconds timeout = hang_limit);
  std::size_t count() const;
};

struct TestCall {
  platform::CommandCall call;
  std::shared_ptr<CallAnswers> answers;
};

// Arguments as JSON; `window` may be null for a caller that is not a window.
TestCall make_call(FakeApp& app, std::string command, platform::CommandArguments arguments,
                   const std::shared_ptr<FakeWindow>& window);

// `text` as a URL. An address that does not parse fails the test with an
// exception that names it.
url::Url parsed(std::string_view text);

// Takes a stored wake-up without waiting: a wait whose deadline has passed.
// True when there was one.
inline bool take_wakeup(platform::Notify& notify) { return notify.wait_until(std::chrono::steady_clock::time_point{}); }

}  // namespace vq::test
