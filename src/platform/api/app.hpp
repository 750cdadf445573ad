#pragma once
// The running application, as the client's handlers and commands reach it.
// A reference to it stays valid for the life of the process.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/api/app_configuration.hpp"
#include "platform/api/error.hpp"
#include "platform/api/menu.hpp"
#include "platform/api/state_registry.hpp"
#include "platform/api/window.hpp"
#include "platform/api/window_state.hpp"

namespace vq::platform {

class WorkerPool;

class App {
 public:
  virtual ~App() = default;

  virtual const AppConfiguration& config() const = 0;

  // Registered state, by type. Safe from any thread.
  virtual const std::shared_ptr<StateRegistry>& states() const = 0;
  template <class T>
  bool manage(std::shared_ptr<T> value) const {
    return states()->manage(std::move(value));
  }
  template <class T>
  std::shared_ptr<T> state() const {
    return states()->get<T>();
  }

  // Null once the window has gone. Safe from any thread.
  virtual std::shared_ptr<Window> get_window(std::string_view label) const = 0;
  // Main thread only.
  virtual Result<std::shared_ptr<Window>> build_window(WindowOptions options) = 0;

  // Main thread only. Answers the menu that was set before, if any.
  virtual Result<std::optional<Menu>> set_menu(Menu menu) = 0;
  virtual void on_menu_event(std::function<void(App& app, const MenuEvent& event)> handler) = 0;

  // Runs `task` on the main thread, in turn with everything else there. Fails
  // when the event loop has ended.
  virtual Result<void> run_on_main_thread(std::function<void()> task) = 0;
  // Ends the event loop; the platform then ends the process with `code`.
  virtual void exit(int code) = 0;

  virtual Result<std::filesystem::path> app_data_dir() const = 0;
  virtual Result<std::filesystem::path> app_config_dir() const = 0;

  // The system opener: hands `url` to the user's default application for it
  // and waits until that hand-over is done. Fails when no opener is
  // registered.
  virtual Result<void> open_url(std::string_view url) = 0;

  // Window-state persistence: saves the given properties of every tracked
  // window. Fails when persistence is not registered.
  virtual Result<void> save_window_state(StateFlags flags) = 0;

  // The worker pool of the asynchronous run time.
  virtual WorkerPool& workers() = 0;
};

}  // namespace vq::platform
