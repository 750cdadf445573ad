/*
 * Lets a web page send messages on WebKit's script-message-with-reply channel and receive answers.
 * The code registers the channel, injects a bridge script built from the app's page key, and
 * connects a handler. For each message, the handler wraps the reply in a PendingReply and gathers
 * what the window knows about the caller. It then passes the message text to receive_page_message,
 * along with the app's admission check and command handler. The answer may arrive on any thread;
 * reply_to carries it to the main thread, where the reply is completed and the WebKit references
 * are released.
 */
#include "platform/gtk/page_interface.hpp"

#include <string>

#include "platform/gtk/gtk_app.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/signal.hpp"
#include "platform/ipc/bridge_script.hpp"
#include "platform/ipc/page_call.hpp"

namespace vq::platform::gtk {
namespace {

// The reply of one message and the script context to build its value in;
// both belong to the main thread, where they are also released.
class PendingReply {
 public:
  // Retains both objects, so they outlive the signal emission until an answer arrives.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : refs_(std::make_unique<Refs>(Refs{Ref<WebKitScriptMessageReply>::retain(reply),
                                          Ref<JSCContext>::retain(context)})) {}
  // The last shared owner may be dropped on any thread, so the unref is deferred to the main
  // thread. Once the loop has ended, the references are left unreleased.
  ~PendingReply() { release_on_main_thread(std::move(refs_)); }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Main thread.
  void complete(const std::string& encoded_answer) {
    // The answer reaches the page as a JavaScript string holding the encoded text.
    auto value = Ref<JSCValue>::adopt(jsc_value_new_string(refs_->context.get(), encoded_answer.c_str()));
    webkit_script_message_reply_return_value(refs_->reply.get(), value.get());
  }

 private:
  struct Refs {
    Ref<WebKitScriptMessageReply> reply;
    Ref<JSCContext> context;
  };
  std::unique_ptr<Refs> refs_;
};

// The closure is mutable so that it can move `pending` out. A second call finds it null and
// returns, so a reply is completed at most once.
PageReply reply_to(std::shared_ptr<PendingReply> pending) {
  return [pending = std::move(pending)](std::string encoded_answer) mutable {
    // Taken out of the closure, so that no copy stays with the caller's thread.
    auto mine = std::move(pending);
    if (!mine) return;
    if (on_main_thread()) {
      mine->complete(encoded_answer);
      return;
    }
    post_to_main_thread([mine = std::move(mine), encoded_answer = std::move(encoded_answer)] {
      mine->complete(encoded_answer);
    });
  };
}

// A value that is not a string, or that fails to convert, gives an empty string, which is still
// handed on as the message.
std::string message_text(JSCValue* value) {
  if (!jsc_value_is_string(value)) return {};
  OwnedGString text(jsc_value_to_string(value));
  return text.get() ? std::string(text.get()) : std::string();
}

}  // namespace

void attach_page_interface(WebKitUserContentManager* content, GtkApp& app, std::weak_ptr<GtkWindowImpl> window) {
  // The channel name is copied into a std::string to get a NUL-terminated c_str.
  const std::string channel(page_message_channel);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, channel.c_str(), nullptr);

  // The content manager keeps its own reference to the script, so the local Ref can be released at
  // scope end.
  auto bridge = Ref<WebKitUserScript>::adopt(
      webkit_user_script_new(bridge_script(app.page_key()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, bridge.get());

  // The "::channel" detail restricts the handler to messages on this one channel.
  const std::string signal = "script-message-with-reply-received::" + channel;
  connect_signal<gboolean(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*)>(
      content, signal.c_str(), [&app, window](JSCValue* value, WebKitScriptMessageReply* reply) -> gboolean {
        auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
        // The caller describes the window only while that window is alive and not destroyed;
        // otherwise it carries no window or web view, and the message is still passed on.
        PageCaller caller{nullptr, nullptr, {}, {}, fail("the web view has gone")};
        if (auto owner = window.lock(); owner && !owner->destroyed()) {
          caller.window = owner;
          caller.webview = owner->webview_impl();
          caller.window_label = owner->label();
          caller.webview_label = owner->webview_impl()->label();
          caller.current_address = owner->webview_impl()->current_url();
        }
        receive_page_message(
            message_text(value), app.page_key_text(), caller,
            [&app](std::string_view command, const PageCaller& from) { return app.admits(command, from); },
            app.command_handler(), app, reply_to(std::move(pending)));
        // TRUE tells WebKit that the reply has been taken over and will be completed later.
        return TRUE;
      });
}

}  // namespace vq::platform::gtk
