#pragma once
// The page interface on WebKit's script-message-with-reply channel: the
// bridge goes in first, at document start in the top frame, and every
// message is handed to receive_page_message on the main thread.

#include <memory>

#include "platform/gtk/gobject_ref.hpp"

namespace vq::platform::gtk {

class GtkApp;
class GtkWindowImpl;

void attach_page_interface(WebKitUserContentManager* content, GtkApp& app, std::weak_ptr<GtkWindowImpl> window);

}  // namespace vq::platform::gtk
