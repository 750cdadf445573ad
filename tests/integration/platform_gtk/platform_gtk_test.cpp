// The GTK backend on a real (virtual) display. build_and_run ends the
// process, so every scenario runs in a child process of its own (a death
// test): it drives the platform from its setup step, spinning the main loop
// where it waits, writes each failed check to standard error and ends with
// status 0 only when all checks held.

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <asio/post.hpp>
#include <nlohmann/json.hpp>

#include "http_test_server.hpp"
#include "platform/api/app_builder.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "platform/ipc/access.hpp"
#include "platform/ipc/bridge_script.hpp"
#include "platform/ipc/page_key.hpp"
#include "platform/runtime/worker_pool.hpp"
#include "scenario_harness.hpp"

namespace vq::platform {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// ------------------------------------------------------------ harness

int failures = 0;

void check(bool ok, const char* what, int line) {
  if (ok) return;
  std::fprintf(stderr, "check failed (line %d): %s\n", line, what);
  ++failures;
}
#define VQ_CHECK(condition) check(static_cast<bool>(condition), #condition, __LINE__)

using test::scenario::give_up;
using test::scenario::js_value;
using test::scenario::run_js;
using test::scenario::spin_for;
using test::scenario::spin_until;

// A temporary directory the parent test and its scenario child share: the
// child is the same test run again, so the path travels in the environment.
fs::path shared_temp_dir(const char* variable) {
  if (const char* existing = std::getenv(variable)) return existing;
  std::string pattern = (fs::temp_directory_path() / "vq-platform-gtk-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) give_up("cannot make a temporary directory");
  ::setenv(variable, pattern.c_str(), 1);
  return pattern;
}

void drop_shared_temp_dir(const char* variable) {
  if (const char* existing = std::getenv(variable)) fs::remove_all(existing);
  ::unsetenv(variable);
}

// Sets an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// WM_CLASS read back from the X server as the window manager reads it: the
// instance name, then the class.
std::pair<std::string, std::string> wm_class(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window == nullptr) give_up("the window has no X window");
  GdkAtom type;
  gint format = 0;
  gint length = 0;
  guchar* data = nullptr;
  if (!gdk_property_get(gdk_window, gdk_atom_intern_static_string("WM_CLASS"), GDK_TARGET_STRING, 0, 1024, FALSE,
                        &type, &format, &length, &data)) {
    return {"(no WM_CLASS)", ""};
  }
  // Two strings, each ended by a NUL.
  std::string both(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  g_free(data);
  auto end_of_instance = both.find('\0');
  if (end_of_instance == std::string::npos) return {"(malformed WM_CLASS)", ""};
  std::string window_class = both.substr(end_of_instance + 1);
  return {both.substr(0, end_of_instance), window_class.substr(0, window_class.find('\0'))};
}

std::string process_name() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

std::string href_of(const Result<url::Url>& address) { return address ? address->href() : "(" + address.error().message + ")"; }

// --------------------------------------------------------- documents

// The documents the test application serves from the embedded-asset scheme.
struct TestDocuments {
  std::vector<std::pair<std::string, std::string>> sources{
      {"/index.html",
       "<!doctype html><html><head><title>top</title></head><body>"
       "<script>window.inlineRan = true;</script>"
       "<iframe src=\"frame.html\"></iframe></body></html>"},
      {"/frame.html", "<!doctype html><html><head><title>frame</title></head><body>frame</body></html>"},
      {"/blank.html", "<!doctype html><html><head><title>blank</title></head><body></body></html>"},
  };
  std::vector<std::vector<std::uint8_t>> streams;
  std::vector<EmbeddedDocument> table;

  TestDocuments() {
    for (const auto& [path, text] : sources) {
      std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
      std::size_t size = out.size();
      if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                 reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data())) {
        give_up("cannot compress a test document");
      }
      out.resize(size);
      streams.push_back(std::move(out));
    }
    for (std::size_t i = 0; i < sources.size(); ++i) {
      table.push_back(EmbeddedDocument{sources[i].first, sources[i].second.size(), streams[i]});
    }
  }
};

const TestDocuments& documents() {
  static const TestDocuments instance;
  return instance;
}

AppConfiguration test_config() {
  AppConfiguration config;
  config.product_name = "Platform Test";
  config.version = "1.2.3";
  config.identifier = "com.vornelquisk.platform-test";
  config.package.name = "Platform Test";
  config.security.built_in_page_policy = "default-src 'self'";
  config.assets = EmbeddedAssets(documents().table, {}, {});
  config.default_window_icon = Image{32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0x80)};
  return config;
}

// --------------------------------------------------------- scenarios

// What the hooks of a test window saw.
struct Seen {
  std::vector<std::string> navigations;
  std::vector<std::thread::id> navigation_threads;
  std::vector<std::pair<std::string, PageLoadEvent>> loads;
  std::vector<std::string> new_windows;
  std::vector<std::string> downloads;
  std::vector<MediaDevice> media;

  bool loaded(const std::string& url) const {
    for (const auto& [page, event] : loads) {
      if (page == url && event == PageLoadEvent::Finished) return true;
    }
    return false;
  }
};

