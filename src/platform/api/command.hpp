#pragma once
// One page command as the page interface hands it to the client's handler:
// its name, its arguments, the calling window and the means to answer once.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/api/error.hpp"
#include "platform/api/state_registry.hpp"
#include "platform/api/window.hpp"

namespace vq::platform {

class App;

// Success is a JSON value; failure a one-line message, which rejects the
// page's promise with that string.
using CommandAnswer = std::expected<nlohmann::json, std::string>;

// The failure answer that carries `message`.
inline std::unexpected<std::string> refuse(std::string_view message) { return std::unexpected(std::string(message)); }

// Carries one answer back to the page. Thread-safe; only the first answer
// counts. A call dropped unanswered is rejected, so every call gets exactly
// one answer.
class Responder {
 public:
  Responder(std::string command, std::function<void(CommandAnswer)> sink);
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  // False when the call had been answered already.
  bool answer(CommandAnswer answer);

 private:
  std::string command_;
  std::mutex mutex_;
  std::function<void(CommandAnswer)> sink_;  // empty once used
};

// Arguments as the page sent them: JSON, or raw bytes.
using CommandArguments = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

struct CallerWindow {
  std::shared_ptr<Window> window;
  std::shared_ptr<WebView> webview;
};

class CommandCall {
 public:
  // `app` outlives every call; the platform owns it for the life of the process.
  CommandCall(std::string command, CommandArguments arguments, std::shared_ptr<Window> window,
              std::shared_ptr<WebView> webview, App& app, std::shared_ptr<Responder> responder);

  const std::string& command() const { return command_; }
  App& app() const { return *app_; }

  // Decoding, in the order the handler asks. Each failure carries the
  // platform's message, which the handler answers as the call's failure.
  Result<CallerWindow> window() const;
  template <class T>
  Result<std::shared_ptr<T>> state(std::string_view argument) const {
    auto value = registry().get<T>();
    if (!value) return fail(missing_state_message(argument));
    return value;
  }
  // Absent for a missing key, a null value or arguments that are not an
  // object; a value of another JSON type than string is an argument error.
  Result<std::optional<std::string>> optional_string(std::string_view key) const;

  void answer(CommandAnswer answer) const { responder_->answer(std::move(answer)); }
  void resolve(nlohmann::json value) const { responder_->answer(std::move(value)); }
  void reject(std::string message) const { responder_->answer(std::unexpected(std::move(message))); }

 private:
  std::string missing_state_message(std::string_view argument) const;
  const StateRegistry& registry() const;

  std::string command_;
  CommandArguments arguments_;
  std::shared_ptr<Window> window_;
  std::shared_ptr<WebView> webview_;
  App* app_;
  std::shared_ptr<Responder> responder_;
};

// Answers true when it handled the call. On false the platform rejects the
// call with its not-found message.
using CommandHandler = std::function<bool(CommandCall call)>;

// The platform's own messages, shared by every backend.
std::string command_not_found_message(std::string_view command);
std::string command_not_allowed_message(std::string_view command);

}  // namespace vq::platform
