/*
 * Runs one page message through the key check, parsing, the access check and the handler, and
 * replies on every path. Refusals before the handler call reply directly with an encoded error.
 * After that, a shared Responder wraps the reply and encodes whatever answer the handler gives,
 * now or later.
 */
#include "platform/ipc/page_call.hpp"

#include "platform/ipc/page_message.hpp"

namespace vq::platform {

void receive_page_message(std::string_view message, std::string_view key_text, const PageCaller& caller,
                          const AccessCheck& allowed, const CommandHandler& handler, App& app, PageReply reply) {
  if (auto keyed = check_page_key(message, key_text); !keyed) {
    reply(encode_page_answer(std::unexpected(keyed.error().message)));
    return;
  }
  auto parsed = parse_page_message(message, key_text);
  if (!parsed) {
    reply(encode_page_answer(std::unexpected(parsed.error().message)));
    return;
  }
  // With no access check installed, every command is refused.
  if (!allowed || !allowed(parsed->command, caller)) {
    reply(encode_page_answer(std::unexpected(command_not_allowed_message(parsed->command))));
    return;
  }

  // Shared ownership lets the handler keep the responder past this call and answer later from
  // another thread.
  auto responder = std::make_shared<Responder>(
      parsed->command, [reply = std::move(reply)](CommandAnswer answer) { reply(encode_page_answer(answer)); });
  // A missing handler counts as not handled, so the caller gets the command-not-found error.
  bool handled = handler && handler(CommandCall(parsed->command, std::move(parsed->arguments), caller.window,
                                                caller.webview, app, responder));
  // Only the first answer counts: a handler that answered and still said
  // false keeps its answer.
  if (!handled) responder->answer(std::unexpected(command_not_found_message(parsed->command)));
}

}  // namespace vq::platform
