/*
 * Implements the GTK window and its single web view. `build` makes a `shared_ptr` first, then
 * creates the widgets: the web context, a user content manager holding the page bridge and the
 * initialization scripts, the web view, the window with its box and accelerator group, and an
 * optional background. It then applies the settings, including any restored geometry, and connects
 * the signals. `start` loads the address and shows the window. Public operations fail fast on a
 * destroyed object, then queue work through `run_action` or `run_query`, which checks the
 * `weak_ptr` and `destroyed_` again. Configure and window-state events keep the last normal
 * geometry in `Private` and pass it to the app's window-state keeper. Destruction marks the window
 * and view as gone, notifies listeners and the app, and clears hooks on a later main-loop turn.
 */
#include "platform/gtk/gtk_window.hpp"

#include <climits>
#include <cmath>
#include <cstdio>
#include <variant>

#include "platform/assets/scheme.hpp"
#include "platform/gtk/gtk_app.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/menu_bar.hpp"
#include "platform/gtk/page_interface.hpp"
#include "platform/gtk/signal.hpp"
#include "platform/gtk/web_context.hpp"
#include "platform/gtk/web_view_signals.hpp"
#include "platform/gtk/window_settings_check.hpp"

namespace vq::platform::gtk {
namespace {

// Builds the error for an object already destroyed; for example, `gone("window main")` gives
// "window main has gone".
Error gone(const std::string& what) { return Error{what + " has gone"}; }

// Rounds to the nearest integer with halves away from zero, so 799.5 becomes 800 and 799.4 becomes
// 799.
int logical_pixels(double value) { return static_cast<int>(std::lround(value)); }

// An external address is used as its `href` unchanged. An embedded path gets the asset scheme and
// host, with a slash inserted when the path is empty or lacks one, so "index.html" and
// "/index.html" give the same URI.
std::string address_uri(const WindowAddress& address) {
  if (const auto* external = std::get_if<ExternalAddress>(&address)) return external->url.href();
  const std::string& path = std::get<EmbeddedAddress>(address).path;
  std::string uri = std::string(embedded_asset_scheme) + "://" + std::string(embedded_asset_host);
  if (path.empty() || path.front() != '/') uri.push_back('/');
  return uri + path;
}

// A saved position is used only when the window would overlap a monitor, so
// a monitor that has gone since does not leave the window out of sight.
bool on_some_monitor(int x, int y, int width, int height) {
  GdkDisplay* display = gdk_display_get_default();
  // With no default display, no saved position counts as visible, so `apply_settings` falls back
  // to the configured or centred position.
  if (display == nullptr) return false;
  // A zero or negative size is raised to 1 so the rectangle is never empty; an empty one would
  // intersect no monitor and reject every saved position.
  GdkRectangle window{x, y, std::max(width, 1), std::max(height, 1)};
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle monitor;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &monitor);
    if (gdk_rectangle_intersect(&window, &monitor, nullptr)) return true;
  }
  return false;
}

}  // namespace

// Holds all the toolkit state behind the window; the destructor hands the whole struct to
// `release_on_main_thread`.
struct GtkWindowImpl::Private {
  WindowSettings settings;
  std::vector<std::string> scripts;
  // The client's hooks, as the web view's signal handlers reach them.
  std::shared_ptr<WebViewSignalState> web_view_state;

  Ref<GtkWindow> window;
  Ref<WebKitWebContext> context;
  Ref<WebKitUserContentManager> content;
  Ref<GtkWidget> box;
  Ref<GtkAccelGroup> accelerators;
  Ref<GtkWidget> menu_bar;
  Ref<GtkCssProvider> background;

  // The last configuration the window reported, for Resized and Moved.
  int width = -1, height = -1, x = INT_MIN, y = INT_MIN;
  bool maximized = false;
  bool fullscreen = false;
  // The last geometry while neither maximised nor full screen.
  SavedWindowState normal;
};

// ---------------------------------------------------------------- web view

GtkWebViewImpl::GtkWebViewImpl(std::string label, Ref<WebKitWebView> view, std::weak_ptr<GtkWindowImpl> window)
    : label_(std::move(label)),
      view_(std::make_unique<Ref<WebKitWebView>>(std::move(view))),
      window_(std::move(window)) {}

// `view_` is wrapped in a `unique_ptr` so the reference can be moved out and released on the main
// thread, whichever thread drops the last owner of this object.
GtkWebViewImpl::~GtkWebViewImpl() { release_on_main_thread(std::move(view_)); }

