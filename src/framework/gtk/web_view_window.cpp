#include "framework/gtk/web_view_window.h"

#include "framework/app_uri.h"
#include "framework/assets.h"
#include "framework/bridge.h"
#include "framework/gtk/message_stream.h"

#include <cstdint>
#include <gtk/gtk.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <webkit2/webkit2.h>

namespace zelvik::fw::gtk {

namespace {

// What the page may post in one request (its batches stay near one message's limit; a larger
// message is answered with its refusal), and what may wait for the page unread: while it has no
// receiving stream open (its first moments, a reload) or in one it does not read.
constexpr std::size_t kMaxSendBody = 64 * kMaxPageMessageBytes;
constexpr std::size_t kMaxUnreadBytes = 16 * 1024 * 1024;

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
  // The page's open receiving streams (each gets every text), and the one it opens next, which
  // holds what comes for the page while none is open.
  std::vector<GInputStream*> receivers;
  GInputStream* next_receiver = nullptr;
  // Counts the documents the view has committed: a reply goes only to the document that called.
  std::uint64_t page_generation = 0;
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

bool showing_app_page(const Core& c) {
  const char* uri = c.view ? webkit_web_view_get_uri(c.view) : nullptr;
  return uri && is_app_uri(uri);
}

// Ends and forgets the receiving streams for which `drop` holds.
template <class Pred> void drop_receivers(Core& c, Pred drop) {
  std::erase_if(c.receivers, [&](GInputStream* stream) {
    if (!drop(stream))
      return false;
    message_stream_end(stream);
    g_object_unref(stream);
    return true;
  });
}

// The document's streams and what waited for it go with it.
void forget_page(Core& c) {
  drop_receivers(c, [](GInputStream*) { return true; });
  if (c.next_receiver)
    g_object_unref(std::exchange(c.next_receiver, nullptr));
}

// Hands one message text to the page. Only a page of the application's origin receives it; while
// that page has no receiving stream open the text waits in the one it opens next. A stream that
// is closed, or that its reader has left more than the bound unread in, is dropped; so is a
// waiting text beyond the bound.
void deliver(Core& c, const std::string& text) {
  if (!showing_app_page(c))
    return;
  drop_receivers(c, [&](GInputStream* s) {
    const std::size_t unread = message_stream_unread(s);
    return message_stream_closed(s) || (unread > 0 && unread + text.size() > kMaxUnreadBytes);
  });
  for (GInputStream* stream : c.receivers)
    message_stream_push(stream, text);
  if (!c.receivers.empty())
    return;
  if (!c.next_receiver)
    c.next_receiver = message_stream_new();
  if (message_stream_unread(c.next_receiver) + text.size() <= kMaxUnreadBytes)
    message_stream_push(c.next_receiver, text);
}

// Texts for the page from any thread. With `generation`, the texts are replies to calls of that
// document and are dropped once the view has moved on to another.
std::function<void(std::string)> sender(const std::shared_ptr<Core>& core,
                                        std::optional<std::uint64_t> generation = std::nullopt) {
  std::weak_ptr<Core> weak = core;
  return [weak, generation](std::string text) {
    auto c = weak.lock();
    if (!c)
      return;
    on_ui(c, [text = std::move(text), generation](Core& c) {
      if (!generation || *generation == c.page_generation)
        deliver(c, text);
    });
  };
}

// A new document in the view: the old one's streams and what waited for it are gone with it.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED)
    return;
  auto& c = *static_cast<Core*>(data);
  ++c.page_generation;
  forget_page(c);
}

// --- the custom scheme ---------------------------------------------------------------------

void refuse(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* why) {
  GError* e = g_error_new_literal(G_IO_ERROR, code, why);
  webkit_uri_scheme_request_finish_error(request, e);
  g_error_free(e);
}

// Answers `request` with `stream` as the body (`length` bytes, or -1 while unknown).
void respond(WebKitURISchemeRequest* request, int status, const char* reason,
             GInputStream* stream, gint64 length, const std::string& mime,
             const std::string* content_security_policy) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, mime.substr(0, mime.find(';')).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  if (content_security_policy)
    soup_message_headers_append(headers, "Content-Security-Policy",
                                content_security_policy->c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void serve_asset(Core& c, WebKitURISchemeRequest* request, std::string_view uri) {
  const EmbeddedAsset* asset = find_asset(uri.substr(kAppOrigin.size()));
  if (!asset)
    return refuse(request, G_IO_ERROR_NOT_FOUND, "not found");
  auto bytes = inflate_asset(*asset);
  if (!bytes)
    return refuse(request, G_IO_ERROR_FAILED, bytes.error().c_str());
  auto* body = new std::string(std::move(*bytes));
  GBytes* gbytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  respond(request, 200, "OK", stream, static_cast<gint64>(g_bytes_get_size(gbytes)),
          std::string(asset->mime), &c.app->config().content_security_policy);
  g_object_unref(stream);
  g_bytes_unref(gbytes);
}

// A bridge request is taken only from this window's web view while it shows the application's
// page, with the method its address expects and, when the engine names one, the page's origin.
bool from_app_page(const Core& c, WebKitURISchemeRequest* request, const char* method) {
  // The view first: the request reaches its view through a context that goes with the view.
  if (!showing_app_page(c) || webkit_uri_scheme_request_get_web_view(request) != c.view)
    return false;
  const char* used = webkit_uri_scheme_request_get_http_method(request);
  if (!used || std::string_view(used) != method)
    return false;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  return !origin || std::string_view(origin) == kAppOrigin;
}

// A receiving stream: a body that stays open and carries every text for the page from now on,
// after what waited for it.
void open_receiver(Core& c, WebKitURISchemeRequest* request) {
  if (!from_app_page(c, request, "GET"))
    return refuse(request, G_IO_ERROR_PERMISSION_DENIED, "not the application's page");
  GInputStream* stream = std::exchange(c.next_receiver, nullptr);
  if (!stream)
    stream = message_stream_new();
  // WebKit sends the response's head once it has read the first bytes of the body: an empty line
  // (which the page skips) lets the page's fetch resolve at once.
  message_stream_push(stream, "");
  c.receivers.push_back(stream);
  respond(request, 200, "OK", stream, -1, "text/plain; charset=utf-8", nullptr);
}

// One posted body, read as it comes; its lines are the page's messages in the order sent. The
// document that posted it is `generation`.
struct PostedBody {
  std::weak_ptr<Core> core;
  WebKitURISchemeRequest* request;
  GInputStream* body;
  std::uint64_t generation;
  std::string text;
};

void read_posted(PostedBody* p);

// Handles what was read (when `complete`, line by line while the same document is shown: a line
// may close the window or leave the page), then answers the request if its view is still there
// (the request reaches WebKit through the view's context) and lets it go.
void finish_posted(PostedBody* p, bool complete, GIOErrorEnum failure, const char* why) {
  auto c = p->core.lock();
  const auto same_page = [&] {
    return c && showing_app_page(*c) && c->page_generation == p->generation;
  };
  if (complete && !(same_page() && from_app_page(*c, p->request, "POST"))) {
    complete = false;
    failure = G_IO_ERROR_PERMISSION_DENIED;
    why = "not the application's page";
  }
  for (std::string_view rest = p->text; complete && !rest.empty() && same_page();) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty())
      c->app->bridge().handle_message(line, c->label, sender(c, p->generation));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }
  if (c && c->view) {
    if (complete) {
      // Answered once every line is taken, so the page's next post comes after them.
      GInputStream* empty = g_memory_input_stream_new();
      respond(p->request, 204, "No Content", empty, 0, "text/plain", nullptr);
      g_object_unref(empty);
    } else {
      refuse(p->request, failure, why);
    }
  }
  g_object_unref(p->request);
  g_object_unref(p->body);
  delete p;
}

