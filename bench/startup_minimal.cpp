// The yardstick of the start-up benchmark: the least a WebKitGTK program does
// to show the game. One window, one web view, the same launch address as the
// client's, nothing else.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <chrono>
#include <string>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const std::string origin = argc > 1 ? argv[1] : "https://play.vornelquisk.com";
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string url =
      origin + "/?desktop_launch=" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Minimal WebKitGTK");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 880);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  // Like the client, leave the toolkit's teardown to the system.
  _exit(0);
}
