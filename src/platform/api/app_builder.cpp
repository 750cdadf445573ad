/*
 * Fills an AppBuilder: the constructor installs do-nothing defaults and draws the page key, and
 * each setter moves its argument into a member and returns the builder for chaining.
 */
#include "platform/api/app_builder.hpp"

#include <span>

#include "platform/api/fatal.hpp"
#include "platform/api/random.hpp"

namespace vq::platform {

AppBuilder::AppBuilder()
    : handler_([](CommandCall) { return false; }), setup_([](App&) -> Result<void> { return {}; }) {
  // The key array is viewed as writable bytes so all 16 are filled in one draw; a failed draw ends
  // the process.
  auto drawn = secure_random(std::as_writable_bytes(std::span(page_key_)));
  if (!drawn) fatal("failed to draw the page interface key: " + drawn.error().message);
}

AppBuilder& AppBuilder::window_state(WindowStateOptions options) {
  window_state_ = std::move(options);
  return *this;
}

AppBuilder& AppBuilder::opener() {
  opener_ = true;
  return *this;
}

AppBuilder& AppBuilder::command_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

}  // namespace vq::platform