WindowOptions test_window(const std::string& label, std::string path, Seen& seen) {
  WindowOptions options;
  options.settings.label = label;
  options.settings.title = "test " + label;
  options.settings.width = 640;
  options.settings.height = 480;
  options.settings.address = EmbeddedAddress{std::move(path)};
  options.handlers.navigation = [&seen](const url::Url& target) {
    seen.navigations.push_back(target.href());
    seen.navigation_threads.push_back(std::this_thread::get_id());
    return target.path() != "/refused.html";
  };
  options.handlers.new_window = [&seen](const url::Url& target, const NewWindowFeatures&) {
    seen.new_windows.push_back(target.href());
    return NewWindowResponse::Deny;
  };
  options.handlers.download = [&seen](WebView&, const DownloadEvent& event) {
    seen.downloads.push_back(event.url ? event.url->href() : "?");
    return false;
  };
  options.handlers.media_permission = [&seen](WebView&, MediaDevice device) {
    seen.media.push_back(device);
    return device == MediaDevice::Microphone;
  };
  options.handlers.page_load = [&seen](WebView&, const url::Url& page, PageLoadEvent event) {
    seen.loads.emplace_back(page.href(), event);
  };
  return options;
}

std::shared_ptr<gtk::GtkWindowImpl> build(App& app, WindowOptions options) {
  auto built = app.build_window(std::move(options));
  if (!built) give_up("build_window failed: " + built.error().message);
  return std::dynamic_pointer_cast<gtk::GtkWindowImpl>(*built);
}

WebKitWebView* view_of(const std::shared_ptr<gtk::GtkWindowImpl>& window) {
  return window->webview_impl()->native();
}

// Runs `body` as the setup step of a real application, then ends the
// process with the outcome. Never returns.
[[noreturn]] void run_scenario(std::function<void(App&)> body, AppBuilder builder = AppBuilder(),
                               AppConfiguration config = test_config()) {
  builder.setup([body = std::move(body)](App& app) -> Result<void> {
    test::scenario::limit_scenario();
    body(app);
    app.exit(failures == 0 ? 0 : 1);
    return {};
  });
  Error error = build_and_run(std::move(builder), std::move(config));
  give_up("build_and_run came back: " + error.message);
}

class PlatformGtk : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(PlatformGtk, ServesEmbeddedDocumentsAndAsksAboutEveryNavigation) {
  EXPECT_EXIT(run_scenario([](App& app) {
    Seen seen;
    WindowOptions options = test_window("main", "/index.html", seen);
    options.settings.background_color = Rgba{0x17, 0x1e, 0x27, 0xff};
    options.settings.devtools = false;
    options.settings.drag_drop_enabled = false;
    auto window = build(app, std::move(options));
    spin_until([&] { return seen.loaded("vornel://localhost/index.html"); }, "the embedded page");
    WebKitWebView* view = view_of(window);
    VQ_CHECK(js_value(view, "return document.title;") == "top");
    VQ_CHECK(std::string(gtk_window_get_title(window->native())) == "test main");
    GdkPixbuf* icon = gtk_window_get_icon(window->native());
    VQ_CHECK(icon != nullptr && gdk_pixbuf_get_width(icon) == 32 && gdk_pixbuf_get_height(icon) == 32);
    // The desktop ties the window to its entry by the entry's file ID, the
    // identifier, whatever name the program was started under (here, the
    // test's own, which the process keeps). The Wayland app id is the prgname.
    const std::string identifier = test_config().identifier;
    VQ_CHECK(wm_class(window->native()) == std::make_pair(identifier, identifier));
    VQ_CHECK(std::string(g_get_prgname()) == identifier);
    VQ_CHECK(process_name() == fs::path(program_invocation_name).filename().string().substr(0, 15));
    GdkRGBA background;
    webkit_web_view_get_background_color(view, &background);
    VQ_CHECK(std::lround(background.red * 255) == 0x17 && std::lround(background.blue * 255) == 0x27);
    VQ_CHECK(!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)));
    // No drop target: a file dropped on the page cannot navigate it.
    VQ_CHECK(gtk_drag_dest_get_target_list(GTK_WIDGET(view)) == nullptr);
    // Served with the built-in policy: the inline script was refused.
    VQ_CHECK(js_value(view, "return typeof window.inlineRan;") == "undefined");
    spin_until([&] { return js_value(view, "return frames[0].document.title;") == "frame"; }, "the frame");
    // Frames are asked about too.
    VQ_CHECK(std::find(seen.navigations.begin(), seen.navigations.end(), "vornel://localhost/frame.html") !=
             seen.navigations.end());
    VQ_CHECK(!seen.loads.empty() && seen.loads.front() ==
                                         std::make_pair(std::string("vornel://localhost/index.html"), PageLoadEvent::Started));

    // A path outside the table gets the fallback document.
    VQ_CHECK(window->webview()->navigate(*url::parse("vornel://localhost/missing")));
    spin_until([&] { return seen.loaded("vornel://localhost/missing"); }, "the fallback page");
    VQ_CHECK(js_value(view, "return document.title;") == "top");

    // The scheme serves its one host only.
    VQ_CHECK(window->webview()->navigate(*url::parse("vornel://elsewhere/index.html")));
    spin_until([&] { return seen.loaded("vornel://elsewhere/index.html"); }, "the other host");
    VQ_CHECK(js_value(view, "return document.title;") != "top");
    VQ_CHECK(window->webview()->navigate(*url::parse("vornel://localhost/missing")));
    spin_until([&] { return std::count(seen.loads.begin(), seen.loads.end(),
                                       std::make_pair(std::string("vornel://localhost/missing"),
                                                      PageLoadEvent::Finished)) == 2; }, "the page again");

    // A refused navigation leaves the page where it is.
    std::size_t asked = seen.navigations.size();
    js_value(view, "location.href = 'vornel://localhost/refused.html'; return null;");
    spin_until([&] { return seen.navigations.size() > asked; }, "the refused navigation");
    spin_for(300ms);
    VQ_CHECK(href_of(window->webview()->url()) == "vornel://localhost/missing");

    // Pages from elsewhere load as well.
    VQ_CHECK(window->webview()->navigate(*url::parse("data:text/html,<title>data</title>")));
    spin_until([&] { return seen.loaded("data:text/html,<title>data</title>"); }, "the data page");
    VQ_CHECK(js_value(view, "return document.title;") == "data");
  }), ::testing::ExitedWithCode(0), "");
}

