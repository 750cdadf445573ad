/*
 * Reads and writes the page interface wire format. check_page_key guarantees the message is longer
 * than the key and has a colon right after it. parse_page_message relies on that when it slices
 * off the key and colon without checking bounds. Bodies are parsed with the default nesting limit.
 */
#include "platform/ipc/page_message.hpp"

#include <cstdint>
#include <vector>

#include "platform/ipc/bounded_json.hpp"
#include "platform/ipc/page_key.hpp"

namespace vq::platform {

Result<void> check_page_key(std::string_view message, std::string_view key_text) {
  // The length is public; only the bytes of the key must not leak timing.
  if (message.size() <= key_text.size() || message[key_text.size()] != ':' ||
      !page_key_matches(message.substr(0, key_text.size()), key_text)) {
    return fail(std::string(page_key_refused_message));
  }
  return {};
}

Result<PageMessage> parse_page_message(std::string_view message, std::string_view key_text) {
  auto malformed = [] { return fail(std::string(malformed_message_message)); };
  auto body = parse_bounded_json(message.substr(key_text.size() + 1));
  if (!body || !body->is_object()) return malformed();
  auto command = body->find("command");
  if (command == body->end() || !command->is_string()) return malformed();

  PageMessage parsed{command->get<std::string>(), nlohmann::json()};
  auto args = body->find("args");
  auto bytes = body->find("bytes");
  // Both fields present is malformed. With neither, the arguments stay a JSON null.
  if (args != body->end() && bytes != body->end()) return malformed();
  if (bytes != body->end()) {
    if (!bytes->is_array()) return malformed();
    std::vector<std::uint8_t> raw;
    raw.reserve(bytes->size());
    for (const auto& byte : *bytes) {
      // Only non-negative integers pass: -1 parses as signed, 1.0 as a float, and 256 exceeds the
      // byte range, so all three are refused.
      if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) return malformed();
      raw.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
    }
    parsed.arguments = std::move(raw);
  } else if (args != body->end()) {
    parsed.arguments = std::move(*args);
  }
  return parsed;
}

std::string encode_page_answer(const CommandAnswer& answer) {
  // An error answer carries the handler's message unchanged. The replace handler turns invalid
  // UTF-8 into U+FFFD instead of throwing from dump.
  nlohmann::json reply = answer ? nlohmann::json{{"ok", true}, {"value", *answer}}
                                : nlohmann::json{{"ok", false}, {"error", answer.error()}};
  // Handlers may hand over text that is not UTF-8; replace rather than throw.
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vq::platform
