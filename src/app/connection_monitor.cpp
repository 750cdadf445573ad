/*
 * Decides whether the game origin is healthy from two probes and acts on it each cycle: a
 * cache-bypassing GET of /api/beta, which passes only when the head is accepted and the body is
 * the expected status document, then a HEAD of the game root, where only the status counts. Each
 * cycle pairs that probe with the stuck-load test on Connection::load_started_at. Either failure
 * shows the recovery screen, while a healthy origin with `recovering` set navigates back to a
 * fresh launch URL. Between cycles the monitor waits up to 20 seconds on the connection's notify,
 * and a wake-up adds a 2-second pause before the next probe.
 */
#include "app/connection_monitor.hpp"

#include <string>
#include <thread>
#include <utility>

#include "app/launch_url.hpp"
#include "app/recovery.hpp"
#include "platform/api/clock.hpp"
#include "platform/api/fatal.hpp"
#include "platform/ipc/bounded_json.hpp"
#include "vq/build_settings.hpp"

namespace vq::app {
namespace {

using namespace std::chrono_literals;

// Caps both the announced content length and the accumulated body of the status document.
constexpr std::size_t max_status_document = 16384;
// The test is strictly greater, so a load started at second 100 counts as stuck from second 136
// on, not at 135.
constexpr std::uint64_t stuck_after_seconds = 35;
constexpr auto cycle_period = 20s;
constexpr auto retry_delay = 2s;
// The game origin's logs know the client by this token; it is not the
// product name, and stays as it is if that is ever restyled.
constexpr std::string_view user_agent_product = "VornelQuiskDesktop/";

bool is_success(long status) { return status >= 200 && status <= 299; }

// Any control or non-ASCII byte except tab fails the whole value; then a case-sensitive prefix
// test lets "application/json; charset=utf-8" pass and turns down "text/json" or
// "Application/JSON".
bool is_json_content_type(std::optional<std::string_view> value) {
  if (!value) return false;
  for (char c : *value) {
    auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return false;
  }
  return value->starts_with("application/json");
}

// GET /api/beta: turns the answer down at the head when the status, the
// announced length or the content type is wrong, and stops reading when the
// body grows past the limit.
class StatusDocumentReader final : public platform::HttpResponseReader {
 public:
  // A missing content length passes here and leaves the size limit to on_body; the flag is kept so
  // status_document_passes can turn down a refused head.
  bool on_head(const platform::HttpResponseHead& head) override {
    head_accepted_ = is_success(head.status) && (!head.content_length || *head.content_length <= max_status_document) &&
                     is_json_content_type(platform::first_header(head.headers, "content-type"));
    return head_accepted_;
  }
  bool on_body(std::string_view chunk) override {
    // A chunk that would cross the limit is dropped whole and ends the read: with 16000 bytes
    // kept, a 500-byte chunk is refused and the body stays at 16000.
    if (body_.size() + chunk.size() > max_status_document) return false;
    body_.append(chunk);
    return true;
  }

  bool head_accepted() const { return head_accepted_; }
  const std::string& body() const { return body_; }

 private:
  bool head_accepted_ = false;
  std::string body_;
};

// HEAD of the game root: only the status counts.
class StatusReader final : public platform::HttpResponseReader {
 public:
  // Returns false at once, so no body is read; root_answers judges only this status and whether
  // send returned a value.
  bool on_head(const platform::HttpResponseHead& head) override {
    status_ = head.status;
    return false;
  }
  bool on_body(std::string_view) override { return false; }
  long status() const { return status_; }

