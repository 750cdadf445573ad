#pragma once
// The web context of one web view: its website data in the window's data
// directory, its proxy, and the embedded-asset scheme.

#include "platform/api/app_configuration.hpp"
#include "platform/gtk/gobject_ref.hpp"

namespace vq::platform::gtk {

Ref<WebKitWebContext> create_web_context(const WindowSettings& settings, const AppConfiguration& config);

}  // namespace vq::platform::gtk
