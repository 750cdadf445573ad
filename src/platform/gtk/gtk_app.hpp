#pragma once
// The application on GTK: the event loop, the window registry, the menu,
// the page interface's key and handler, window-state persistence and exit,
// also on SIGTERM, SIGHUP and SIGINT.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/api/app.hpp"
#include "platform/api/app_builder.hpp"
#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/window_state_keeper.hpp"
#include "platform/ipc/page_call.hpp"
#include "platform/runtime/worker_pool.hpp"

namespace vq::platform::gtk {

class GtkWindowImpl;

class GtkApp final : public App {
 public:
  GtkApp(AppBuilder builder, AppConfiguration config);
  ~GtkApp() override;

  // Runs the loop on the calling (main) thread, then ends the process. A
  // SIGTERM, SIGHUP or SIGINT ends it as exit(0) does; a second one while
  // that exit is under way ends it at once.
  [[noreturn]] void run();

  const AppConfiguration& config() const override { return config_; }
  const std::shared_ptr<StateRegistry>& states() const override { return states_; }
  std::shared_ptr<Window> get_window(std::string_view label) const override;
  Result<std::shared_ptr<Window>> build_window(WindowOptions options) override;
  Result<std::optional<Menu>> set_menu(Menu menu) override;
  void on_menu_event(std::function<void(App& app, const MenuEvent& event)> handler) override;
  Result<void> run_on_main_thread(std::function<void()> task) override;
  void exit(int code) override;
  Result<std::filesystem::path> app_data_dir() const override;
  Result<std::filesystem::path> app_config_dir() const override;
  Result<void> open_url(std::string_view url) override;
  Result<void> save_window_state(StateFlags flags) override;
  WorkerPool& workers() override { return *workers_; }

  // For the windows, on the main thread.
  const std::string& page_key_text() const { return page_key_text_; }
  const PageKey& page_key() const { return page_key_; }
  const CommandHandler& command_handler() const { return handler_; }
  bool admits(std::string_view command, const PageCaller& caller) const;
  WindowStateKeeper* window_states() { return keeper_ ? &*keeper_ : nullptr; }
  const std::optional<Menu>& menu() const { return menu_; }
  void menu_item_chosen(const std::string& id);
  void window_destroyed(const std::string& label);

 private:
  void start();
  void end_on_signals();
  void end_by_signal();

  const AppConfiguration config_;
  std::shared_ptr<StateRegistry> states_ = std::make_shared<StateRegistry>();
  PageKey page_key_;
  std::string page_key_text_;
  CommandHandler handler_;
  SetupStep setup_;
  bool opener_;
  std::optional<WindowStateKeeper> keeper_;
  StateFlags saved_at_exit_ = StateFlags::None;

  mutable std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<GtkWindowImpl>, std::less<>> windows_;

  std::optional<Menu> menu_;
  mutable std::mutex menu_handler_mutex_;
  std::function<void(App&, const MenuEvent&)> menu_handler_;

  std::unique_ptr<WorkerPool> workers_;
  Ref<GMainLoop> loop_;
  std::atomic<bool> exit_requested_{false};
  std::atomic<int> exit_code_{0};
  std::vector<guint> signal_sources_;
};

}  // namespace vq::platform::gtk
