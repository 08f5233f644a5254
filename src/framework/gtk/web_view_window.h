#pragma once
// The client's main window on GTK 3 + WebKitGTK 4.1: an undecorated window of the configured size
// (created hidden, centred, minimum size, background colour) holding one web view that shows the
// embedded page from zelvik://app/ (framework/app_uri.h) with the configured content security
// policy.
//
// The page reaches the native side only through two addresses of the same scheme: it POSTs its
// message texts, one per line, to zelvik://app/bridge/send, and reads every reply and event, one
// text per line, from the long-lived response of zelvik://app/bridge/receive (GET). Requests are
// taken only from this web view while it shows a page of the application's origin; messages go
// to the application's bridge in the order posted. Replies and events are written on the GTK
// thread, and dropped once the window is gone.
//
// Navigation stays on the application's origin: any other navigation and every new window are
// refused, and http, https and tg links among them are handed to `open_external`.
//
// Create and use it on the GTK thread. The window operations may also be called from other
// threads: actions are then posted to the GTK thread, and queries answer the state last seen
// there. GTK and WebKit stay inside the .cpp.
#include "framework/application.h"
#include "framework/window.h"
#include "util/result.h"

#include <functional>
#include <memory>
#include <string>

namespace zelvik::fw::gtk {

struct WebViewOptions {
  // Receives links the page tried to leave for. Null: they are dropped.
  std::function<void(const std::string& url)> open_external;
};

class WebViewWindow : public Window {
public:
  // Builds the window of app.config().window and starts loading the page. The window stays hidden
  // until show(). Needs gtk_init first.
  static Result<std::shared_ptr<WebViewWindow>> create(Application& app, WebViewOptions options);
  ~WebViewWindow() override;
  WebViewWindow(const WebViewWindow&) = delete;
  WebViewWindow& operator=(const WebViewWindow&) = delete;

  // What a close request does (the window's close button, close(), "plugin:window|close").
  // Without a handler a close request destroys the window.
  void set_close_handler(std::function<void()> handler);

  std::string label() const override;
  void show() override;
  void hide() override;
  void minimize() override;
  void unminimize() override;
  void toggle_maximize() override;
  void set_focus() override;
  void close() override;
  void destroy() override;
  // Starts a window move with the pointer button last pressed on the page.
  void start_dragging() override;
  bool is_visible() const override;
  bool is_minimized() const override;
  bool is_maximized() const override;
  std::optional<Geometry> geometry() const override;
  void set_geometry(const Geometry& g) override;
  void set_position(int x, int y) override;
  void set_size(int width, int height) override;
  void set_min_size(int width, int height) override;
  void set_resizable(bool resizable) override;
  void set_always_on_top(bool on_top) override;
  void set_maximizable(bool maximizable) override;
  std::optional<MonitorInfo> current_monitor() const override;
  std::vector<MonitorInfo> monitors() const override;
  double scale_factor() const override;

  // True once the window has been destroyed.
  bool is_destroyed() const;

  struct Core;

private:
  explicit WebViewWindow(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  std::shared_ptr<Core> core_;
};

} // namespace zelvik::fw::gtk
