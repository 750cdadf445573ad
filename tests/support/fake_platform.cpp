/*
 * Test doubles for the platform's web view, window and app: each records the requests a client
 * makes, in order, and fails an operation while the test has switched that failure on. Each object
 * guards its own state with its own mutex. Callbacks (window listeners, the menu handler and
 * posted tasks) are copied out under the lock and run after it is released, so a callback may call
 * back into the same fake. Tasks posted with run_on_main_thread wait in a queue until the test
 * drains it. make_call wires a command's responder to a shared CallAnswers that a test can wait
 * on.
 */
#include "fake_platform.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace vq::test {

using platform::fail;
using platform::Result;

// ---- FakeWebView ----

std::shared_ptr<platform::Window> FakeWebView::window() const {
  std::lock_guard lock(mutex_);
  // window_ is weak because the window owns the web view; lock() gives null once the window is
  // gone.
  return window_.lock();
}

Result<url::Url> FakeWebView::url() const {
  std::lock_guard lock(mutex_);
  // current_ is empty after set_url(nullopt) or after an unparsable string.
  if (!current_) return fail("the web view has no readable address");
  return *current_;
}

Result<void> FakeWebView::navigate(const url::Url& target) {
  std::lock_guard lock(mutex_);
  // Recorded before the failure check, so navigations() also lists failed attempts.
  navigations_.push_back(target);
  if (fail_navigation_) return fail("navigation failed");
  // With follow off, a successful navigation leaves the current address where it was.
  if (follow_) current_ = target;
  return {};
}

void FakeWebView::set_url(std::optional<url::Url> current) {
  std::lock_guard lock(mutex_);
  current_ = std::move(current);
}

void FakeWebView::set_url(std::string_view current) {
  auto parsed = url::parse(current);
  // An unparsable string clears the address, so url() then fails instead of returning the previous
  // one.
  set_url(parsed ? std::optional<url::Url>(*parsed) : std::nullopt);
}

void FakeWebView::fail_navigation(bool fail_it) {
  std::lock_guard lock(mutex_);
  fail_navigation_ = fail_it;
}

void FakeWebView::follow_navigations(bool follow) {
  std::lock_guard lock(mutex_);
  follow_ = follow;
}

std::vector<url::Url> FakeWebView::navigations() const {
  std::lock_guard lock(mutex_);
  return navigations_;
}

// ---- FakeWindow ----

FakeWindow::FakeWindow(std::string label, std::shared_ptr<FakeWebView> webview)
    : label_(std::move(label)), webview_(std::move(webview)) {}

// Shared by every mutating window operation: it logs the request name first, so requests() keeps
// failed attempts too, and then fails while fail_operations is set.
Result<void> FakeWindow::record(std::string request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(request));
  if (fail_) return fail("window operation failed");
  return {};
}

Result<void> FakeWindow::set_title(const std::string& title) {
  auto done = record("set_title");
  if (done) {
    // The lock is taken again because record released it; a title is stored only on success, so
    // titles() lists applied titles while requests() also shows failed ones.
    std::lock_guard lock(mutex_);
    titles_.push_back(title);
  }
  return done;
}

Result<void> FakeWindow::unminimize() { return record("unminimize"); }
Result<void> FakeWindow::set_focus() { return record("focus"); }

Result<bool> FakeWindow::is_fullscreen() const {
  std::lock_guard lock(mutex_);
  // A query is not logged in requests_; it only fails while operations fail.
  if (fail_) return fail("window operation failed");
  return fullscreen_;
}

Result<void> FakeWindow::set_fullscreen(bool fullscreen) {
  // Logged as "fullscreen on" or "fullscreen off"; fullscreen_ changes only when the request
  // succeeds.
  auto done = record(fullscreen ? "fullscreen on" : "fullscreen off");
  if (done) {
    std::lock_guard lock(mutex_);
    fullscreen_ = fullscreen;
  }
  return done;
}

void FakeWindow::on_window_event(std::function<void(const platform::WindowEvent&)> listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

void FakeWindow::emit(platform::WindowEventKind kind) {
  std::vector<std::function<void(const platform::WindowEvent&)>> listeners;
  {
    std::lock_guard lock(mutex_);
    // Listeners are called on a copy after the lock is released, so a listener may add listeners
    // or call window methods without deadlocking on the non-recursive mutex; a listener added
    // during emit is not called by this emit.
    listeners = listeners_;
  }
  for (auto& listener : listeners) listener(platform::WindowEvent{kind});
}

void FakeWindow::fail_operations(bool fail_them) {
  std::lock_guard lock(mutex_);
  fail_ = fail_them;
}

std::vector<std::string> FakeWindow::titles() const {
  std::lock_guard lock(mutex_);
  return titles_;
}

int FakeWindow::unminimize_count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count(requests_.begin(), requests_.end(), "unminimize"));
}

