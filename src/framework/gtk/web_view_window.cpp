#include "framework/gtk/web_view_window.h"

#include "framework/app_uri.h"
#include "framework/assets.h"

#include <gtk/gtk.h>
#include <mutex>
#include <thread>
#include <utility>
#include <webkit2/webkit2.h>

namespace zelvik::fw::gtk {

namespace {

constexpr const char* kHandlerName = "zelvik";

} // namespace

struct WebViewWindow::Core {
  Application* app = nullptr;
  WebViewOptions options;
  std::string label;
  std::thread::id ui_thread;

  // Touched on the GTK thread only; null once the window is destroyed.
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  int event_sink = 0;
  struct Press {
    int button = 0;
    int x_root = 0, y_root = 0;
    guint32 time = GDK_CURRENT_TIME;
  } last_press;

  // What other threads see: refreshed on the GTK thread after every change.
  mutable std::mutex m;
  std::function<void()> close_handler;
  bool destroyed = false, visible = false, minimized = false, maximized = false;
  std::optional<Geometry> geometry;
  std::vector<MonitorInfo> monitors;
  std::optional<MonitorInfo> monitor;
  double scale = 1.0;

  std::weak_ptr<Core> self;

  bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread; }
};

namespace {

using Core = WebViewWindow::Core;

// Runs `fn` on the GTK thread: at once when already there, else from an idle callback. The
// callback holds the core weakly, so a window that is gone meanwhile is simply skipped.
void on_ui(const std::shared_ptr<Core>& core, std::function<void(Core&)> fn) {
  if (core->on_ui_thread()) {
    fn(*core);
    return;
  }
  struct Job {
    std::weak_ptr<Core> core;
    std::function<void(Core&)> fn;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        if (auto c = job->core.lock())
          job->fn(*c);
        return G_SOURCE_REMOVE;
      },
      new Job{core, std::move(fn)}, [](gpointer data) { delete static_cast<Job*>(data); });
}

MonitorInfo monitor_info(GdkMonitor* m) {
  GdkRectangle r{};
  gdk_monitor_get_geometry(m, &r);
  return {r.x, r.y, r.width, r.height, static_cast<double>(gdk_monitor_get_scale_factor(m))};
}

void refresh(Core& c) {
  std::lock_guard lk(c.m);
  if (!c.window) {
    c.visible = c.minimized = c.maximized = false;
    c.geometry.reset();
    c.monitor.reset();
    c.monitors.clear();
    return;
  }
  GdkDisplay* display = gtk_widget_get_display(c.window);
  c.monitors.clear();
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
    if (GdkMonitor* m = gdk_display_get_monitor(display, i))
      c.monitors.push_back(monitor_info(m));
  GdkWindow* own = gtk_widget_get_window(c.window);
  GdkMonitor* current = own ? gdk_display_get_monitor_at_window(display, own)
                            : gdk_display_get_primary_monitor(display);
  if (!current && !c.monitors.empty())
    current = gdk_display_get_monitor(display, 0);
  c.monitor = current ? std::optional(monitor_info(current)) : std::nullopt;
  c.scale = gtk_widget_get_scale_factor(c.window);
  GtkWindow* w = GTK_WINDOW(c.window);
  c.visible = gtk_widget_get_visible(c.window);
  GdkWindow* gdk = gtk_widget_get_window(c.window);
  c.minimized = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
  c.maximized = gtk_window_is_maximized(w);
  Geometry g;
  gtk_window_get_position(w, &g.x, &g.y);
  gtk_window_get_size(w, &g.width, &g.height);
  c.geometry = g;
}

