#include "platform/gtk/gtk_app.hpp"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/api/fatal.hpp"
#include "platform/api/user_dirs.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/ipc/access.hpp"
#include "platform/ipc/page_key.hpp"

namespace vq::platform {
namespace gtk {
namespace {

// What a logout, a shutdown or a closed terminal sends.
constexpr std::array ending_signals{SIGTERM, SIGHUP, SIGINT};

bool ignored(int number) {
  struct sigaction current{};
  return ::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void set_default_action(int number) {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(number, &action, nullptr);
}

}  // namespace

GtkApp::GtkApp(AppBuilder builder, AppConfiguration config)
    : config_(std::move(config)),
      page_key_(builder.page_key()),
      page_key_text_(vq::platform::page_key_text(page_key_)),
      handler_(builder.handler()),
      setup_(builder.setup_step()),
      opener_(builder.has_opener()) {
  if (const auto& options = builder.window_state_options()) {
    keeper_.emplace(*options, vq::platform::app_config_dir(config_.identifier));
    saved_at_exit_ = options->flags;
  }
  loop_ = Ref<GMainLoop>::adopt(g_main_loop_new(nullptr, FALSE));
  workers_ = std::make_unique<WorkerPool>(2);
}

GtkApp::~GtkApp() = default;

void GtkApp::run() {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer app) -> gboolean {
        static_cast<GtkApp*>(app)->start();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  end_on_signals();
  g_main_loop_run(loop_.get());

  close_main_thread_queue();
  if (keeper_) (void)save_window_state(saved_at_exit_);
  // Worker threads may still be running: no static destructors, no unwinding.
  std::fflush(nullptr);
  ::_exit(exit_code_.load());
}

void GtkApp::end_on_signals() {
  for (int number : ending_signals) {
    // One that whoever started us ignores (nohup's hang-up) stays ignored.
    if (ignored(number)) continue;
    signal_sources_.push_back(g_unix_signal_add(
        number,
        [](gpointer app) -> gboolean {
          static_cast<GtkApp*>(app)->end_by_signal();
          return G_SOURCE_REMOVE;
        },
        this));
  }
}

void GtkApp::end_by_signal() {
  // Saving at exit may take a while; a second signal ends the process at
  // once instead of waiting in the loop that is being left.
  for (guint source : signal_sources_) g_source_remove(source);
  signal_sources_.clear();
  for (int number : ending_signals) {
    if (!ignored(number)) set_default_action(number);
  }
  exit(0);
}

void GtkApp::start() {
  for (const WindowSettings& settings : config_.windows) {
    if (!settings.create) continue;
    auto built = build_window(WindowOptions{settings, {}, {}});
    if (!built) fatal("failed to build window " + settings.label + ": " + built.error().message);
  }
  auto done = setup_(*this);
  if (!done) fatal(std::string(setup_failure_message) + done.error().message);
}

std::shared_ptr<Window> GtkApp::get_window(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return nullptr;
  return it->second;
}

Result<std::shared_ptr<Window>> GtkApp::build_window(WindowOptions options) {
  if (!on_main_thread()) return fail("windows are built on the main thread");
  const std::string label = options.settings.label;
  {
    std::lock_guard lock(windows_mutex_);
    if (windows_.contains(label)) return fail("a window labelled " + label + " exists already");
  }
  auto built = GtkWindowImpl::build(*this, std::move(options));
  if (!built) return std::unexpected(built.error());
  {
    std::lock_guard lock(windows_mutex_);
    windows_.emplace(label, *built);
  }
  (*built)->start();
  return std::shared_ptr<Window>(*built);
}

void GtkApp::window_destroyed(const std::string& label) {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  if (it != windows_.end() && it->second->destroyed()) windows_.erase(it);
}

Result<std::optional<Menu>> GtkApp::set_menu(Menu menu) {
  if (!on_main_thread()) return fail("the menu is set on the main thread");
  std::optional<Menu> previous = std::move(menu_);
  menu_ = std::move(menu);
  std::vector<std::shared_ptr<GtkWindowImpl>> windows;
  {
    std::lock_guard lock(windows_mutex_);
    for (const auto& [label, window] : windows_) windows.push_back(window);
  }
  for (const auto& window : windows) window->install_menu(*menu_);
  return previous;
}

void GtkApp::on_menu_event(std::function<void(App& app, const MenuEvent& event)> handler) {
  std::lock_guard lock(menu_handler_mutex_);
  menu_handler_ = std::move(handler);
}

void GtkApp::menu_item_chosen(const std::string& id) {
  std::function<void(App&, const MenuEvent&)> handler;
  {
    std::lock_guard lock(menu_handler_mutex_);
    handler = menu_handler_;
  }
  if (handler) handler(*this, MenuEvent{id});
}

Result<void> GtkApp::run_on_main_thread(std::function<void()> task) {
  if (!post_to_main_thread(std::move(task))) return std::unexpected(loop_ended_error());
  return {};
}

void GtkApp::exit(int code) {
  bool first = false;
  if (exit_requested_.compare_exchange_strong(first, true)) exit_code_ = code;
  g_main_loop_quit(loop_.get());
  // A quit before the loop has started running would be lost; this one
  // waits in the queue until it does.
  (void)post_to_main_thread([loop = loop_.get()] { g_main_loop_quit(loop); });
}

Result<std::filesystem::path> GtkApp::app_data_dir() const {
  return vq::platform::app_data_dir(config_.identifier);
}

Result<std::filesystem::path> GtkApp::app_config_dir() const {
  return vq::platform::app_config_dir(config_.identifier);
}

Result<void> GtkApp::open_url(std::string_view url) {
  if (!opener_) return fail("the system opener is not registered");
  const std::string uri(url);
  GErrorHolder error;
  // The default handler of the URL's scheme, started by GIO itself: no
  // shell, no command line built from the URL.
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out())) {
    return fail("failed to open " + uri + ": " + error.message());
  }
  return {};
}

Result<void> GtkApp::save_window_state(StateFlags flags) {
  if (!keeper_) return fail("window-state persistence is not registered");
  return run_query<void>([this, flags]() -> Result<void> {
    // The live geometry first: configure events may not have told all of it.
    std::vector<std::shared_ptr<GtkWindowImpl>> windows;
    {
      std::lock_guard lock(windows_mutex_);
      for (const auto& [label, window] : windows_) windows.push_back(window);
    }
    for (const auto& window : windows) window->refresh_state();
    auto kept = static_cast<StateFlags>(static_cast<unsigned>(flags) & static_cast<unsigned>(kept_window_properties));
    return keeper_->save(kept);
  });
}

bool GtkApp::admits(std::string_view command, const PageCaller& caller) const {
  // A web view that has gone, or shows no address, is nobody's page.
  if (!caller.window || !caller.current_address) return false;
  return is_command_allowed(config_.access, command,
                            AccessCaller{caller.window_label, caller.webview_label, *caller.current_address});
}

}  // namespace gtk

Error build_and_run(AppBuilder builder, AppConfiguration config) {
  int argc = 0;
  char** argv = nullptr;
  // The desktop ties a window to its entry by the entry's file ID, the
  // identifier. The toolkit takes the Wayland app id and the X11 WM_CLASS
  // name from the prgname (and WebKit the id it gives geolocation), else
  // from however the program was started. /proc/<pid>/comm stays as it is.
  g_set_prgname(config.identifier.c_str());
  gtk::GErrorHolder error;
  if (!gtk_init_with_args(&argc, &argv, nullptr, nullptr, nullptr, error.out())) {
    // The toolkit's own message leaves the display's name out.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
      const char* name = std::getenv(variable);
      if (name != nullptr && name[0] != '\0') return Error{std::string("cannot open display: ") + name};
    }
    return Error{"cannot open display: DISPLAY is not set"};
  }
  // Initialising sets the class to the name with a capital first letter;
  // the identifier itself keeps both parts of WM_CLASS equal to the app id.
  gdk_set_program_class(config.identifier.c_str());
  gtk::start_main_thread_queue();
  // Lives as long as the process: run() ends it.
  auto* app = new gtk::GtkApp(std::move(builder), std::move(config));
  app->run();
}

}  // namespace vq::platform