int FakeWindow::focus_count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count(requests_.begin(), requests_.end(), "focus"));
}

bool FakeWindow::fullscreen() const {
  std::lock_guard lock(mutex_);
  return fullscreen_;
}

std::vector<std::string> FakeWindow::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// ---- FakeApp ----

FakeApp::FakeApp(platform::AppConfiguration config)
    : config_(std::move(config)), workers_(std::make_unique<platform::WorkerPool>(2)) {}

FakeApp::~FakeApp() {
  // Stop the workers before the windows and tasks they may touch go away.
  workers_.reset();
}

std::shared_ptr<platform::Window> FakeApp::get_window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  // The map's std::less<> comparator lets a string_view look up a label without building a string;
  // an unknown label gives null.
  auto it = windows_.find(label);
  if (it == windows_.end()) return nullptr;
  return it->second;
}

Result<std::shared_ptr<platform::Window>> FakeApp::build_window(platform::WindowOptions options) {
  // The label is copied out first because options is copied into built_ and read again afterwards.
  std::string label = options.settings.label;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back("build_window");
    // A failed build logs the request but records neither the options nor a window.
    if (build_window_error_) return fail(*build_window_error_);
    built_.push_back(options);
  }
  // Called after the lock is released, because add_window takes the same non-recursive mutex.
  auto window = add_window(label);
  // Only an external address gives the new web view a current URL; with any other kind of address
  // its url() keeps failing.
  if (auto* external = std::get_if<platform::ExternalAddress>(&options.settings.address)) {
    window->fake_webview()->set_url(external->url);
  }
  return std::static_pointer_cast<platform::Window>(window);
}

Result<std::optional<platform::Menu>> FakeApp::set_menu(platform::Menu menu) {
  std::lock_guard lock(mutex_);
  requests_.push_back("set_menu");
  if (set_menu_error_) return fail(*set_menu_error_);
  // The previous menu is returned; it is nullopt on the first call. A failed call leaves the
  // current menu in place.
  auto previous = std::move(menu_);
  menu_ = std::move(menu);
  return previous;
}

void FakeApp::on_menu_event(std::function<void(platform::App&, const platform::MenuEvent&)> handler) {
  std::lock_guard lock(mutex_);
  requests_.push_back("on_menu_event");
  menu_handler_ = std::move(handler);
}

Result<void> FakeApp::run_on_main_thread(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (loop_ended_) return fail("the event loop has ended");
    tasks_.push_back(std::move(task));
  }
  // Notifies after unlocking, which wakes wait_and_run_posted_tasks; posting fails only after
  // end_event_loop.
  posted_.notify_all();
  return {};
}

void FakeApp::exit(int code) {
  std::lock_guard lock(mutex_);
  requests_.push_back("exit");
  // Only records the code; nothing else stops.
  exit_code_ = code;
}

Result<std::filesystem::path> FakeApp::app_data_dir() const {
  std::lock_guard lock(mutex_);
  // Both directories stay unset until set_dirs, so by default both getters fail with the
  // home-directory message.
  if (!data_dir_) return fail("could not determine the home directory");
  return *data_dir_;
}

Result<std::filesystem::path> FakeApp::app_config_dir() const {
  std::lock_guard lock(mutex_);
  if (!config_dir_) return fail("could not determine the home directory");
  return *config_dir_;
}

Result<void> FakeApp::open_url(std::string_view url) {
  std::lock_guard lock(mutex_);
  requests_.push_back("open_url");
  opened_.emplace_back(url);
  if (fail_open_url_) return fail("the opener failed");
  return {};
}

Result<void> FakeApp::save_window_state(platform::StateFlags flags) {
  std::lock_guard lock(mutex_);
  requests_.push_back("save_window_state");
  // The flags are recorded before the failure check, so saved_window_states() also lists failed
  // saves.
  saved_.push_back(flags);
  if (fail_save_) return fail("could not save the window state");
  return {};
}

std::shared_ptr<FakeWindow> FakeApp::add_window(const std::string& label) {
  auto webview = std::make_shared<FakeWebView>(label);
  auto window = std::make_shared<FakeWindow>(label, webview);
  {
    // The web view's lock and the app's lock are taken one after the other, never together; adding
    // a label that is already in use replaces the earlier window.
    std::lock_guard webview_lock(webview->mutex_);
    webview->window_ = window;
  }
  std::lock_guard lock(mutex_);
  windows_[label] = window;
  return window;
}