TEST_F(PlatformGtk, BridgeIsInTheTopFrameOnlyAndCannotBeReplaced) {
  AppBuilder builder;
  const std::string key = page_key_text(builder.page_key());
  EXPECT_EXIT(run_scenario([key](App& app) {
    Seen seen;
    WindowOptions options = test_window("main", "/index.html", seen);
    // Runs after the bridge, before the page's own scripts.
    options.initialization_scripts = {"window.seenByPageScript = typeof window.__VORNEL_IPC__;"};
    auto window = build(app, std::move(options));
    spin_until([&] { return seen.loaded("vornel://localhost/index.html"); }, "the page");
    WebKitWebView* view = view_of(window);
    spin_until([&] { return js_value(view, "return frames[0].document.title;") == "frame"; }, "the frame");

    VQ_CHECK(js_value(view, "return window.seenByPageScript;") == "object");
    VQ_CHECK(js_value(view, "return typeof window.__VORNEL_IPC__.invoke;") == "function");
    VQ_CHECK(js_value(view, "return typeof frames[0].__VORNEL_IPC__;") == "undefined");
    VQ_CHECK(js_value(view, R"(
      const before = window.__VORNEL_IPC__;
      const d = Object.getOwnPropertyDescriptor(window, '__VORNEL_IPC__');
      try { window.__VORNEL_IPC__ = {}; } catch (e) {}
      try { delete window.__VORNEL_IPC__; } catch (e) {}
      try { window.__VORNEL_IPC__.invoke = null; } catch (e) {}
      return [d.writable, d.configurable, Object.isFrozen(before), window.__VORNEL_IPC__ === before,
              typeof window.__VORNEL_IPC__.invoke];)") == json::parse(R"([false, false, true, true, "function"])"));
    // Neither the function's source nor the document shows the key.
    std::string source = js_value(view, "return window.__VORNEL_IPC__.invoke.toString();");
    VQ_CHECK(source.find("invoke") != std::string::npos);
    VQ_CHECK(source.find(key) == std::string::npos);
    std::string markup = js_value(view, "return document.documentElement.outerHTML;");
    VQ_CHECK(markup.find(key) == std::string::npos);
  }, std::move(builder)), ::testing::ExitedWithCode(0), "");
}

TEST_F(PlatformGtk, PageMessagesWithoutTheKeyAreRefused) {
  AppBuilder builder;
  EXPECT_EXIT(run_scenario(
                  [](App& app) {
                    Seen seen;
                    auto window = build(app, test_window("main", "/blank.html", seen));
                    spin_until([&] { return seen.loaded("vornel://localhost/blank.html"); }, "the page");
                    WebKitWebView* view = view_of(window);
                    // Straight to the channel, as a page script or a frame could.
                    json answers = js_value(view, R"(
                      const channel = window.webkit.messageHandlers.)" + std::string(page_message_channel) + R"(;
                      const body = '{"command":"anything","args":null}';
                      return [await channel.postMessage(body),
                              await channel.postMessage('00000000000000000000000000000000:' + body),
                              await channel.postMessage({command: 'anything'})];)");
                    for (const json& answer : answers) {
                      VQ_CHECK(json::parse(answer.get<std::string>()) ==
                               json::parse(R"({"ok":false,"error":"page interface message refused: wrong page key"})"));
                    }
                  },
                  std::move(builder.command_handler([](CommandCall) {
                    std::fprintf(stderr, "the handler ran\n");
                    ++failures;
                    return true;
                  }))),
              ::testing::ExitedWithCode(0), "");
}

// Local pages of window "main" may call these; "elsewhere" only from window "other".
AppConfiguration config_with_commands() {
  AppConfiguration config = test_config();
  auto local_rule = [](const char* window) {
    return AccessRule{LocalContext{}, {*GlobPattern::compile(window)}, {}, std::nullopt};
  };
  for (const char* command : {"echo", "missing", "drop", "later", "bytes"}) {
    config.access.allowed_commands[command] = {local_rule("main")};
  }
  config.access.allowed_commands["elsewhere"] = {local_rule("other")};
  return config;
}

bool handle_test_command(CommandCall call) {
  const std::string command = call.command();
  if (command == "echo") {
    auto from = call.window();
    auto text = call.optional_string("text");
    if (!from || !text) return call.reject("cannot decode"), true;
    call.resolve(json{{"window", from->window->label()}, {"text", text->value_or("")}});
  } else if (command == "bytes") {
    // Raw bytes are not JSON: decoding a named argument says so.
    auto text = call.optional_string("text");
    call.reject(text ? "decoded" : text.error().message);
  } else if (command == "later") {
    asio::post(call.app().workers().executor(), [call] { call.resolve("from a worker"); });
  } else if (command != "drop") {
    return false;
  }
  return true;
}

TEST_F(PlatformGtk, PageCommandsAreCheckedHandledAndAnsweredOnce) {
  AppBuilder builder;
  builder.command_handler(&handle_test_command);
  EXPECT_EXIT(run_scenario([](App& app) {
    Seen seen;
    auto window = build(app, test_window("main", "/blank.html", seen));
    spin_until([&] { return seen.loaded("vornel://localhost/blank.html"); }, "the page");
    WebKitWebView* view = view_of(window);
    const std::string calls = R"(
      const call = async (command, args) => {
        try { return {ok: true, value: await window.__VORNEL_IPC__.invoke(command, args)}; }
        catch (e) { return {ok: false, error: e, type: typeof e}; }
      };)";
    json answers = js_value(view, calls + R"(
      return [await call('echo', {text: 'hi'}), await call('missing'), await call('drop'), await call('later'),
              await call('bytes', new Uint8Array([1, 2, 255])), await call('elsewhere'), await call('unknown'),
              await call('echo', {text: 5})];)");
    const json expected = json::parse(R"([
      {"ok": true, "value": {"window": "main", "text": "hi"}},
      {"ok": false, "error": "command missing not found", "type": "string"},
      {"ok": false, "error": "command drop ended without an answer", "type": "string"},
      {"ok": true, "value": "from a worker"},
      {"ok": false, "error": "invalid argument text for command bytes: the arguments are not JSON", "type": "string"},
      {"ok": false, "error": "command elsewhere is not allowed by the command access rules", "type": "string"},
      {"ok": false, "error": "command unknown is not allowed by the command access rules", "type": "string"},
      {"ok": false, "error": "cannot decode", "type": "string"}])");
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (answers[i] != expected[i]) std::fprintf(stderr, "answer %zu: %s\n", i, answers[i].dump().c_str());
      VQ_CHECK(answers[i] == expected[i]);
    }

    // The same command from a page that is not local is refused.
    VQ_CHECK(window->webview()->navigate(*url::parse("data:text/html,<title>remote</title>")));
    spin_until([&] { return seen.loaded("data:text/html,<title>remote</title>"); }, "the remote page");
    VQ_CHECK(js_value(view, calls + "return await call('echo', {text: 'hi'});") ==
             json::parse(R"({"ok": false, "error": "command echo is not allowed by the command access rules",
                             "type": "string"})"));
  }, std::move(builder), config_with_commands()), ::testing::ExitedWithCode(0), "");
}