void on_posted_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  auto* p = static_cast<PostedBody*>(data);
  GError* error = nullptr;
  GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (!chunk) {
    g_clear_error(&error);
    return finish_posted(p, false, G_IO_ERROR_FAILED, "cannot read the messages");
  }
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
  const bool fits = p->text.size() + size <= kMaxSendBody;
  if (fits)
    p->text.append(bytes ? bytes : "", size);
  g_bytes_unref(chunk);
  if (!fits)
    return finish_posted(p, false, G_IO_ERROR_MESSAGE_TOO_LARGE, "the messages are too large");
  if (size > 0)
    return read_posted(p);
  finish_posted(p, true, G_IO_ERROR_FAILED, nullptr);
}

void read_posted(PostedBody* p) {
  g_input_stream_read_bytes_async(p->body, 64 * 1024, G_PRIORITY_DEFAULT, nullptr,
                                  on_posted_chunk, p);
}

void take_posted(Core& c, WebKitURISchemeRequest* request) {
  if (!from_app_page(c, request, "POST"))
    return refuse(request, G_IO_ERROR_PERMISSION_DENIED, "not the application's page");
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body)
    body = g_memory_input_stream_new();
  read_posted(new PostedBody{c.self, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), body,
                             c.page_generation, {}});
}

// The scheme's one handler; `data` is the window's core, held weakly.
void serve_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto c = static_cast<std::weak_ptr<Core>*>(data)->lock();
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!c || !c->view || !uri || !is_app_uri(uri))
    return refuse(request, G_IO_ERROR_NOT_FOUND, "not found");
  if (uri == kBridgeSendUri)
    return take_posted(*c, request);
  if (uri == kBridgeReceiveUri)
    return open_receiver(*c, request);
  serve_asset(*c, request, uri);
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
  forget_page(c);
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
  webkit_web_context_register_uri_scheme(
      context, std::string(kAppScheme).c_str(), serve_scheme, new std::weak_ptr<Core>(core),
      [](gpointer data) { delete static_cast<std::weak_ptr<Core>*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              std::string(kAppScheme).c_str());

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);

  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  g_object_unref(settings);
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
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), core.get());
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