void FakeApp::remove_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  windows_.erase(label);
}

std::shared_ptr<FakeWindow> FakeApp::fake_window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

// Pops one task at a time and runs it outside the lock, so a task may post further tasks, and
// those run in the same call; returns how many tasks ran.
std::size_t FakeApp::run_posted_tasks() {
  std::size_t ran = 0;
  while (true) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return ran;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    ++ran;
  }
}

std::size_t FakeApp::wait_and_run_posted_tasks(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(mutex_);
    // The predicate also catches a task posted before the wait began; on timeout the queue is
    // still drained, and the result is 0 if it was empty.
    posted_.wait_for(lock, timeout, [this] { return !tasks_.empty(); });
  }
  return run_posted_tasks();
}

void FakeApp::end_event_loop() {
  std::lock_guard lock(mutex_);
  loop_ended_ = true;
}

void FakeApp::fire_menu_event(const std::string& id) {
  std::function<void(platform::App&, const platform::MenuEvent&)> handler;
  {
    std::lock_guard lock(mutex_);
    handler = menu_handler_;
  }
  // The handler is copied under the lock and called without it, and it receives the app itself, so
  // it may call set_menu or other members.
  if (handler) handler(*this, platform::MenuEvent{id});
}

// nullopt makes the matching directory getter fail.
void FakeApp::set_dirs(std::optional<std::filesystem::path> data, std::optional<std::filesystem::path> config) {
  std::lock_guard lock(mutex_);
  data_dir_ = std::move(data);
  config_dir_ = std::move(config);
}

void FakeApp::fail_build_window(std::optional<std::string> message) {
  std::lock_guard lock(mutex_);
  // A message makes every later build_window fail with it; nullopt clears the failure.
  build_window_error_ = std::move(message);
}

void FakeApp::fail_set_menu(std::optional<std::string> message) {
  std::lock_guard lock(mutex_);
  set_menu_error_ = std::move(message);
}

void FakeApp::fail_open_url(bool fail_it) {
  std::lock_guard lock(mutex_);
  fail_open_url_ = fail_it;
}

void FakeApp::fail_save_window_state(bool fail_it) {
  std::lock_guard lock(mutex_);
  fail_save_ = fail_it;
}

std::vector<std::string> FakeApp::opened_urls() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::vector<platform::StateFlags> FakeApp::saved_window_states() const {
  std::lock_guard lock(mutex_);
  return saved_;
}

std::optional<int> FakeApp::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

std::vector<platform::WindowOptions> FakeApp::built_windows() const {
  std::lock_guard lock(mutex_);
  return built_;
}

std::optional<platform::Menu> FakeApp::menu() const {
  std::lock_guard lock(mutex_);
  return menu_;
}

std::vector<std::string> FakeApp::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// ---- calls ----

std::optional<platform::CommandAnswer> CallAnswers::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex);
  // Returns the first answer without removing it, so repeated waits give the same answer; count()
  // shows whether more answers arrived.
  if (!answered.wait_for(lock, timeout, [this] { return !answers.empty(); })) return std::nullopt;
  return answers.front();
}

std::size_t CallAnswers::count() const {
  std::lock_guard lock(mutex);
  return answers.size();
}

TestCall make_call(FakeApp& app, std::string command, platform::CommandArguments arguments,
                   const std::shared_ptr<FakeWindow>& window) {
  auto answers = std::make_shared<CallAnswers>();
  // The callback shares ownership of answers, so they stay valid for as long as the responder
  // lives; the answer is appended under the mutex and waiters are notified afterwards.
  auto responder = std::make_shared<platform::Responder>(command, [answers](platform::CommandAnswer answer) {
    {
      std::lock_guard lock(answers->mutex);
      answers->answers.push_back(std::move(answer));
    }
    answers->answered.notify_all();
  });
  std::shared_ptr<platform::Window> caller = window;
  // A null window gives a call with neither a caller window nor a web view.
  std::shared_ptr<platform::WebView> webview = window ? window->webview() : nullptr;
  return TestCall{platform::CommandCall(std::move(command), std::move(arguments), caller, webview, app, responder),
                  answers};
}

url::Url parsed(std::string_view text) {
  auto parsed = url::parse(text);
  // Throws instead of returning a value, so a bad literal fails the test with its text.
  if (!parsed) throw std::invalid_argument("not a URL: " + std::string(text));
  return std::move(*parsed);
}

}  // namespace vq::test
