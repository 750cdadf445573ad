#pragma once
// What GTK 3 and WebKitGTK can make of a window's settings. A value this
// platform cannot honour is refused when the window is built, never ignored.

#include "platform/api/app_configuration.hpp"
#include "platform/api/error.hpp"

namespace vq::platform::gtk {

// An error naming the window and the first setting it cannot have here.
// The parent window is looked up by the builder, which knows the windows.
Result<void> check_window_settings(const WindowSettings& settings);

}  // namespace vq::platform::gtk