// Yields null once the window has been destroyed, even while the window object is still alive
// through other owners.
std::shared_ptr<Window> GtkWebViewImpl::window() const {
  auto window = window_.lock();
  if (!window || window->destroyed()) return nullptr;
  return window;
}

// Main thread only. It fails when the view is destroyed, when no page has been loaded yet so
// WebKit reports no URI, or when WebKit's URI does not parse.
Result<url::Url> GtkWebViewImpl::current_url() const {
  if (destroyed_) return std::unexpected(gone("web view " + label_));
  const char* uri = webkit_web_view_get_uri(native());
  if (uri == nullptr) return fail("web view " + label_ + " shows no page");
  auto parsed = url::parse(uri);
  if (!parsed) return fail("the address of web view " + label_ + " does not parse");
  return *parsed;
}

Result<url::Url> GtkWebViewImpl::url() const {
  // The captured `shared_ptr` keeps the view alive until the query has run.
  return run_query<url::Url>([self = shared_from_this()] { return self->current_url(); });
}

Result<void> GtkWebViewImpl::navigate(const url::Url& target) {
  // This check only fails fast on the caller's side; the queued action checks again because the
  // view may be destroyed before it runs.
  if (destroyed_) return std::unexpected(gone("web view " + label_));
  // Captures a `weak_ptr`, so a pending navigation does not keep the view alive, and copies the
  // URI text so the target may go away meanwhile.
  return run_action([weak = weak_from_this(), uri = target.href()]() -> Result<void> {
    auto self = weak.lock();
    if (!self || self->destroyed_) return std::unexpected(gone("the web view"));
    webkit_web_view_load_uri(self->native(), uri.c_str());
    return {};
  });
}

void GtkWebViewImpl::mark_destroyed() { destroyed_ = true; }

// ------------------------------------------------------------------ window

GtkWindowImpl::GtkWindowImpl(GtkApp& app, WindowOptions options)
    : app_(app), label_(options.settings.label), p_(std::make_unique<Private>()) {
  // `label_` was already copied from `options.settings` in the initializer list, before this move
  // empties the settings.
  p_->settings = std::move(options.settings);
  p_->scripts = std::move(options.initialization_scripts);
  // The handlers move into state shared with the web view's signal handlers; `on_destroy` later
  // replaces them with empty ones.
  p_->web_view_state = std::make_shared<WebViewSignalState>(std::move(options.handlers));
}

GtkWindowImpl::~GtkWindowImpl() {
  // Only a window whose build failed half-way is still on screen here; a
  // built one stays registered until it is destroyed.
  if (!destroyed_ && p_->window && on_main_thread()) gtk_widget_destroy(GTK_WIDGET(p_->window.get()));
  // Runs even when the widgets were never made; `p_` is then released with null references.
  release_on_main_thread(std::move(p_));
}

GtkWindow* GtkWindowImpl::native() const { return p_->window.get(); }

Result<std::shared_ptr<GtkWindowImpl>> GtkWindowImpl::build(GtkApp& app, WindowOptions options) {
  // Uses plain `new` because the constructor is private. The `shared_ptr` must exist before
  // `create_widgets`, which calls `weak_from_this` for the page interface, the web view and the
  // signals.
  std::shared_ptr<GtkWindowImpl> window(new GtkWindowImpl(app, std::move(options)));
  // On failure the only owner is dropped here, and the destructor destroys any window created so
  // far.
  if (auto created = window->create_widgets(); !created) return std::unexpected(created.error());
  return window;
}

