#include "app/desktop_client.hpp"

#include <pthread.h>

#include <cstring>
#include <optional>
#include <string>

#include "app/setup.hpp"
#include "config/app_configuration.hpp"
#include "oauth/command_handler.hpp"
#include "platform/api/app_builder.hpp"
#include "platform/api/fatal.hpp"
#include "platform/assets/shell_assets.hpp"

namespace vq::app {
namespace {

constexpr platform::StateFlags saved_window_properties =
    platform::StateFlags::Size | platform::StateFlags::Position | platform::StateFlags::Maximized;

void* run_work(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

platform::Result<void> run_on_thread_with_stack(std::size_t stack_size, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (int error = ::pthread_attr_init(&attributes); error != 0) {
    return platform::fail(std::strerror(error));
  }
  int error = ::pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread{};
  if (error == 0) {
    error = ::pthread_create(&thread, &attributes, &run_work, const_cast<std::function<void()>*>(&work));
  }
  ::pthread_attr_destroy(&attributes);
  if (error != 0) {
    return platform::fail("failed to create the configuration thread with an 8 MiB stack: " +
                          std::string(std::strerror(error)));
  }
  if (int joined = ::pthread_join(thread, nullptr); joined != 0) {
    return platform::fail("failed to wait for the configuration thread: " + std::string(std::strerror(joined)));
  }
  return {};
}

void run_desktop_client() {
  platform::AppBuilder builder;
  builder.window_state(platform::WindowStateOptions{".window-state.json", saved_window_properties, {}, {}})
      .opener()
      .command_handler(oauth::handle_command)
      .setup([](platform::App& app) { return setup(app, saved_window_properties); });

  std::optional<platform::AppConfiguration> config;
  auto built = run_on_thread_with_stack(configuration_stack_size, [&config] {
    config = config::build_app_configuration(platform::shell_assets());
  });
  if (!built) fatal(built.error().message);

  platform::Error error = platform::build_and_run(std::move(builder), std::move(*config));
  fatal("failed to run Vornel Quisk desktop client: " + error.message);
}

}  // namespace vq::app