TEST_F(PlatformGtk, OperationsFromAnotherThreadRunOnTheMainThread) {
  EXPECT_EXIT(run_scenario([](App& app) {
    Seen seen;
    auto window = build(app, test_window("main", "/blank.html", seen));
    spin_until([&] { return seen.loaded("vornel://localhost/blank.html"); }, "the page");
    const auto main_thread = std::this_thread::get_id();
    seen.navigation_threads.clear();

    std::atomic<bool> done{false};
    Result<url::Url> seen_from_worker = fail("not asked");
    Result<void> navigated = fail("not asked"), titled = fail("not asked"), posted = fail("not asked");
    std::thread::id posted_on;
    std::thread worker([&] {
      std::shared_ptr<Window> found = app.get_window("main");
      navigated = found->webview()->navigate(*url::parse("vornel://localhost/frame.html"));
      titled = found->set_title("from a worker");
      posted = app.run_on_main_thread([&] { posted_on = std::this_thread::get_id(); });
      // A query waits for the main thread's answer.
      while (true) {
        seen_from_worker = found->webview()->url();
        if (seen_from_worker && seen_from_worker->path() == "/frame.html") break;
        std::this_thread::sleep_for(10ms);
      }
      done = true;
    });
    spin_until([&] { return done.load(); }, "the worker");
    worker.join();
    spin_until([&] { return seen.loaded("vornel://localhost/frame.html"); }, "the worker's navigation");
    VQ_CHECK(navigated && titled && posted);
    VQ_CHECK(href_of(seen_from_worker) == "vornel://localhost/frame.html");
    VQ_CHECK(posted_on == main_thread);
    VQ_CHECK(std::string(gtk_window_get_title(window->native())) == "from a worker");
    VQ_CHECK(!seen.navigation_threads.empty());
    for (auto id : seen.navigation_threads) VQ_CHECK(id == main_thread);
  }), ::testing::ExitedWithCode(0), "");
}