Result<void> GtkWindowImpl::create_widgets() {
  const WindowSettings& settings = p_->settings;
  // Unsupported settings are rejected before any toolkit object is made.
  if (auto supported = check_window_settings(settings); !supported) return supported;
  std::shared_ptr<GtkWindowImpl> parent;
  if (settings.parent) {
    // The parent is looked up by label among registered windows, so it must have been built before
    // this one.
    parent = std::dynamic_pointer_cast<GtkWindowImpl>(app_.get_window(*settings.parent));
    if (!parent) return fail("window " + label_ + ": there is no window " + *settings.parent + " to be its parent");
  }

  p_->context = create_web_context(settings, app_.config());
  p_->content = Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // The bridge first, so that the page script finds it.
  attach_page_interface(p_->content.get(), app_, weak_from_this());
  // Scripts are added in the given order, each injected at document start in the top frame only.
  for (const std::string& source : p_->scripts) {
    auto script = Ref<WebKitUserScript>::adopt(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                                      nullptr, nullptr));
    webkit_user_content_manager_add_script(p_->content.get(), script.get());
  }

  // `sink` takes ownership of the floating reference of a freshly created widget; the null check
  // follows in case creation failed.
  auto view = Ref<WebKitWebView>::sink(WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", p_->context.get(), "user-content-manager", p_->content.get(), nullptr)));
  if (!view) return fail("failed to create the web view of window " + label_);
  WebKitSettings* web_settings = webkit_web_view_get_settings(view.get());
  // Developer extras stay off unless `devtools` is set explicitly.
  webkit_settings_set_enable_developer_extras(web_settings, settings.devtools.value_or(false));
  webkit_settings_set_enable_javascript(web_settings, settings.javascript_enabled);
  // Off, WebKit's pop-up blocker drops a window.open() that no click started
  // before the new-window handler hears of it.
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings, TRUE);
  if (settings.user_agent) webkit_settings_set_user_agent(web_settings, settings.user_agent->c_str());
  // Without a drag destination, drops onto the view are not accepted.
  if (!settings.drag_drop_enabled) gtk_drag_dest_unset(GTK_WIDGET(view.get()));

  p_->window = Ref<GtkWindow>::sink(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  if (!p_->window) return fail("failed to create window " + label_);
  // Transient for its parent: the window manager keeps it above that one.
  if (parent) gtk_window_set_transient_for(p_->window.get(), parent->native());
  p_->box = Ref<GtkWidget>::sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  // Packed at the end, so a menu bar later packed at the start sits above the view.
  gtk_box_pack_end(GTK_BOX(p_->box.get()), GTK_WIDGET(view.get()), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(p_->window.get()), p_->box.get());
  // The same group receives every menu bar's accelerators, so rebuilding the menu does not need a
  // new group.
  p_->accelerators = Ref<GtkAccelGroup>::adopt(gtk_accel_group_new());
  gtk_window_add_accel_group(p_->window.get(), p_->accelerators.get());

  if (settings.background_color) {
    const Rgba& c = *settings.background_color;
    // Painted before the first page arrives, so no white flash.
    GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
    webkit_web_view_set_background_color(view.get(), &rgba);
    // The longest possible rule, with every channel 255 and alpha "1.000", is 53 characters, well
    // inside 96.
    char css[96];
    std::snprintf(css, sizeof css, "window { background-color: rgba(%u,%u,%u,%.3f); }", unsigned{c.red},
                  unsigned{c.green}, unsigned{c.blue}, c.alpha / 255.0);
    p_->background = Ref<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(p_->background.get(), css, -1, nullptr);
    // The CSS paints the toplevel itself at application priority, covering whatever shows around
    // or behind the web view.
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(p_->window.get())),
                                   GTK_STYLE_PROVIDER(p_->background.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }

  // Created only after the window exists, because `apply_settings`, the signals and the menu all
  // work on the finished widget tree.
  webview_ = std::make_shared<GtkWebViewImpl>(label_, std::move(view), weak_from_this());
  apply_settings();
  connect_window_signals();
  // The shared state learns its web view before the web view's signals are connected, so no
  // handler can run without it.
  p_->web_view_state->webview = webview_;
  connect_web_view_signals(webview_->native(), p_->context.get(), p_->web_view_state);
  // Installs the menu the app holds now; a menu set later reaches the window through
  // `install_menu`.
  if (app_.menu()) install_menu(*app_.menu());
  return {};
}

void GtkWindowImpl::start() {
  // Loading starts before the window is shown, so the first page may already be painting when it
  // maps.
  webkit_web_view_load_uri(webview_->native(), address_uri(p_->settings.address).c_str());
  // Shows the box and its children, but not the window itself; the window appears only if it is
  // meant to be visible.
  gtk_widget_show_all(p_->box.get());
  if (p_->settings.visible) gtk_widget_show(GTK_WIDGET(p_->window.get()));
  // Records the state at once; a hidden window is not mapped, so only its requested geometry and
  // maximised flag are stored.
  record_state();
}