 private:
  long status_ = 0;
};

// An address that cannot be joined fails the probe without sending anything.
bool status_document_passes(platform::HttpClient& client, const url::Url& game_root) {
  auto address = game_root.join("/api/beta");
  if (!address) return false;
  auto request =
      add_cache_control_header(platform::HttpRequest{platform::HttpMethod::Get, *address, {}}, "no-cache, no-store");
  StatusDocumentReader reader;
  auto end = client.send(request, reader);
  // Stopped means on_body refused a chunk, so an oversize body fails even when its first part
  // would parse.
  if (!end || !reader.head_accepted() || *end == platform::HttpBodyEnd::Stopped) return false;
  // Complete, or broken off: judged on what arrived.
  return is_expected_status_document(reader.body());
}

bool root_answers(platform::HttpClient& client, const url::Url& game_root) {
  auto request = add_cache_control_header(platform::HttpRequest{platform::HttpMethod::Head, game_root, {}}, "no-cache");
  StatusReader reader;
  auto end = client.send(request, reader);
  return end.has_value() && is_success(reader.status());
}

// Clears `recovering` before navigating, so a later show_recovery wins its exchange, and restarts
// the load timer at `now` so the new load is timed; without a webview, or when navigation fails,
// the recovery screen is shown again.
void return_to_game(platform::Window& window, Connection& connection, MonitorEnv& env) {
  auto now = env.wall_now();
  connection.recovering.store(false, std::memory_order_release);
  connection.load_started_at.store(platform::unix_seconds(now), std::memory_order_release);
  auto webview = window.webview();
  if (webview && webview->navigate(launch_url_at(connection.game_root, now))) return;
  show_recovery(window, connection);
}

}  // namespace

platform::HttpRequest add_cache_control_header(platform::HttpRequest request, std::string_view value) {
  request.headers.push_back(platform::HttpHeader{"cache-control", std::string(value)});
  return request;
}

bool is_expected_status_document(std::string_view bytes) {
  // Of two equal members the parser keeps the later.
  const auto document = platform::parse_bounded_json(bytes);
  if (!document || !document->is_object()) return false;
  const auto allowed = document->find("allowed");
  const auto invites = document->find("invites");
  // `allowed` must be the boolean false: {"allowed": false, "invites": []} passes, while
  // "allowed": 0 or a missing `invites` fails; other members are ignored.
  return allowed != document->end() && allowed->is_boolean() && !allowed->get<bool>() &&
         invites != document->end() && invites->is_array();
}

bool probe_game_origin(platform::HttpClient& client, const url::Url& game_root) {
  // The HEAD goes out only after the GET has passed.
  return status_document_passes(client, game_root) && root_answers(client, game_root);
}

bool load_is_stuck(std::uint64_t load_started_at, std::chrono::system_clock::time_point now) {
  if (load_started_at == 0) return false;
  if (now.time_since_epoch().count() < 0) return false;
  std::uint64_t seconds = platform::unix_seconds(now);
  // A start later than now gives a running time of 0, so a clock stepped back is never stuck; with
  // a start at 1000 and now at 1036, 36 > 35 makes it stuck.
  std::uint64_t running = seconds > load_started_at ? seconds - load_started_at : 0;
  return running > stuck_after_seconds;
}

void run_monitor_cycles(platform::App& app, const std::shared_ptr<Connection>& connection, MonitorEnv& env) {
  while (true) {
    auto window = app.get_window(build::main_window_label);
    // The loop's only exit: window "main" is gone.
    if (!window) return;

    bool healthy = probe_game_origin(env.http, connection->game_root);
    bool stuck = load_is_stuck(connection->load_started_at.load(std::memory_order_acquire), env.wall_now());
    // Shown on every bad cycle; show_recovery returns at once while the screen is already up.
    if (!healthy || stuck) {
      show_recovery(*window, *connection);
    } else if (connection->recovering.load(std::memory_order_acquire)) {
      return_to_game(*window, *connection, env);
    }
    // Let go of the window while waiting, so a closed window is not kept.
    window.reset();

    // The deadline is on the monotonic clock, so wall-clock jumps do not change the 20 seconds; a
    // wake-up 5 seconds in leads to a probe at about 7 seconds instead of 20.
    auto deadline = env.monotonic_now() + cycle_period;
    if (env.wait_until(connection->notify, deadline)) env.sleep_for(retry_delay);
  }
}

platform::HttpClientOptions monitor_http_options() {
  return platform::HttpClientOptions{.user_agent = std::string(user_agent_product) + std::string(build::version)};
}

// One client serves every cycle for the monitor's whole life; the environment binds the system
// clocks and a blocking sleep.
void run_connection_monitor(platform::App& app, std::shared_ptr<Connection> connection) {
  auto client = platform::make_http_client(monitor_http_options());
  if (!client) fatal("HTTP client: " + client.error().message);
  MonitorEnv env{
      .http = **client,
      .wall_now = platform::wall_now,
      .monotonic_now = platform::monotonic_now,
      .sleep_for = [](std::chrono::steady_clock::duration d) { std::this_thread::sleep_for(d); },
      .wait_until = [](platform::Notify& notify,
                       std::chrono::steady_clock::time_point deadline) { return notify.wait_until(deadline); },
  };
  run_monitor_cycles(app, connection, env);
}

}  // namespace vq::app