TEST_F(PlatformGtk, ClosedWindowIsGoneAndItsOperationsFail) {
  EXPECT_EXIT(run_scenario([](App& app) {
    Seen seen;
    auto window = build(app, test_window("temp", "/blank.html", seen));
    std::vector<WindowEventKind> events;
    window->on_window_event([&](const WindowEvent& event) {
      events.push_back(event.kind);
      // A listener learns of the close before the window goes, and cannot hold it up.
      if (event.kind == WindowEventKind::CloseRequested) VQ_CHECK(app.get_window("temp") != nullptr);
    });
    spin_until([&] { return seen.loaded("vornel://localhost/blank.html"); }, "the page");
    VQ_CHECK(app.get_window("temp") == window);
    VQ_CHECK(!app.build_window(test_window("temp", "/blank.html", seen)));  // the label is taken

    gtk_window_close(window->native());
    spin_until([&] { return app.get_window("temp") == nullptr; }, "the window to go");
    auto close = std::find(events.begin(), events.end(), WindowEventKind::CloseRequested);
    auto destroyed = std::find(events.begin(), events.end(), WindowEventKind::Destroyed);
    VQ_CHECK(close != events.end() && destroyed != events.end() && close < destroyed);
    VQ_CHECK(!window->set_title("late"));
    VQ_CHECK(!window->is_fullscreen());
    VQ_CHECK(window->webview()->window() == nullptr);
    VQ_CHECK(!window->webview()->url());
    VQ_CHECK(!window->webview()->navigate(*url::parse("data:text/html,x")));
    // The label is free again.
    auto again = build(app, test_window("temp", "/blank.html", seen));
    VQ_CHECK(app.get_window("temp") == again);
  }), ::testing::ExitedWithCode(0), "");
}

// ------------------------------------------------- window settings

// Settings this platform cannot honour fail the build, with the reason.
TEST_F(PlatformGtk, WindowSettingsThePlatformCannotHonourFailTheBuild) {
  EXPECT_EXIT(run_scenario([](App& app) {
    struct Case {
      std::function<void(WindowSettings&)> set;
      std::string error;
    };
    const std::string no = " not supported on this platform";
    const std::vector<Case> refused{
        {[](WindowSettings& s) { s.maximizable = false; }, "windows that cannot be maximised are" + no},
        {[](WindowSettings& s) { s.minimizable = false; }, "windows that cannot be minimised are" + no},
        {[](WindowSettings& s) { s.shadow = false; }, "windows without a shadow are" + no},
        {[](WindowSettings& s) { s.transparent = true; }, "transparent windows are" + no},
        {[](WindowSettings& s) { s.content_protected = true; }, "content-protected windows are" + no},
        {[](WindowSettings& s) { s.title_bar_visible = false; }, "a hidden title bar on a decorated window is" + no},
        {[](WindowSettings& s) { s.theme = "dark"; }, "a forced theme is" + no},
        {[](WindowSettings& s) { s.additional_browser_args = "--x"; }, "additional browser arguments are" + no},
        {[](WindowSettings& s) { s.zoom_hotkeys_enabled = true; }, "zoom hot keys are" + no},
        {[](WindowSettings& s) { s.browser_extensions = true; }, "browser extensions are" + no},
        {[](WindowSettings& s) { s.x = 10; }, "a position needs both x and y"},
        {[](WindowSettings& s) { s.parent = "absent"; }, "there is no window absent to be its parent"},
        {[](WindowSettings& s) { s.proxy_url = "proxy.invalid:3128"; },
         "the proxy address proxy.invalid:3128 is not a proxy URL"},
        {[](WindowSettings& s) { s.proxy_url = "ftp://proxy.invalid"; },
         "the proxy address ftp://proxy.invalid is not a proxy URL"},
    };
    Seen seen;
    for (const Case& c : refused) {
      WindowOptions options = test_window("w", "/blank.html", seen);
      c.set(options.settings);
      auto built = app.build_window(std::move(options));
      const std::string got = built ? "(built)" : built.error().message;
      const std::string expected = "window w: " + c.error;
      if (got != expected) std::fprintf(stderr, "expected: %s\n     got: %s\n", expected.c_str(), got.c_str());
      VQ_CHECK(got == expected);
      VQ_CHECK(app.get_window("w") == nullptr);
    }

    // Values that hold here as they are.
    const std::vector<std::function<void(WindowSettings&)>> accepted{
        [](WindowSettings& s) { s.link_previews = false; },
        [](WindowSettings& s) { s.general_autofill = false; },
        [](WindowSettings& s) { s.data_store_identifier = std::array<std::uint8_t, 16>{1}; },
        [](WindowSettings& s) { s.title_bar_visible = false, s.decorations = false; },
        [](WindowSettings& s) { s.proxy_url = "socks://127.0.0.1:9"; },
    };
    for (std::size_t i = 0; i < accepted.size(); ++i) {
      WindowOptions options = test_window("a" + std::to_string(i), "/blank.html", seen);
      accepted[i](options.settings);
      auto built = app.build_window(std::move(options));
      if (!built) std::fprintf(stderr, "accepted %zu: %s\n", i, built.error().message.c_str());
      VQ_CHECK(built);
    }
  }), ::testing::ExitedWithCode(0), "");
}

TEST_F(PlatformGtk, ParentAndProxySettingsTakeEffect) {
  EXPECT_EXIT(run_scenario([](App& app) {
    Seen seen;
    auto main = build(app, test_window("main", "/blank.html", seen));
    WindowOptions options = test_window("child", "/blank.html", seen);
    options.settings.parent = "main";
    // Answers every request with an empty page. The web engine may open a
    // connection ahead of its request and send the request on another.
    test::HttpTestServer proxy(
        [](const test::ReceivedRequest&) { return test::http_reply(200, {{"Content-Type", "text/html"}}); });
    options.settings.proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
    auto child = build(app, std::move(options));
    VQ_CHECK(gtk_window_get_transient_for(child->native()) == main->native());
    VQ_CHECK(gtk_window_get_transient_for(main->native()) == nullptr);

    // The host does not resolve: only the proxy can answer for it.
    VQ_CHECK(child->webview()->navigate(*url::parse("http://proxied.invalid/page")));
    spin_until([&] { return seen.loaded("http://proxied.invalid/page"); }, "the page through the proxy");
    // Every request went through the proxy, and only the page's.
    std::vector<std::string> request_lines;
    for (const auto& request : proxy.requests()) {
      request_lines.push_back(request.method + " " + request.target + " " + request.version);
    }
    VQ_CHECK(request_lines == std::vector<std::string>{"GET http://proxied.invalid/page HTTP/1.1"});
  }), ::testing::ExitedWithCode(0), "");
}