void GtkWindowImpl::apply_settings() {
  const WindowSettings& s = p_->settings;
  GtkWindow* window = p_->window.get();
  WindowStateKeeper* keeper = app_.window_states();
  // Saved state is consulted only when the app keeps window states.
  std::optional<SavedWindowState> restore = keeper ? keeper->restore_for(label_) : std::nullopt;

  gtk_window_set_title(window, s.title.c_str());
  int width = logical_pixels(s.width), height = logical_pixels(s.height);
  // A saved size is used only when both width and height were saved; otherwise the configured size
  // stands.
  if (restore && restore->width && restore->height) {
    width = *restore->width;
    height = *restore->height;
  }
  gtk_window_set_default_size(window, width, height);
  // Seeds the normal geometry with the requested size, so a window never mapped still has a size
  // to record.
  p_->normal.width = width;
  p_->normal.height = height;

  GdkGeometry hints{};
  unsigned mask = 0;
  // When only one minimum is given, the other becomes 0.
  if (s.min_width || s.min_height) {
    hints.min_width = logical_pixels(s.min_width.value_or(0));
    hints.min_height = logical_pixels(s.min_height.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (s.max_width || s.max_height) {
    // A missing maximum becomes `G_MAXSHORT`, leaving that dimension practically unbounded.
    hints.max_width = s.max_width ? logical_pixels(*s.max_width) : G_MAXSHORT;
    hints.max_height = s.max_height ? logical_pixels(*s.max_height) : G_MAXSHORT;
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask != 0) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));

  gtk_window_set_resizable(window, s.resizable);
  gtk_window_set_decorated(window, s.decorations);
  gtk_window_set_deletable(window, s.closable);
  gtk_window_set_keep_above(window, s.always_on_top);
  gtk_window_set_keep_below(window, s.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, s.skip_taskbar);
  gtk_window_set_accept_focus(window, s.focusable);
  gtk_window_set_focus_on_map(window, s.focus);
  if (s.visible_on_all_workspaces) gtk_window_stick(window);

  const Image& icon = app_.config().default_window_icon;
  // The icon is used only if its buffer is exactly width × height × 4 bytes; for example, 32×32
  // needs 4096. It is read as 8-bit RGB with alpha and a row stride of width × 4.
  if (icon.width > 0 && icon.height > 0 && icon.rgba.size() == std::size_t{icon.width} * icon.height * 4) {
    // `g_bytes_new` copies the pixels, so the pixbuf does not depend on the configuration's
    // buffer.
    auto bytes = Ref<GBytes>::adopt(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
    auto pixbuf = Ref<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                                  static_cast<int>(icon.width),
                                                                  static_cast<int>(icon.height),
                                                                  static_cast<int>(icon.width * 4)));
    gtk_window_set_icon(window, pixbuf.get());
  }

  // Position priority: a saved position that still overlaps a monitor, then an explicit x and y
  // unless centring is asked for, then centring. The overlap test uses the possibly restored size.
  if (restore && restore->x && restore->y && on_some_monitor(*restore->x, *restore->y, width, height)) {
    gtk_window_move(window, *restore->x, *restore->y);
    p_->normal.x = restore->x;
    p_->normal.y = restore->y;
  } else if (s.x && s.y && !s.center) {
    gtk_window_move(window, logical_pixels(*s.x), logical_pixels(*s.y));
    p_->normal.x = logical_pixels(*s.x);
    p_->normal.y = logical_pixels(*s.y);
  } else {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }

  // Counted as maximised (or full screen) from the request on: until the
  // window manager confirms it, the configure events it sends carry no
  // normal geometry worth keeping.
  p_->maximized = restore && restore->maximized ? *restore->maximized : s.maximized;
  p_->fullscreen = s.fullscreen;
  p_->normal.maximized = p_->maximized;
  if (p_->maximized) gtk_window_maximize(window);
  if (p_->fullscreen) gtk_window_fullscreen(window);
}

