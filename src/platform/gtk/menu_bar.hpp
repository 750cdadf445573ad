#pragma once
// A GtkMenuBar built from the application's Menu.

#include <functional>
#include <string>

#include "platform/api/menu.hpp"
#include "platform/gtk/gobject_ref.hpp"

namespace vq::platform::gtk {

struct MenuActions {
  std::function<void(const std::string& id)> item;
  std::function<void(PredefinedMenuItem item)> predefined;
};

// The key of an accelerator as GDK names it; 0 when GDK has no such key.
guint accelerator_keyval(const Accelerator& accelerator);

// Accelerators are added to `accelerators`, which the window holds.
Ref<GtkWidget> build_menu_bar(const Menu& menu, GtkAccelGroup* accelerators, const MenuActions& actions);

}  // namespace vq::platform::gtk
