// Which pages reach which client command, in a real WebKitGTK web view with
// the client's own configuration, page interface and command handler. The
// client's navigation policy would never load most of these pages, so the
// window here has none: every page loads, and only the command access rules
// and the commands' own checks stand between a page and the client.
//
// build_and_run ends the process, so each scenario runs in a child process
// of its own (a death test), writes every failed check to standard error and
// ends with status 0 only when all of them held.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "app/connection.hpp"
#include "config/access_tables.hpp"
#include "config/app_configuration.hpp"
#include "oauth/return_state.hpp"
#include "fake_platform.hpp"
#include "page_server.hpp"
#include "platform/api/app_builder.hpp"
#include "platform/api/command.hpp"
#include "config/shell_assets.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "scenario_harness.hpp"

namespace vq {
namespace {

using nlohmann::json;

// ------------------------------------------------------------ harness

int failures = 0;

void check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what.c_str());
  ++failures;
}

using test::scenario::give_up;
using test::scenario::js_value;
using test::scenario::spin_until;

// ------------------------------------------------------------ client

// The client's configuration with its game origin moved to one this test can
// serve, https://127.0.0.1:<game_port>: the real capabilities, resolved by
// the real code, with only game-discord's one remote pattern replaced.
platform::AppConfiguration client_configuration(std::uint16_t game_port) {
  platform::AppConfiguration config = config::build_app_configuration(config::shell_assets());
  int replaced = 0;
  for (platform::AccessGrant& grant : config.security.capabilities) {
    if (!grant.remote) continue;
    if (*grant.remote != std::vector{config::game_origin_pattern_text()}) give_up("unexpected remote patterns");
    grant.remote = std::vector{"https://127.0.0.1:" + std::to_string(game_port) + "/*"};
    ++replaced;
  }
  if (replaced != 1) give_up("expected one capability with remote pages");
  auto tables = config::resolve_access_tables(config.access.manifests, config.security.capabilities);
  if (!tables) give_up("the access tables do not resolve: " + tables.error().message);
  config.access = std::move(*tables);
  return config;
}

// The commands a row calls, in order. open_discord goes first: without
// arguments it withdraws the pending return, and there is none yet.
const std::array<std::string, 3> commands{"open_discord", "prepare_discord", "retry_connection"};

// Commands that reached the client's handler, in order. Main thread only.
std::vector<std::string> handled;

// Window "main" as the client configures it, with the client's records
// registered as its setup step registers them.
struct Client {
  std::shared_ptr<app::Connection> connection;
  std::shared_ptr<oauth::DiscordReturnState> discord;
  std::shared_ptr<platform::gtk::GtkWindowImpl> window;
  WebKitWebView* view = nullptr;
  std::vector<std::string> finished;  // pages whose load finished, in order

  void open(const std::string& address) {
    auto target = url::parse(address);
    if (!target) give_up("does not parse: " + address);
    const std::size_t before = finished.size();
    if (!window->webview()->navigate(*target)) give_up("cannot navigate to " + address);
    spin_until(
        [&] {
          return std::find(finished.begin() + static_cast<std::ptrdiff_t>(before), finished.end(), address) !=
                 finished.end();
        },
        address);
    // What the access decision reads.
    auto shown = window->webview()->url();
    check(shown && shown->href() == address, "the web view shows " + address);
  }

  json status_text() { return js_value(view, "return document.getElementById('status').textContent;"); }
};

// The web view accepts the test servers' certificate for their two names.
void allow_test_certificate(WebKitWebView* view) {
  GError* error = nullptr;
  GTlsCertificate* certificate =
      g_tls_certificate_new_from_pem(test::page_server_certificate_pem().c_str(), -1, &error);
  if (certificate == nullptr) give_up(std::string("the test certificate: ") + (error ? error->message : "?"));
  WebKitWebContext* context = webkit_web_view_get_context(view);
  for (const char* host : {"127.0.0.1", "localhost"}) {
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, host);
  }
  g_object_unref(certificate);
}

// Runs `body` in the setup step of a real application with the client's
// handler and configuration, then ends the process. Never returns.
[[noreturn]] void run_scenario(std::uint16_t game_port, std::function<void(Client&)> body) {
  platform::AppBuilder builder;
  builder.command_handler([](platform::CommandCall call) {
    handled.push_back(call.command());
    return app::handle_command(std::move(call));
  });
  builder.setup([game_port, body = std::move(body)](platform::App& app) -> platform::Result<void> {
    test::scenario::limit_scenario();
    auto game_root = url::parse("https://127.0.0.1:" + std::to_string(game_port) + "/");
    if (!game_root) give_up("the game root does not parse");
    Client client;
    client.connection = std::make_shared<app::Connection>(*game_root, 0);
    client.discord = std::make_shared<oauth::DiscordReturnState>(*game_root);
    app.manage(client.discord);
    app.manage(client.connection);

    platform::WindowOptions options;
    options.settings = app.config().windows.front();
    options.settings.address = platform::ExternalAddress{*url::parse("about:blank")};
    options.settings.incognito = true;
    // No navigation handler: every page loads.
    options.handlers.page_load = [&client](platform::WebView&, const url::Url& page, platform::PageLoadEvent event) {
      if (event == platform::PageLoadEvent::Finished) client.finished.push_back(page.href());
    };
    auto built = app.build_window(std::move(options));
    if (!built) give_up("build_window failed: " + built.error().message);
    client.window = std::dynamic_pointer_cast<platform::gtk::GtkWindowImpl>(*built);
    client.view = client.window->webview_impl()->native();
    if (client.window->label() != "main") give_up("the client's window is not main");
    allow_test_certificate(client.view);

    body(client);
    app.exit(failures == 0 ? 0 : 1);
    return {};
  });
  platform::Error error = platform::build_and_run(std::move(builder), client_configuration(game_port));
  give_up("build_and_run came back: " + error.message);
}