void GtkWindowImpl::connect_window_signals() {
  std::weak_ptr<GtkWindowImpl> weak = weak_from_this();
  GtkWindow* window = p_->window.get();

  connect_signal<gboolean(GtkWidget*, GdkEvent*)>(window, "delete-event", [weak](GdkEvent*) -> gboolean {
    if (auto self = weak.lock()) self->emit(WindowEventKind::CloseRequested);
    // Returning `FALSE` lets GTK destroy the window, which fires the `destroy` handler below.
    return FALSE;  // the close goes on; listeners do not hold it up
  });
  connect_signal<void(GtkWidget*)>(window, "destroy", [weak] {
    if (auto self = weak.lock()) self->on_destroy();
  });
  connect_signal<gboolean(GtkWidget*, GdkEventConfigure*)>(
      window, "configure-event", [weak](GdkEventConfigure* event) -> gboolean {
        auto self = weak.lock();
        if (!self) return FALSE;
        Private& p = *self->p_;
        // Compares against the last configuration rather than the current size, so a repeat event
        // with the same values emits nothing.
        bool resized = event->width != p.width || event->height != p.height;
        bool moved = event->x != p.x || event->y != p.y;
        p.width = event->width;
        p.height = event->height;
        p.x = event->x;
        p.y = event->y;
        // The state is recorded before the listeners hear of the change.
        self->record_state();
        if (resized) self->emit(WindowEventKind::Resized);
        if (moved) self->emit(WindowEventKind::Moved);
        return FALSE;
      });
  connect_signal<gboolean(GtkWidget*, GdkEventWindowState*)>(
      window, "window-state-event", [weak](GdkEventWindowState* event) -> gboolean {
        auto self = weak.lock();
        if (!self) return FALSE;
        // Full screen is taken from every state event, while the maximised flag is updated only
        // outside full screen.
        self->p_->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
        // Full screen may hide the maximised state; the window returns to
        // it afterwards, so that is the state to keep.
        if (!self->p_->fullscreen) self->p_->maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        self->record_state();
        return FALSE;
      });
  connect_signal<gboolean(GtkWidget*, GdkEventFocus*)>(window, "focus-in-event", [weak](GdkEventFocus*) -> gboolean {
    if (auto self = weak.lock()) self->emit(WindowEventKind::Focused);
    return FALSE;
  });
  connect_signal<gboolean(GtkWidget*, GdkEventFocus*)>(window, "focus-out-event",
                                                       [weak](GdkEventFocus*) -> gboolean {
                                                         if (auto self = weak.lock()) self->emit(WindowEventKind::Unfocused);
                                                         return FALSE;
                                                       });
  // The page sees a key before the menu's accelerators do, as in a browser:
  // a key the page leaves alone comes back and reaches them then.
  connect_signal<gboolean(GtkWidget*, GdkEventKey*)>(window, "key-press-event",
                                                     [window](GdkEventKey* event) -> gboolean {
                                                       // The focused widget, the web view, gets the key
                                                       // first; only if it declines are the accelerators
                                                       // tried. Returning `TRUE` either way keeps GTK's
                                                       // default key handling from running as well.
                                                       if (gtk_window_propagate_key_event(window, event)) return TRUE;
                                                       gtk_window_activate_key(window, event);
                                                       return TRUE;
                                                     });
}

void GtkWindowImpl::emit(WindowEventKind kind) {
  // The list is copied under the lock and called outside it, so a listener may add listeners
  // without deadlock. The copied `shared_ptr`s keep each function alive even if the list is
  // cleared meanwhile.
  std::vector<std::shared_ptr<std::function<void(const WindowEvent&)>>> listeners;
  {
    std::lock_guard lock(listeners_mutex_);
    listeners = listeners_;
  }
  const WindowEvent event{kind};
  for (const auto& listener : listeners) (*listener)(event);
}

void GtkWindowImpl::on_window_event(std::function<void(const WindowEvent&)> listener) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.push_back(std::make_shared<std::function<void(const WindowEvent&)>>(std::move(listener)));
}

// Skipped without a keeper or after destruction.
void GtkWindowImpl::record_state() {
  WindowStateKeeper* keeper = app_.window_states();
  if (keeper == nullptr || destroyed_) return;
  GtkWindow* window = p_->window.get();
  // Geometry is measured only while normal and mapped; when maximised, full screen or hidden, the
  // last normal geometry is kept and only the maximised flag changes.
  if (!p_->maximized && !p_->fullscreen && gtk_widget_get_mapped(GTK_WIDGET(window))) {
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(window, &width, &height);
    gtk_window_get_position(window, &x, &y);
    p_->normal.width = width;
    p_->normal.height = height;
    p_->normal.x = x;
    p_->normal.y = y;
  }
  p_->normal.maximized = p_->maximized;
  keeper->record(label_, p_->normal);
}

void GtkWindowImpl::on_destroy() {
  // The exchange makes the teardown run once, even if `destroy` arrives again.
  if (destroyed_.exchange(true)) return;
  webview_->mark_destroyed();
  emit(WindowEventKind::Destroyed);
  // The app drops this window from its registry, which may have held the last owner other than the
  // signal handler's temporary `self`.
  app_.window_destroyed(label_);
  // What the handlers and listeners hold is let go once the current signal
  // has returned: one of them may be running further up this stack.
  (void)post_to_main_thread([self = shared_from_this()] {
    self->p_->web_view_state->handlers = WebViewHandlers{};
    std::lock_guard lock(self->listeners_mutex_);
    self->listeners_.clear();
  });
}

