#pragma once
// Application menus as data; the backend builds the toolkit's menus from it.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/api/error.hpp"

namespace vq::platform {

// Items whose text, key and action the platform supplies.
enum class PredefinedMenuItem { About, Quit, Undo, Redo, Cut, Copy, Paste, SelectAll };

// A key with modifiers, parsed from texts such as "F11" or "Ctrl+Shift+R".
struct Accelerator {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  std::string key;  // canonical key name: "F11", "A", "1", "Space", ...
  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

Result<Accelerator> parse_accelerator(std::string_view text);

struct MenuItem {
  std::string id;
  std::string text;
  std::optional<Accelerator> accelerator;
  bool enabled = true;
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

// Builds an item of the client's own; fails when the accelerator text is not
// a valid accelerator.
Result<MenuItem> build_menu_item(std::string id, std::string text,
                                 std::optional<std::string_view> accelerator = std::nullopt);

using MenuEntry = std::variant<MenuItem, PredefinedMenuItem>;

struct Submenu {
  std::string title;
  std::vector<MenuEntry> entries;
  bool enabled = true;
  friend bool operator==(const Submenu&, const Submenu&) = default;
};

struct Menu {
  std::vector<Submenu> submenus;
  friend bool operator==(const Menu&, const Menu&) = default;
};

struct MenuEvent {
  std::string id;  // the chosen item's identifier
};

}  // namespace vq::platform
