/*
 * Implements the one-shot Responder and the argument decoding of CommandCall. A Responder hands
 * its sink out under the mutex and calls it after unlocking, so only one answer reaches the page;
 * its destructor sends a rejection that is dropped if an answer came first. CommandCall turns a
 * missing window, missing state or bad argument into a failure message naming the command.
 */
#include "platform/api/command.hpp"

#include "platform/api/app.hpp"

namespace vq::platform {

Responder::Responder(std::string command, std::function<void(CommandAnswer)> sink)
    : command_(std::move(command)), sink_(std::move(sink)) {}

Responder::~Responder() {
  answer(std::unexpected("command " + command_ + " ended without an answer"));
}

bool Responder::answer(CommandAnswer answer) {
  std::function<void(CommandAnswer)> sink;
  {
    std::lock_guard lock(mutex_);
    if (!sink_) return false;
    // Cleared explicitly because a moved-from std::function need not be empty; a concurrent second
    // answer then sees it empty, and the sink runs unlocked so an answer from inside it returns
    // false instead of deadlocking.
    sink = std::move(sink_);
    sink_ = nullptr;
  }
  sink(std::move(answer));
  return true;
}

CommandCall::CommandCall(std::string command, CommandArguments arguments, std::shared_ptr<Window> window,
                         std::shared_ptr<WebView> webview, App& app, std::shared_ptr<Responder> responder)
    : command_(std::move(command)),
      arguments_(std::move(arguments)),
      window_(std::move(window)),
      webview_(std::move(webview)),
      app_(&app),
      responder_(std::move(responder)) {}

const StateRegistry& CommandCall::registry() const { return *app_->states(); }

Result<CallerWindow> CommandCall::window() const {
  if (!window_ || !webview_) return fail("command " + command_ + " was not sent from a window's web view");
  return CallerWindow{window_, webview_};
}

std::string CommandCall::missing_state_message(std::string_view argument) const {
  return "command " + command_ + " needs registered state for argument " + std::string(argument) +
         ", but none is registered";
}

Result<std::optional<std::string>> CommandCall::optional_string(std::string_view key) const {
  // Raw-byte arguments cannot hold keys, so they fail instead of reading as absent.
  const auto* json = std::get_if<nlohmann::json>(&arguments_);
  if (json == nullptr) {
    return fail("invalid argument " + std::string(key) + " for command " + command_ +
                ": the arguments are not JSON");
  }
  if (!json->is_object()) return std::optional<std::string>();
  auto it = json->find(key);
  // An explicit null counts as absent, so {"key": null} and {} decode the same.
  if (it == json->end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) {
    return fail("invalid argument " + std::string(key) + " for command " + command_ + ": expected a string");
  }
  return std::optional<std::string>(it->get<std::string>());
}

std::string command_not_found_message(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

std::string command_not_allowed_message(std::string_view command) {
  return "command " + std::string(command) + " is not allowed by the command access rules";
}

}  // namespace vq::platform