// ------------------------------------------------------------ access

struct AccessRow {
  std::string page;
  std::vector<std::string> reaching;  // the commands that reach the handler, in call order
};

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Calls every command from the row's page through the page interface. A
// command that reaches the handler resolves; every other is refused with
// the platform's message, and leaves nothing behind.
void check_access(Client& client, const AccessRow& row) {
  client.open(row.page);
  handled.clear();
  const json answers = js_value(client.view, "const commands = " + json(commands).dump() + R"(;
    const answers = [];
    for (const command of commands) {
      try { answers.push({ok: true, value: await window.__VORNEL_IPC__.invoke(command)}); }
      catch (e) { answers.push({ok: false, error: e}); }
    }
    return answers;)");
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const json refused = {{"ok", false}, {"error", platform::command_not_allowed_message(commands[i])}};
    const bool ok = contains(row.reaching, commands[i]) ? answers[i]["ok"] == true : answers[i] == refused;
    check(ok, row.page + " calling " + commands[i] + " got " + answers[i].dump());
  }
  check(handled == row.reaching, row.page + ": the handler saw " + json(handled).dump());

  // What the commands leave: a prepared return, a wake-up for the monitor.
  bool prepared = false;
  {
    auto pending = client.discord->lock_pending();
    prepared = pending->has_value();
  }
  check(prepared == contains(row.reaching, "prepare_discord"), row.page + ": a prepared return");
  check(test::take_wakeup(client.connection->notify) == contains(row.reaching, "retry_connection"),
        row.page + ": a wake-up of the monitor");
  oauth::cancel_pending_return(*client.discord);
}

[[noreturn]] void access_scenario(std::function<std::vector<AccessRow>(std::uint16_t game, std::uint16_t other)> rows) {
  // Serves the stand-in game origin and, on the same port, its host over
  // plain http; `other` is the same host on another port.
  test::PageServer game;
  test::PageServer other;
  run_scenario(game.port(), [rows = rows(game.port(), other.port())](Client& client) {
    for (const AccessRow& row : rows) check_access(client, row);
  });
}

class PageAccess : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The stand-in game origin first: the same bridge and rules let the Discord
// commands through from it, so the refusals below are the rules' doing.
std::vector<AccessRow> pages_off_the_game_origin(std::uint16_t game, std::uint16_t other) {
  const std::string port = std::to_string(game);
  return {
      {"https://127.0.0.1:" + port + "/", {"open_discord", "prepare_discord"}},
      {"http://127.0.0.1:" + port + "/", {}},                    // another scheme
      {"https://localhost:" + port + "/", {}},                   // another host
      {"https://127.0.0.1:" + std::to_string(other) + "/", {}},  // another port
  };
}

std::vector<AccessRow> the_recovery_screen(std::uint16_t, std::uint16_t) {
  return {{"vornel://localhost/index.html", {"retry_connection"}}};
}

TEST_F(PageAccess, PagesOffTheGameOriginReachNoCommand) {
  EXPECT_EXIT(access_scenario(pages_off_the_game_origin), ::testing::ExitedWithCode(0), "");
}

TEST_F(PageAccess, RecoveryScreenReachesRetryConnectionOnly) {
  EXPECT_EXIT(access_scenario(the_recovery_screen), ::testing::ExitedWithCode(0), "");
}

// ------------------------------------------------------------ recovery screen

struct ClickRow {
  std::string page;
  std::string status;  // after the call has settled
  bool woken;          // the monitor's notifier
};

[[noreturn]] void retry_click_scenario() {
  test::PageServer game;  // the game origin of the configuration; not visited
  run_scenario(game.port(), [](Client& client) {
    const std::string trying = "Trying to reach Brackwold\u2026";
    const std::string failed = "Still unavailable. We\u2019ll keep trying automatically.";
    const std::vector<ClickRow> rows{
        {"vornel://localhost/index.html", trying, true},
        {"vornel://localhost/index.html?x=1", failed, false},
        {"vornel://localhost/index.html#x", failed, false},
    };
    for (const ClickRow& row : rows) {
      client.open(row.page);
      check(client.status_text() == "Reconnecting automatically\u2026", row.page + ": the waiting text");
      handled.clear();
      // Once the call has settled the screen schedules its return to
      // waiting: the status line then shows the call's outcome, however long
      // the answer took on its way.
      js_value(client.view, R"(
        window.settledWith = null;
        const schedule = window.setTimeout;
        window.setTimeout = (handler, delay, ...rest) => {
          window.settledWith = document.getElementById('status').textContent;
          return schedule(handler, delay, ...rest);
        };
        document.getElementById('retry').click();
        return null;)");
      // The page interface let the call through; the command decides.
      spin_until([&] { return !handled.empty(); }, row.page + ": the retry call");
      const auto settled = [&] { return js_value(client.view, "return window.settledWith;"); };
      spin_until([&] { return !settled().is_null(); }, row.page + ": the call to settle");
      check(settled() == row.status, row.page + ": " + row.status + ", not " + settled().dump());
      check(handled == std::vector<std::string>{"retry_connection"}, row.page + ": one call");
      check(test::take_wakeup(client.connection->notify) == row.woken, row.page + ": the monitor's wake-up");
    }
  });
}

TEST_F(PageAccess, RecoveryScreenWithQueryOrFragmentShowsTheFailure) {
  EXPECT_EXIT(retry_click_scenario(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vq