TEST_F(PlatformGtk, DownloadsNewWindowsAndMediaGoToTheirHooks) {
  const fs::path home = shared_temp_dir("VQ_TEST_HOME");
  ScopedEnv home_variable("HOME", home.string());
  EXPECT_EXIT(run_scenario([home](App& app) {
    Seen seen;
    WindowOptions options = test_window("main", "/blank.html", seen);
    options.settings.data_directory = home / "webview";
    auto window = build(app, std::move(options));
    spin_until([&] { return seen.loaded("vornel://localhost/blank.html"); }, "the page");
    WebKitWebView* view = view_of(window);

    // A document that cannot be shown is a download, refused.
    VQ_CHECK(window->webview()->navigate(*url::parse("data:application/x-vq-test,payload")));
    spin_until([&] { return !seen.downloads.empty(); }, "the download question");
    VQ_CHECK(seen.downloads[0] == "data:application/x-vq-test,payload");
    // A link with the download attribute.
    js_value(view, R"(const a = document.createElement('a'); a.href = 'data:text/plain,saved';
                      a.download = 'saved.txt'; document.body.append(a); a.click(); return null;)");
    spin_until([&] { return seen.downloads.size() >= 2; }, "the second download question");
    spin_for(500ms);
    for (const auto& entry : fs::recursive_directory_iterator(home)) VQ_CHECK(entry.path().filename() != "saved.txt");
    VQ_CHECK(href_of(window->webview()->url()) == "vornel://localhost/blank.html");

    // New windows: asked, never opened.
    js_value(view, R"(const a = document.createElement('a'); a.href = 'https://example.invalid/a';
                      a.target = '_blank'; document.body.append(a); a.click();
                      window.open('https://example.invalid/b'); return null;)");
    spin_until([&] { return seen.new_windows.size() >= 2; }, "the new-window questions");
    VQ_CHECK(std::find(seen.new_windows.begin(), seen.new_windows.end(), "https://example.invalid/b") !=
             seen.new_windows.end());

    // Camera and microphone are asked one by one; one refusal refuses both.
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    g_object_set(settings, "enable-media-stream", TRUE, "enable-mock-capture-devices", TRUE, nullptr);
    json media = js_value(view, R"(
      try { await navigator.mediaDevices.getUserMedia({video: true, audio: true}); return 'granted'; }
      catch (e) { return e.name; })");
    VQ_CHECK(media == "NotAllowedError");
    VQ_CHECK(seen.media.size() == 2);
  }), ::testing::ExitedWithCode(0), "");
  drop_shared_temp_dir("VQ_TEST_HOME");
}

Menu test_menu(std::string game_title) {
  Menu menu;
  menu.submenus.push_back(Submenu{"Platform Test", {PredefinedMenuItem::About, PredefinedMenuItem::Quit}});
  menu.submenus.push_back(Submenu{"Edit", {PredefinedMenuItem::Undo, PredefinedMenuItem::SelectAll}});
  menu.submenus.push_back(Submenu{std::move(game_title),
                                  {*build_menu_item("fullscreen", "Toggle Fullscreen", "F11"),
                                   *build_menu_item("retry", "Reconnect to Game")}});
  return menu;
}

// The menu items of a window, by label, found through its menu bar.
std::vector<GtkWidget*> menu_items(GtkWindow* window) {
  std::vector<GtkWidget*> items;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
    if (GTK_IS_MENU_ITEM(widget)) {
      items.push_back(widget);
      if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) walk(submenu);
      return;
    }
    if (!GTK_IS_CONTAINER(widget)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr; child = child->next) walk(GTK_WIDGET(child->data));
    g_list_free(children);
  };
  walk(GTK_WIDGET(window));
  return items;
}

GtkWidget* item_labelled(GtkWindow* window, const std::string& label) {
  for (GtkWidget* item : menu_items(window)) {
    const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    if (text != nullptr && label == text) return item;
  }
  return nullptr;
}

// A real key press, through the X server to the focused window.
void press_f11() {
  if (std::system("xdotool key F11") != 0) give_up("xdotool failed");
}