// Hands one message text to the page. Only a page of the application's origin receives it.
void deliver(Core& c, const std::string& text) {
  if (!c.view)
    return;
  const char* uri = webkit_web_view_get_uri(c.view);
  if (!uri || !is_app_uri(uri))
    return;
  std::string literal = Json(text).dump(-1, ' ', true, Json::error_handler_t::replace);
  std::string script = "if (typeof window.__zelvikReceive === \"function\") "
                       "window.__zelvikReceive(" +
                       literal + ");";
  webkit_web_view_evaluate_javascript(c.view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::function<void(std::string)> sender(const std::shared_ptr<Core>& core) {
  std::weak_ptr<Core> weak = core;
  return [weak](std::string text) {
    auto c = weak.lock();
    if (!c)
      return;
    on_ui(c, [text = std::move(text)](Core& c) { deliver(c, text); });
  };
}

// --- the custom scheme ---------------------------------------------------------------------

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<Application*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const EmbeddedAsset* asset = nullptr;
  if (uri && is_app_uri(uri))
    asset = find_asset(std::string_view(uri).substr(kAppOrigin.size()));
  if (!asset) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, e);
    g_error_free(e);
    return;
  }
  auto bytes = inflate_asset(*asset);
  if (!bytes) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, bytes.error().c_str());
    webkit_uri_scheme_request_finish_error(request, e);
    g_error_free(e);
    return;
  }
  auto* body = new std::string(std::move(*bytes));
  GBytes* gbytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(gbytes)));
  std::string mime(asset->mime);
  std::string type = mime.substr(0, mime.find(';'));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy",
                              app->config().content_security_policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(gbytes);
}

// --- navigation policy -----------------------------------------------------------------------

void hand_out(Core& c, const char* uri) {
  if (uri && is_external_link(uri) && c.options.open_external)
    c.options.open_external(uri);
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer data) {
  auto& c = *static_cast<Core*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    return FALSE; // responses of allowed navigations
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && is_app_uri(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  hand_out(c, uri);
  return TRUE;
}

GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

// --- the bridge ------------------------------------------------------------------------------

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& c = *static_cast<Core*>(data);
  auto self = c.self.lock();
  if (!self || !c.view)
    return;
  // Only the application's own page may call: a page of any other origin is ignored.
  const char* page = webkit_web_view_get_uri(c.view);
  if (!page || !is_app_uri(page))
    return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_string(value))
    return;
  char* text = jsc_value_to_string(value);
  std::string message = text ? text : "";
  g_free(text);
  c.app->bridge().handle_message(message, c.label, sender(self));
}

gboolean remember_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& c = *static_cast<Core*>(data);
  c.last_press = {static_cast<int>(event->button), static_cast<int>(event->x_root),
                  static_cast<int>(event->y_root), event->time};
  return FALSE; // the page still gets the press
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& c = *static_cast<Core*>(data);
  std::function<void()> handler;
  {
    std::lock_guard lk(c.m);
    handler = c.close_handler;
  }
  if (!handler)
    return FALSE; // GTK destroys the window
  handler();
  return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto& c = *static_cast<Core*>(data);
  if (c.event_sink) {
    c.app->bridge().remove_event_sink(c.event_sink);
    c.event_sink = 0;
  }
  c.window = nullptr;
  c.view = nullptr;
  std::lock_guard lk(c.m);
  c.destroyed = true;
}

gboolean on_state_changed(GtkWidget*, GdkEvent*, gpointer data) {
  refresh(*static_cast<Core*>(data));
  return FALSE;
}

void on_map_changed(GtkWidget*, gpointer data) {
  refresh(*static_cast<Core*>(data));
}

void apply_background(GtkWidget* window, WebKitWebView* view, const std::string& colour) {
  GdkRGBA rgba;
  if (!gdk_rgba_parse(&rgba, colour.c_str()))
    return;
  webkit_web_view_set_background_color(view, &rgba);
  GtkCssProvider* css = gtk_css_provider_new();
  std::string rule = "window { background-color: " + colour + "; }";
  if (gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr))
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

void apply_min_size(GtkWidget* window, int width, int height) {
  GdkGeometry hints{};
  hints.min_width = width;
  hints.min_height = height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
}

} // namespace