Result<void> GtkWindowImpl::act(std::function<void(GtkWindowImpl&)> action) {
  // Like `navigate`: fail fast here, then check again in the queued action, which holds only a
  // `weak_ptr`.
  if (destroyed_) return std::unexpected(gone("window " + label_));
  return run_action([weak = weak_from_this(), action = std::move(action)]() -> Result<void> {
    auto self = weak.lock();
    if (!self || self->destroyed_) return std::unexpected(gone("the window"));
    action(*self);
    return {};
  });
}

Result<void> GtkWindowImpl::set_title(const std::string& title) {
  return act([title](GtkWindowImpl& self) { gtk_window_set_title(self.native(), title.c_str()); });
}

Result<void> GtkWindowImpl::unminimize() {
  return act([](GtkWindowImpl& self) { gtk_window_deiconify(self.native()); });
}

Result<void> GtkWindowImpl::set_focus() {
  return act([](GtkWindowImpl& self) { gtk_window_present(self.native()); });
}

Result<void> GtkWindowImpl::set_fullscreen(bool fullscreen) {
  // Only a request; `p_->fullscreen` changes when the window manager confirms through
  // `window-state-event`.
  return act([fullscreen](GtkWindowImpl& self) {
    if (fullscreen) {
      gtk_window_fullscreen(self.native());
    } else {
      gtk_window_unfullscreen(self.native());
    }
  });
}

// Reports the flag from the last window-state event, or the requested state from `apply_settings`
// until the first event arrives.
Result<bool> GtkWindowImpl::is_fullscreen() const {
  if (destroyed_) return std::unexpected(gone("window " + label_));
  return run_query<bool>([self = shared_from_this()]() -> Result<bool> {
    if (self->destroyed_) return std::unexpected(gone("window " + self->label_));
    return self->p_->fullscreen;
  });
}

void GtkWindowImpl::install_menu(const Menu& menu) {
  if (destroyed_) return;
  // An existing menu bar is replaced.
  if (p_->menu_bar) {
    // Destroying the old items also takes their accelerators off the group.
    gtk_widget_destroy(p_->menu_bar.get());
    p_->menu_bar.reset();
  }
  std::weak_ptr<GtkWindowImpl> weak = weak_from_this();
  // Custom items go to the app by id. Predefined items reach this window through a `weak_ptr` and
  // are ignored once the window has been destroyed.
  MenuActions actions{[&app = app_](const std::string& id) { app.menu_item_chosen(id); },
                      [weak](PredefinedMenuItem item) {
                        if (auto self = weak.lock(); self && !self->destroyed_) self->run_predefined(item);
                      }};
  p_->menu_bar = build_menu_bar(menu, p_->accelerators.get(), actions);
  // Packed at the start, so the bar sits above the web view, which was packed at the end.
  gtk_box_pack_start(GTK_BOX(p_->box.get()), p_->menu_bar.get(), FALSE, FALSE, 0);
}

void GtkWindowImpl::run_predefined(PredefinedMenuItem item) {
  // The editing commands act on whatever is focused or selected in the web view's page.
  WebKitWebView* view = webview_->native();
  switch (item) {
    case PredefinedMenuItem::About: show_about(); return;
    // Exits the whole application with code 0, not just this window.
    case PredefinedMenuItem::Quit: app_.exit(0); return;
    case PredefinedMenuItem::Undo: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_UNDO); return;
    case PredefinedMenuItem::Redo: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_REDO); return;
    case PredefinedMenuItem::Cut: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT); return;
    case PredefinedMenuItem::Copy: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY); return;
    case PredefinedMenuItem::Paste: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE); return;
    case PredefinedMenuItem::SelectAll:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      return;
  }
}

void GtkWindowImpl::show_about() {
  // GTK keeps the dialog until it is destroyed on its response.
  GtkWidget* dialog = gtk_about_dialog_new();
  const AppConfiguration& config = app_.config();
  // Name and version come from the app configuration; the dialog is transient for this window, so
  // it stays above it.
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(dialog), config.package.name.c_str());
  gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(dialog), config.version.c_str());
  gtk_window_set_transient_for(GTK_WINDOW(dialog), p_->window.get());
  // The swapped connection passes the dialog itself to `gtk_widget_destroy`, so any response,
  // including closing it, frees it.
  g_signal_connect_swapped(dialog, "response", G_CALLBACK(gtk_widget_destroy), dialog);
  gtk_widget_show(dialog);
}

}  // namespace vq::platform::gtk
