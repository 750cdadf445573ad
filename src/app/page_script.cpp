/*
 * Produces the initialization script as text. The game origin goes in as a JSON string literal, so
 * the comparison with window.location.origin is valid script for any origin, and both methods
 * forward to the platform's invoke with the command names.
 */
#include "app/page_script.hpp"

#include <nlohmann/json.hpp>

#include "platform/ipc/bridge_script.hpp"

namespace vq::app {

std::string build_page_script(const url::Url& game_root) {
  // JSON string of the origin's ASCII serialisation, e.g. "https://play.example".
  const std::string origin = nlohmann::json(game_root.origin().serialize()).dump();
  const std::string invoke = "window." + std::string(platform::page_interface_global) + ".invoke";
  std::string script;
  script += "\n";
  // The space counts only shape the script's whitespace; the trailing 16 spaces close it.
  script += std::string(20, ' ') + "if (window.location.origin === " + origin + ") {\n";
  // A property defined with only a value is non-writable, non-enumerable and non-configurable, and
  // the frozen object keeps its two methods fixed.
  script += std::string(22, ' ') + "Object.defineProperty(window, '__VORNEL_DESKTOP__', { value: Object.freeze({\n";
  script += std::string(24, ' ') + "prepareDiscord: () => " + invoke + "('prepare_discord'),\n";
  script += std::string(24, ' ') + "openDiscord: (authorizationUrl) => " + invoke + "('open_discord', { authorizationUrl })\n";
  script += std::string(22, ' ') + "}) });\n";
  script += std::string(20, ' ') + "}\n";
  script += std::string(16, ' ');
  return script;
}

}  // namespace vq::app