Result<std::shared_ptr<WebViewWindow>> WebViewWindow::create(Application& app,
                                                             WebViewOptions options) {
  const WindowConfig& cfg = app.config().window;
  auto core = std::make_shared<Core>();
  core->app = &app;
  core->options = std::move(options);
  core->label = cfg.label;
  core->ui_thread = std::this_thread::get_id();
  core->self = core;

  // A context of its own: the scheme and its security rules belong to this window's page.
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), serve_asset,
                                         &app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              std::string(kAppScheme).c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string signal = std::string("script-message-received::") + kHandlerName;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), core.get());
  if (!webkit_user_content_manager_register_script_message_handler(content, kHandlerName)) {
    g_object_unref(content);
    g_object_unref(context);
    return fail("cannot register the page's message handler");
  }

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);

  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                   "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), app.config().product_name.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), cfg.width, cfg.height);
  apply_min_size(window, cfg.min_width, cfg.min_height);
  if (cfg.center)
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(GTK_WINDOW(window), cfg.decorations ? TRUE : FALSE);
  apply_background(window, view, cfg.background_color);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));

  core->window = window;
  core->view = view;
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), core.get());
  g_signal_connect(view, "create", G_CALLBACK(refuse_new_view), core.get());
  g_signal_connect(view, "button-press-event", G_CALLBACK(remember_press), core.get());
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), core.get());
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), core.get());
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_state_changed), core.get());
  g_signal_connect(window, "configure-event", G_CALLBACK(on_state_changed), core.get());
  g_signal_connect(window, "map", G_CALLBACK(on_map_changed), core.get());
  g_signal_connect(window, "unmap", G_CALLBACK(on_map_changed), core.get());

  core->event_sink = app.bridge().add_event_sink(sender(core));
  refresh(*core);
  if (cfg.visible)
    gtk_widget_show(window);

  webkit_web_view_load_uri(view, app_uri(cfg.url).c_str());
  return std::shared_ptr<WebViewWindow>(new WebViewWindow(std::move(core)));
}

WebViewWindow::~WebViewWindow() {
  // The widgets go on the GTK thread; the job keeps the core until then.
  auto core = core_;
  on_ui(core, [core](Core& c) {
    if (c.window)
      gtk_widget_destroy(c.window);
  });
}

void WebViewWindow::set_close_handler(std::function<void()> handler) {
  std::lock_guard lk(core_->m);
  core_->close_handler = std::move(handler);
}

std::string WebViewWindow::label() const {
  return core_->label;
}

namespace {

// A window action on the GTK thread, followed by a refresh of what other threads see.
void act(const std::shared_ptr<Core>& core, void (*fn)(Core&, GtkWindow*)) {
  on_ui(core, [fn](Core& c) {
    if (!c.window)
      return;
    fn(c, GTK_WINDOW(c.window));
    refresh(c);
  });
}

} // namespace

void WebViewWindow::show() {
  act(core_, [](Core& c, GtkWindow*) { gtk_widget_show(c.window); });
}
void WebViewWindow::hide() {
  act(core_, [](Core& c, GtkWindow*) { gtk_widget_hide(c.window); });
}
void WebViewWindow::minimize() {
  act(core_, [](Core&, GtkWindow* w) { gtk_window_iconify(w); });
}
void WebViewWindow::unminimize() {
  act(core_, [](Core&, GtkWindow* w) { gtk_window_deiconify(w); });
}
void WebViewWindow::toggle_maximize() {
  act(core_, [](Core&, GtkWindow* w) {
    if (gtk_window_is_maximized(w))
      gtk_window_unmaximize(w);
    else
      gtk_window_maximize(w);
  });
}
void WebViewWindow::set_focus() {
  act(core_, [](Core&, GtkWindow* w) { gtk_window_present(w); });
}
void WebViewWindow::close() {
  // The same road as the window's close button.
  act(core_, [](Core& c, GtkWindow*) {
    if (!on_delete(c.window, nullptr, &c))
      gtk_widget_destroy(c.window);
  });
}
void WebViewWindow::destroy() {
  act(core_, [](Core& c, GtkWindow*) { gtk_widget_destroy(c.window); });
}
void WebViewWindow::start_dragging() {
  act(core_, [](Core& c, GtkWindow* w) {
    const auto& p = c.last_press;
    if (p.button == 0)
      return; // no press to drag with
    gtk_window_begin_move_drag(w, p.button, p.x_root, p.y_root, p.time);
  });
}