TEST_F(PlatformGtk, MenuEventsCarryTheItemAndKeysReachThePageFirst) {
  EXPECT_EXIT(run_scenario([](App& app) {
    std::vector<std::string> events;
    app.on_menu_event([&](App&, const MenuEvent& event) { events.push_back(event.id); });
    auto first = app.set_menu(test_menu("Game"));
    VQ_CHECK(first && !*first);
    Seen seen;
    auto window = build(app, test_window("main", "/blank.html", seen));
    // A menu set later replaces the bar of every window, and hands back the one before.
    auto previous = app.set_menu(test_menu("Play"));
    VQ_CHECK(previous && *previous == test_menu("Game"));
    VQ_CHECK(item_labelled(window->native(), "Game") == nullptr);
    VQ_CHECK(item_labelled(window->native(), "Play") != nullptr);
    spin_until([&] { return seen.loaded("vornel://localhost/blank.html"); }, "the page");

    gtk_menu_item_activate(GTK_MENU_ITEM(item_labelled(window->native(), "Reconnect to Game")));
    VQ_CHECK(events == std::vector<std::string>{"retry"});

    // F11 goes to the page first; one the page leaves alone reaches the menu.
    WebKitWebView* view = view_of(window);
    js_value(view, R"(window.keys = []; addEventListener('keydown', e => keys.push(e.key)); return null;)");
    gtk_widget_grab_focus(GTK_WIDGET(view));
    spin_until([&] { return gtk_window_is_active(window->native()); }, "the window to be active");
    press_f11();
    spin_until([&] { return events.size() == 2; }, "the accelerator");
    VQ_CHECK(events.back() == "fullscreen");
    VQ_CHECK(js_value(view, "return keys;") == json::parse(R"(["F11"])"));
    // A key the page takes is not the menu's.
    js_value(view, R"(addEventListener('keydown', e => e.preventDefault()); return null;)");
    press_f11();
    spin_until([&] { return js_value(view, "return keys.length;") == 2; }, "the second key");
    spin_for(300ms);
    VQ_CHECK(events.size() == 2);

    // Quit asks for status 0. The first exit request is the one that
    // counts, so the status 1 this scenario asks for afterwards is ignored.
    if (failures != 0) return;
    gtk_menu_item_activate(GTK_MENU_ITEM(item_labelled(window->native(), "_Quit")));
    ++failures;
  }), ::testing::ExitedWithCode(0), "");
}

// The default handler of a scheme of our own is a script that records the
// URL it is given, found by GIO through the XDG directories.
TEST_F(PlatformGtk, OpenerHandsTheUrlToTheDefaultApplicationAsIs) {
  const fs::path root = shared_temp_dir("VQ_TEST_OPENER");
  const fs::path record = root / "opened.txt";
  {
    fs::create_directories(root / "data" / "applications");
    fs::create_directories(root / "config");
    std::ofstream(root / "recorder.sh") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record.string() << ".part'\n"
                                       << "mv '" << record.string() << ".part' '" << record.string() << "'\n";
    fs::permissions(root / "recorder.sh", fs::perms::owner_all);
    std::ofstream(root / "data" / "applications" / "vq-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << (root / "recorder.sh").string()
        << " %u\nMimeType=x-scheme-handler/vq-test;\n";
    std::ofstream(root / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/vq-test=vq-recorder.desktop\n";
  }
  ScopedEnv data_home("XDG_DATA_HOME", (root / "data").string());
  ScopedEnv config_home("XDG_CONFIG_HOME", (root / "config").string());
  ScopedEnv data_dirs("XDG_DATA_DIRS", (root / "none").string());
  // Characters a shell would act on must arrive untouched.
  static const std::string opened = "vq-test://host/a;b$(touch%20x)'q'?k=v&w=%22#frag";
  AppBuilder builder;
  builder.opener();
  EXPECT_EXIT(run_scenario([record](App& app) {
    VQ_CHECK(app.open_url(opened));
    spin_until([&] { return fs::exists(record); }, "the recorder");
    std::ifstream in(record);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    VQ_CHECK(got == opened);
    auto nobody = app.open_url("vq-unhandled://x");
    VQ_CHECK(!nobody && nobody.error().message.find("vq-unhandled://x") != std::string::npos);
  }, std::move(builder)), ::testing::ExitedWithCode(0), "");
  // Without an opener registered nothing is launched.
  EXPECT_EXIT(run_scenario([](App& app) {
    auto refused = app.open_url(opened);
    VQ_CHECK(!refused && refused.error().message == "the system opener is not registered");
  }), ::testing::ExitedWithCode(0), "");
  drop_shared_temp_dir("VQ_TEST_OPENER");
}

TEST_F(PlatformGtk, WithoutADisplayTheBuildFails) {
  EXPECT_EXIT(
      {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        Error error = build_and_run(AppBuilder(), test_config());
        std::fprintf(stderr, "error: %s\n", error.message.c_str());
        std::_Exit(error.message.find('\n') == std::string::npos ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "error: cannot open display: DISPLAY is not set");
}

// ------------------------------------------------- ending signals

bool action_is(int number, void (*action)(int)) {
  struct sigaction current{};
  return ::sigaction(number, nullptr, &current) == 0 && current.sa_handler == action;
}

// The first signal starts the exit, which the scenario holds up by keeping
// the loop busy: the second must not wait for it.
TEST_F(PlatformGtk, ASecondEndingSignalEndsTheProcessAtOnce) {
  EXPECT_EXIT(run_scenario([](App&) {
    ::raise(SIGTERM);
    spin_until([] { return action_is(SIGHUP, SIG_DFL); }, "the first signal to leave the others at their default action");
    ::raise(SIGHUP);
    spin_for(5s);
  }), ::testing::KilledBySignal(SIGHUP), "");
}

[[noreturn]] void run_with_hang_up_ignored() {
  ::signal(SIGHUP, SIG_IGN);  // as nohup starts a program
  run_scenario([](App&) {
    ::raise(SIGHUP);
    spin_for(300ms);
    if (!action_is(SIGHUP, SIG_IGN)) give_up("the ignored hang-up is handled");
  });
}

TEST_F(PlatformGtk, AnEndingSignalIgnoredAtStartStaysIgnored) {
  EXPECT_EXIT(run_with_hang_up_ignored(), ::testing::ExitedWithCode(0), "");
}

// --------------------------------------------------- window state

class WindowStateTest : public PlatformGtk {
 protected:
  void SetUp() override {
    PlatformGtk::SetUp();
    config_home_ = shared_temp_dir("VQ_TEST_CONFIG_HOME");
    config_variable_.emplace("XDG_CONFIG_HOME", config_home_.string());
  }
  void TearDown() override {
    config_variable_.reset();
    drop_shared_temp_dir("VQ_TEST_CONFIG_HOME");
  }

  fs::path dir() const { return config_home_ / "com.vornelquisk.platform-test"; }
  json saved() const {
    std::ifstream in(dir() / "state.json");
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str(), nullptr, false);
  }

  // One run of the application with persistence registered.
  static void run(std::function<void(App&, gtk::GtkWindowImpl&)> body) {
    AppBuilder builder;
    builder.window_state({"state.json", StateFlags::Size | StateFlags::Position | StateFlags::Maximized, {}, {}});
    run_scenario(
        [body = std::move(body)](App& app) {
          Seen seen;
          auto window = build(app, test_window("main", "/blank.html", seen));
          spin_until([&] { return managed(*window); }, "the window manager to show the window");
          // What the manager did to show it, handled before the body acts:
          // a configure event from then, handled after a maximise request
          // has taken effect, would read the maximised place as the normal one.
          gdk_display_sync(gdk_display_get_default());
          while (gdk_events_pending()) g_main_context_iteration(nullptr, FALSE);
          body(app, *window);
        },
        std::move(builder));
  }

  // The window manager has placed and shown the window: it has set the
  // window's WM_STATE to the normal state. Until then the geometry read back
  // and what a request does to it are not yet the manager's.
  static bool managed(gtk::GtkWindowImpl& window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.native()));
    if (gdk_window == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window.native()))) return false;
    const GdkAtom wm_state = gdk_atom_intern_static_string("WM_STATE");
    GdkAtom type;
    gint format = 0;
    gint length = 0;
    guchar* data = nullptr;
    if (!gdk_property_get(gdk_window, wm_state, wm_state, 0, 2, FALSE, &type, &format, &length, &data)) return false;
    // Items of format 32 come as longs.
    const bool normal = format == 32 && length >= static_cast<gint>(sizeof(long)) &&
                        *reinterpret_cast<const long*>(data) == 1;
    g_free(data);
    return normal;
  }
  static bool maximized(gtk::GtkWindowImpl& window) { return gtk_window_is_maximized(window.native()); }
  // Width, height, x and y, as the window manager has them now.
  static std::array<int, 4> geometry(gtk::GtkWindowImpl& window) {
    std::array<int, 4> g{};
    gtk_window_get_size(window.native(), &g[0], &g[1]);
    gtk_window_get_position(window.native(), &g[2], &g[3]);
    return g;
  }

  fs::path config_home_;
  std::optional<ScopedEnv> config_variable_;
};

