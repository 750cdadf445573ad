#pragma once
// What a scenario on the real GTK backend needs while it drives the platform
// from inside its setup step: spinning the main loop until something holds,
// running scripts in a web view, and stopping the child process when a
// scenario cannot go on.

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace vq::test::scenario {

using namespace std::chrono_literals;

[[noreturn]] inline void give_up(const std::string& why) {
  std::fprintf(stderr, "scenario stopped: %s\n", why.c_str());
  std::fflush(stderr);
  std::_Exit(3);
}

// How long one wait may take before the scenario counts it as a hang. A page
// load of a sanitized build takes a dozen seconds alone and twice that on a
// loaded machine; the scenario's own limit is larger still, and the ctest
// timeout larger than all the scenarios of one test together, so that a hang
// ends the scenario with what it waited for.
inline constexpr std::chrono::seconds wait_limit{90};
inline constexpr std::chrono::seconds scenario_limit{240};

// Ends a scenario that outlasts scenario_limit; call once, from its setup step.
inline void limit_scenario() {
  g_timeout_add_seconds(
      static_cast<guint>(scenario_limit.count()), [](gpointer) -> gboolean { give_up("the scenario took too long"); },
      nullptr);
}

// Runs the main loop, nested inside the setup step, until `done`.
inline void spin_until(const std::function<bool()>& done, const std::string& what,
                       std::chrono::milliseconds limit = wait_limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) give_up("timed out waiting for " + what);
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
}

inline void spin_for(std::chrono::milliseconds period) {
  auto until = std::chrono::steady_clock::now() + period;
  spin_until([&] { return std::chrono::steady_clock::now() >= until; }, "a pause", period + wait_limit);
}

struct JsResult {
  bool ok = false;
  nlohmann::json value;
  std::string error;
};

// Runs `body` as an async function in the top frame and waits for it. The UI
// process is not bound by the page's own policy.
inline JsResult run_js(WebKitWebView* view, const std::string& body) {
  struct State {
    bool done = false;
    JsResult result;
  } state;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& pending = *static_cast<State*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          pending.result.error = error ? error->message : "no value";
          g_clear_error(&error);
        } else {
          char* text = jsc_value_to_json(value, 0);
          pending.result.ok = true;
          pending.result.value = text ? nlohmann::json::parse(text) : nlohmann::json();
          g_free(text);
          g_object_unref(value);
        }
        pending.done = true;
      },
      &state);
  spin_until([&] { return state.done; }, "a script");
  return state.result;
}

// The script's value; a failed script stops the scenario.
inline nlohmann::json js_value(WebKitWebView* view, const std::string& body) {
  auto result = run_js(view, body);
  if (!result.ok) give_up("script failed: " + result.error + " in: " + body);
  return result.value;
}

}  // namespace vq::test::scenario
