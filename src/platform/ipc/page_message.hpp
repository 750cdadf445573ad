#pragma once
// The page interface's wire format, between the bridge in the page and the
// platform. A message is the page key, a colon, then one JSON object:
//   {"command": "<name>", "args": <any JSON>}  or
//   {"command": "<name>", "bytes": [<0..255>, ...]}  for binary arguments.
// An answer is one JSON object: {"ok": true, "value": <JSON>} or
// {"ok": false, "error": "<message>"}; the bridge resolves or rejects the
// page's promise with the value or the message.

#include <string>
#include <string_view>

#include "platform/api/command.hpp"
#include "platform/api/error.hpp"

namespace vq::platform {

struct PageMessage {
  std::string command;
  CommandArguments arguments;
};

// Answers to messages that never reach a handler.
inline constexpr std::string_view page_key_refused_message = "page interface message refused: wrong page key";
inline constexpr std::string_view malformed_message_message = "page interface message refused: malformed message";

// Checks the key before reading anything else of the message.
Result<void> check_page_key(std::string_view message, std::string_view key_text);

// The body after the key. Call only once the key has been checked.
Result<PageMessage> parse_page_message(std::string_view message, std::string_view key_text);

// The answer as the bridge reads it.
std::string encode_page_answer(const CommandAnswer& answer);

}  // namespace vq::platform
