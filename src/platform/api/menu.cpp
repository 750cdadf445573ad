/*
 * Parses accelerator texts such as "Ctrl+Shift+R" into modifier flags plus one canonical key name,
 * and builds client menu items that carry one. parse_accelerator splits the text at every '+',
 * reads each part but the last as a modifier and gives the last to canonical_key. build_menu_item
 * passes a parse failure through unchanged.
 */
#include "platform/api/menu.hpp"

#include <algorithm>
#include <array>

#include "url/ascii.hpp"

namespace vq::platform {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), url::ascii_lower);
  return out;
}

// Named keys, written as the canonical name.
constexpr std::array<std::string_view, 17> named_keys = {
    "Space", "Tab",  "Enter", "Escape", "Backspace", "Delete", "Insert", "Home",  "End",
    "PageUp", "PageDown", "Up", "Down", "Left", "Right", "Plus", "Minus"};

std::optional<std::string> canonical_key(std::string_view part) {
  // A lone letter or digit is its own key, uppercased, so "a" gives "A" and a bare "f" gives "F".
  if (part.size() == 1 && url::is_ascii_alphanumeric(part[0])) {
    return std::string(1, url::ascii_upper(part[0]));
  }
  std::string l = lower(part);
  // Two or three characters at most, so stoi sees one or two digits and cannot overflow.
  if (l.size() >= 2 && l.size() <= 3 && l[0] == 'f' &&
      std::all_of(l.begin() + 1, l.end(), url::is_ascii_digit)) {
    int n = std::stoi(l.substr(1));
    // Accepts F1 to F24 only; "f0", "f25" and the padded "f05" are all refused.
    if (n >= 1 && n <= 24 && l[1] != '0') return "F" + std::to_string(n);
    return std::nullopt;
  }
  if (l == "return") return "Enter";
  if (l == "esc") return "Escape";
  for (std::string_view name : named_keys) {
    if (url::ascii_iequal(name, l)) return std::string(name);
  }
  return std::nullopt;
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator accelerator;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    // Empty parts are kept: "Ctrl++" splits into "Ctrl", "" and "", and the empty modifier fails,
    // so the plus key must be written "Plus".
    parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  // Each part before the last is a modifier; repeating one only sets its flag again.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string m = lower(parts[i]);
    if (m == "ctrl" || m == "control" || m == "cmdorctrl" || m == "commandorcontrol") {
      accelerator.ctrl = true;
    } else if (m == "shift") {
      accelerator.shift = true;
    } else if (m == "alt" || m == "option") {
      accelerator.alt = true;
    } else if (m == "super" || m == "meta" || m == "cmd" || m == "command") {
      accelerator.super = true;
    } else {
      return fail("invalid accelerator \"" + std::string(text) + "\": unknown modifier");
    }
  }
  auto key = canonical_key(parts.back());
  // Empty text or a trailing '+' leaves an empty last part, which fails here.
  if (!key) return fail("invalid accelerator \"" + std::string(text) + "\": unknown key");
  accelerator.key = *key;
  return accelerator;
}

Result<MenuItem> build_menu_item(std::string id, std::string text, std::optional<std::string_view> accelerator) {
  MenuItem item{std::move(id), std::move(text), std::nullopt, true};
  if (accelerator) {
    auto parsed = parse_accelerator(*accelerator);
    if (!parsed) return std::unexpected(parsed.error());
    item.accelerator = *parsed;
  }
  return item;
}

}  // namespace vq::platform
