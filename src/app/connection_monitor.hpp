#pragma once
// The connection monitor: cycle after cycle it probes the game origin and
// looks at the page load in progress; it shows the recovery screen when
// either looks wrong and brings the game back once the origin answers well.
// It runs on a thread of its own and ends at the first cycle that finds no
// window "main".

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "app/connection.hpp"
#include "platform/api/app.hpp"
#include "platform/http/curl_http_client.hpp"
#include "platform/http/http_client.hpp"
#include "platform/runtime/notify.hpp"
#include "url/url.hpp"

namespace vq::app {

// The HTTP client the monitor builds: the user agent
// "VornelQuiskDesktop/<version>" and the default limits.
platform::HttpClientOptions monitor_http_options();

// Adds the request header "cache-control" with `value`, after any there already.
platform::HttpRequest add_cache_control_header(platform::HttpRequest request, std::string_view value);

// The game origin's status document: one JSON object, read by
// platform::parse_bounded_json (so nesting at most json_nesting_limit deep),
// whose `allowed` is false and whose `invites` is an array.
bool is_expected_status_document(std::string_view bytes);

// GET /api/beta on the game root, then HEAD of the game root. True when healthy.
bool probe_game_origin(platform::HttpClient& client, const url::Url& game_root);

// A page load counts as stuck once it has run more than 35 whole seconds.
// 0 means no load; a clock before 1970 or a start in the future is not stuck.
bool load_is_stuck(std::uint64_t load_started_at, std::chrono::system_clock::time_point now);

// What a monitor uses of the world, so tests can drive it.
struct MonitorEnv {
  platform::HttpClient& http;
  std::function<std::chrono::system_clock::time_point()> wall_now;
  std::function<std::chrono::steady_clock::time_point()> monotonic_now;
  std::function<void(std::chrono::steady_clock::duration)> sleep_for;
  // Waits until `deadline` (on the monotonic clock) or a wake-up of `notify`;
  // true when the wake-up ended it.
  std::function<bool(platform::Notify& notify, std::chrono::steady_clock::time_point deadline)> wait_until;
};

// Runs cycles until one finds no window "main".
void run_monitor_cycles(platform::App& app, const std::shared_ptr<Connection>& connection, MonitorEnv& env);

// The monitor as setup starts it: builds the HTTP client (the process ends
// with "HTTP client" and the error when it cannot), then runs the cycles on
// the system clocks. Blocks; give it a thread of its own.
void run_connection_monitor(platform::App& app, std::shared_ptr<Connection> connection);

}  // namespace vq::app
