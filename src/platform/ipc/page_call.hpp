#pragma once
// What the platform does with one message from a page, toolkit aside: the key
// first, then the access decision, then the command handler, and exactly one
// answer in every case.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/api/app.hpp"
#include "platform/api/command.hpp"
#include "platform/api/error.hpp"
#include "platform/api/window.hpp"
#include "url/url.hpp"

namespace vq::platform {

// The web view a message came from, as the access decision sees it.
struct PageCaller {
  std::shared_ptr<Window> window;
  std::shared_ptr<WebView> webview;
  std::string window_label;
  std::string webview_label;
  // The address the web view shows now; an error when it has none that parses.
  Result<url::Url> current_address;
};

// True admits the command from that caller.
using AccessCheck = std::function<bool(std::string_view command, const PageCaller& caller)>;

// Receives the encoded answer (see page_message.hpp) exactly once, on
// whichever thread the handler answers.
using PageReply = std::function<void(std::string encoded_answer)>;

void receive_page_message(std::string_view message, std::string_view key_text, const PageCaller& caller,
                          const AccessCheck& allowed, const CommandHandler& handler, App& app, PageReply reply);

}  // namespace vq::platform