TEST_F(WindowStateTest, SizePositionAndMaximisedSurviveARestartFullScreenDoesNot) {
  // First run: a new size and place, saved when the application exits.
  EXPECT_EXIT(run([](App&, gtk::GtkWindowImpl& window) {
    gtk_window_resize(window.native(), 700, 500);
    gtk_window_move(window.native(), 100, 120);
    spin_until([&] { return geometry(window) == std::array{700, 500, 100, 120}; }, "the new geometry");
  }), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(saved(), json::parse(R"({"main": {"width": 700, "height": 500, "x": 100, "y": 120, "maximized": false}})"));
  // Written by rename: nothing else is left in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 1);

  // Second run: restored; then maximised, which keeps the normal geometry.
  EXPECT_EXIT(run([](App& app, gtk::GtkWindowImpl& window) {
    // The saved geometry, once the window manager has placed the window.
    spin_until([&] { return geometry(window) == std::array{700, 500, 100, 120}; }, "the restored geometry");
    gtk_window_maximize(window.native());
    spin_until([&] { return maximized(window); }, "maximised");
    spin_for(300ms);
    // An explicit save writes the same as the one at exit.
    VQ_CHECK(app.save_window_state(StateFlags::Size | StateFlags::Position | StateFlags::Maximized));
  }), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(saved(), json::parse(R"({"main": {"width": 700, "height": 500, "x": 100, "y": 120, "maximized": true}})"));

  // Third run: opens maximised; goes full screen before it ends.
  EXPECT_EXIT(run([](App&, gtk::GtkWindowImpl& window) {
    spin_until([&] { return maximized(window); }, "maximised at start");
    VQ_CHECK(window.set_fullscreen(true));
    spin_until([&] { return window.is_fullscreen().value_or(false); }, "full screen");
  }), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(saved(), json::parse(R"({"main": {"width": 700, "height": 500, "x": 100, "y": 120, "maximized": true}})"));

  // Fourth run: not in full screen.
  EXPECT_EXIT(run([](App&, gtk::GtkWindowImpl& window) {
    spin_for(500ms);
    VQ_CHECK(window.is_fullscreen() == false);
  }), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vq::platform
