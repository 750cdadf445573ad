/*
 * Builds a GTK menu bar from the application's Menu. Each submenu becomes a titled item whose
 * dropdown holds either the application's own items or predefined ones. Any keyboard shortcut is
 * bound to the item's "activate" signal through the window's accelerator group. Key names are
 * first mapped to GDK's names, and single characters are lower-cased before lookup, so a key GDK
 * does not know gives no binding. Activating an item calls the matching MenuActions callback with
 * the item's id or predefined kind; with no callback the click does nothing.
 */
#include "platform/gtk/menu_bar.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "platform/gtk/signal.hpp"

namespace vq::platform::gtk {
namespace {

// Our canonical key names whose GDK names differ.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> gdk_key_names{{
    {"Space", "space"},
    {"Enter", "Return"},
    {"Backspace", "BackSpace"},
    {"PageUp", "Page_Up"},
    {"PageDown", "Page_Down"},
    {"Plus", "plus"},
    {"Minus", "minus"},
}};

// The label carries a mnemonic underscore; the accelerator is the item's default shortcut.
struct Predefined {
  const char* label;
  Accelerator accelerator;  // key empty: none
};

// About has an empty key, so add_accelerator binds nothing for it.
Predefined describe(PredefinedMenuItem item) {
  switch (item) {
    case PredefinedMenuItem::About: return {"_About", {}};
    case PredefinedMenuItem::Quit: return {"_Quit", {true, false, false, false, "Q"}};
    case PredefinedMenuItem::Undo: return {"_Undo", {true, false, false, false, "Z"}};
    case PredefinedMenuItem::Redo: return {"_Redo", {true, true, false, false, "Z"}};
    case PredefinedMenuItem::Cut: return {"Cu_t", {true, false, false, false, "X"}};
    case PredefinedMenuItem::Copy: return {"_Copy", {true, false, false, false, "C"}};
    case PredefinedMenuItem::Paste: return {"_Paste", {true, false, false, false, "V"}};
    case PredefinedMenuItem::SelectAll: return {"Select _All", {true, false, false, false, "A"}};
  }
  // Reached only for a value outside the listed cases; the empty label and empty key give an
  // unlabelled item with no binding.
  return {"", {}};
}

// Built up in an unsigned and cast once at the end, because or-ing the enum values yields an int.
// Alt maps to GDK_MOD1_MASK. For example, ctrl and shift give GDK_CONTROL_MASK | GDK_SHIFT_MASK.
GdkModifierType modifiers(const Accelerator& accelerator) {
  unsigned mask = 0;
  if (accelerator.ctrl) mask |= GDK_CONTROL_MASK;
  if (accelerator.shift) mask |= GDK_SHIFT_MASK;
  if (accelerator.alt) mask |= GDK_MOD1_MASK;
  if (accelerator.super) mask |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(mask);
}

// Does nothing when the key is empty or unknown to GDK. GTK_ACCEL_VISIBLE shows the shortcut
// beside the label.
void add_accelerator(GtkWidget* item, GtkAccelGroup* accelerators, const Accelerator& accelerator) {
  guint key = accelerator_keyval(accelerator);
  if (key == 0) return;
  gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers(accelerator), GTK_ACCEL_VISIBLE);
}

}  // namespace

// Traces: "PageUp" becomes "Page_Up" and then GDK_KEY_Page_Up; "Q" becomes "q"; "Enter" becomes
// "Return". The table lookup is case-sensitive, so "space" passes through unchanged.
guint accelerator_keyval(const Accelerator& accelerator) {
  if (accelerator.key.empty()) return 0;
  std::string name = accelerator.key;
  for (const auto& [ours, gdk] : gdk_key_names) {
    if (ours == name) name = std::string(gdk);
  }
  // Letters are bound by their lower-case key; Shift is a modifier of its own.
  if (name.size() == 1) name[0] = static_cast<char>(g_ascii_tolower(name[0]));
  // gdk_keyval_from_name answers GDK_KEY_VoidSymbol for a name it does not know. That value is
  // turned into 0, so callers only have to test one value.
  guint key = gdk_keyval_from_name(name.c_str());
  return key == GDK_KEY_VoidSymbol ? 0 : key;
}

Ref<GtkWidget> build_menu_bar(const Menu& menu, GtkAccelGroup* accelerators, const MenuActions& actions) {
  // sink takes ownership of the new widget's floating reference.
  auto bar = Ref<GtkWidget>::sink(gtk_menu_bar_new());
  // The theme draws the bar transparent over the window, whose background is
  // the page's dark colour; give the bar the theme's own background so its
  // labels stay readable.
  auto style = Ref<GtkCssProvider>::adopt(gtk_css_provider_new());
  // A length of -1 means the CSS is read up to its terminating NUL. With a null GError, a parse
  // failure goes unreported.
  gtk_css_provider_load_from_data(style.get(), "menubar { background-color: @theme_bg_color; }", -1, nullptr);
  // The provider is added to this bar's own style context only, so other widgets keep the theme's
  // styling.
  gtk_style_context_add_provider(gtk_widget_get_style_context(bar.get()), GTK_STYLE_PROVIDER(style.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  for (const Submenu& submenu : menu.submenus) {
    GtkWidget* title = gtk_menu_item_new_with_label(submenu.title.c_str());
    GtkWidget* entries = gtk_menu_new();
    // Ties each dropdown to the same group that add_accelerator fills.
    gtk_menu_set_accel_group(GTK_MENU(entries), accelerators);
    for (const MenuEntry& entry : submenu.entries) {
      GtkWidget* item = nullptr;
      if (const auto* own = std::get_if<MenuItem>(&entry)) {
        item = gtk_menu_item_new_with_label(own->text.c_str());
        gtk_widget_set_sensitive(item, own->enabled);
        if (own->accelerator) add_accelerator(item, accelerators, *own->accelerator);
        // The handler and the id are copied into the closure when the bar is built, so replacing
        // `actions` afterwards does not reach items that already exist.
        connect_signal<void(GtkMenuItem*)>(item, "activate", [handler = actions.item, id = own->id] {
          if (handler) handler(id);
        });
      } else {
        PredefinedMenuItem kind = std::get<PredefinedMenuItem>(entry);
        Predefined predefined = describe(kind);
        // The underscore in the label marks the mnemonic letter.
        item = gtk_menu_item_new_with_mnemonic(predefined.label);
        add_accelerator(item, accelerators, predefined.accelerator);
        connect_signal<void(GtkMenuItem*)>(item, "activate", [handler = actions.predefined, kind] {
          if (handler) handler(kind);
        });
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(entries), item);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), entries);
    // An insensitive title blocks its whole dropdown, whatever each entry's own enabled flag says.
    gtk_widget_set_sensitive(title, submenu.enabled);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar.get()), title);
  }
  // Newly created widgets start hidden, so the whole tree is shown here.
  gtk_widget_show_all(bar.get());
  return bar;
}

}  // namespace vq::platform::gtk