namespace {

// A query: fresh from GTK on its thread, else the state last seen there.
template <class F> auto seen(Core& c, F field) {
  if (c.on_ui_thread())
    refresh(c);
  std::lock_guard lk(c.m);
  return field(c);
}

} // namespace

bool WebViewWindow::is_visible() const {
  return seen(*core_, [](Core& c) { return c.visible; });
}
bool WebViewWindow::is_minimized() const {
  return seen(*core_, [](Core& c) { return c.minimized; });
}
bool WebViewWindow::is_maximized() const {
  return seen(*core_, [](Core& c) { return c.maximized; });
}
std::optional<Geometry> WebViewWindow::geometry() const {
  return seen(*core_, [](Core& c) { return c.geometry; });
}
bool WebViewWindow::is_destroyed() const {
  std::lock_guard lk(core_->m);
  return core_->destroyed;
}

void WebViewWindow::set_geometry(const Geometry& g) {
  on_ui(core_, [g](Core& c) {
    if (!c.window)
      return;
    gtk_window_move(GTK_WINDOW(c.window), g.x, g.y);
    gtk_window_resize(GTK_WINDOW(c.window), g.width, g.height);
    refresh(c);
  });
}
void WebViewWindow::set_position(int x, int y) {
  on_ui(core_, [x, y](Core& c) {
    if (!c.window)
      return;
    gtk_window_move(GTK_WINDOW(c.window), x, y);
    refresh(c);
  });
}
void WebViewWindow::set_size(int width, int height) {
  on_ui(core_, [width, height](Core& c) {
    if (!c.window)
      return;
    // A window that is not resizable keeps its default size, so both are set.
    gtk_window_set_default_size(GTK_WINDOW(c.window), width, height);
    gtk_window_resize(GTK_WINDOW(c.window), width, height);
    refresh(c);
  });
}
void WebViewWindow::set_min_size(int width, int height) {
  on_ui(core_, [width, height](Core& c) {
    if (c.window)
      apply_min_size(c.window, width, height);
  });
}
void WebViewWindow::set_resizable(bool resizable) {
  on_ui(core_, [resizable](Core& c) {
    if (c.window)
      gtk_window_set_resizable(GTK_WINDOW(c.window), resizable ? TRUE : FALSE);
  });
}
void WebViewWindow::set_maximizable(bool maximizable) {
  // GTK has no maximisable flag of its own: the window manager is told which functions to offer.
  on_ui(core_, [maximizable](Core& c) {
    if (!c.window)
      return;
    if (GdkWindow* gdk = gtk_widget_get_window(c.window))
      // GDK_FUNC_ALL together with a function means all but that one.
      gdk_window_set_functions(
          gdk, maximizable ? GDK_FUNC_ALL
                           : static_cast<GdkWMFunction>(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
  });
}
std::optional<MonitorInfo> WebViewWindow::current_monitor() const {
  if (core_->on_ui_thread())
    refresh(*core_);
  std::lock_guard lk(core_->m);
  return core_->monitor;
}
std::vector<MonitorInfo> WebViewWindow::monitors() const {
  if (core_->on_ui_thread())
    refresh(*core_);
  std::lock_guard lk(core_->m);
  return core_->monitors;
}
double WebViewWindow::scale_factor() const {
  if (core_->on_ui_thread())
    refresh(*core_);
  std::lock_guard lk(core_->m);
  return core_->scale;
}
void WebViewWindow::set_always_on_top(bool on_top) {
  on_ui(core_, [on_top](Core& c) {
    if (c.window)
      gtk_window_set_keep_above(GTK_WINDOW(c.window), on_top ? TRUE : FALSE);
  });
}

} // namespace zelvik::fw::gtk
