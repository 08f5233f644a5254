// zelvik-demo-client: the client on the test profile, for the local demo (scripts/demo).
//
//   zelvik-demo-client --ca-file FILE [--drive-to-connected OUT.png] [client arguments...]
//
// --ca-file names the demo service's CA, trusted instead of the system's roots. With
// --drive-to-connected the page is driven as a person would use it: the subscription link typed
// into the home page's field and its add button pressed, then the connect button; once the status
// reads connected, the traffic cards show and the page has drawn a few frames, the window is
// saved to OUT.png and the client quits as Quit in the tray does (exit 0). Lines on standard
// output: "imported", "connected", "saved <file>", or "failed <why>" (exit 1).
#include "lib/gtk/gtk_client.h"
#include "lib/shell_events.h"

#include <cstdio>
#include <cstring>
#include <gtk/gtk.h>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

using namespace zelvik;

namespace {

struct Drive {
  std::string out;
  fw::Application* app = nullptr;
  WebKitWebView* view = nullptr;
  GtkWidget* window = nullptr;
  int ticks = 0;
  int step = 0; // 0: importing, 1: waiting to connect, 2: waiting for connected, 3: a frame
  std::string last; // the page's last answer, told when the drive gives up
};

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// One step of the page, asked as a small script; answers its text result.
void ask(Drive* d, const char* script, void (*then)(Drive*, const std::string&)) {
  struct Pending {
    Drive* d;
    void (*then)(Drive*, const std::string&);
  };
  webkit_web_view_evaluate_javascript(
      d->view, script, -1, nullptr, nullptr, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        std::string text;
        if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(src), res,
                                                                     nullptr)) {
          char* s = jsc_value_to_string(v);
          text = s ? s : "";
          g_free(s);
          g_object_unref(v);
        }
        p->then(p->d, text);
        delete p;
      },
      new Pending{d, then});
}

// Types the subscription link into the home page's field, then (once the page has taken the
// text) presses its add button, as a person would.
constexpr const char* kImport = R"JS(
(() => {
  const field = document.querySelector('[data-testid="onboarding"] input');
  const add = document.querySelector('[data-testid="onboarding"] .btn.primary');
  if (!field || !add) return "wait";
  if (field.value !== "https://127.0.0.1/sub/demo") {
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    set.call(field, "https://127.0.0.1/sub/demo");
    field.dispatchEvent(new Event("input", { bubbles: true }));
    return "wait";
  }
  if (add.disabled) return "wait";
  add.click();
  return "typed";
})())JS";
constexpr const char* kClickConnect = R"JS(
(() => {
  const b = document.querySelector('[data-testid="connect-button"]');
  if (!b || b.disabled || !document.querySelector('[data-testid="server-line"]'))
    return "wait (" + (document.querySelector(".toasts")?.textContent ?? "") + ")";
  b.click();
  return "clicked";
})())JS";
constexpr const char* kConnected = R"JS(
(() => {
  const status = document.querySelector('[data-testid="status"]');
  const frame = document.querySelector('.frame');
  if (frame && frame.dataset.status === "error") return "error " + (document.querySelector('.status-message')?.textContent ?? "");
  return status && frame && frame.dataset.status === "connected" &&
         document.querySelector('[data-testid="stat-download"]') ? "connected" : "wait";
})())JS";
// Counts the page's animation frames from now on: once two have run, the connected page has been
// painted and handed to the screen (the web view draws off the GTK thread, so the DOM alone says
// nothing of what the window shows).
constexpr const char* kCountFrames = R"JS(
(() => {
  if (window.__demoFrames === undefined) {
    window.__demoFrames = 0;
    const next = () => { window.__demoFrames += 1; if (window.__demoFrames < 3) requestAnimationFrame(next); };
    requestAnimationFrame(next);
  }
  return window.__demoFrames >= 3 ? "drawn" : "wait";
})())JS";

void save_and_quit(Drive* d) {
  // The window's area of the screen as the X server shows it (the web view draws through its own
  // compositing, so the window's own surface may not hold the page).
  GdkWindow* gdk = gtk_widget_get_window(d->window);
  GdkPixbuf* shot = nullptr;
  if (gdk) {
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y,
                                      gdk_window_get_width(gdk), gdk_window_get_height(gdk));
  }
  GError* error = nullptr;
  if (shot && gdk_pixbuf_save(shot, d->out.c_str(), "png", &error, nullptr)) {
    say("saved " + d->out);
    lib::on_tray_menu_event(*d->app, "quit"); // Quit in the tray: the exit steps, then exit 0
  } else {
    say(std::string("failed to save the window: ") + (error ? error->message : "no picture"));
    d->app->exit(1);
  }
  g_clear_error(&error);
  if (shot)
    g_object_unref(shot);
}

gboolean tick(gpointer data) {
  auto* d = static_cast<Drive*>(data);
  if (++d->ticks > 600) { // two minutes: a fault, never a slow machine
    say("failed the page did not reach connected (step " + std::to_string(d->step) + ", the page: " +
        d->last + ")");
    d->app->exit(1);
    return G_SOURCE_REMOVE;
  }
  if (webkit_web_view_is_loading(d->view))
    return G_SOURCE_CONTINUE;
  switch (d->step) {
  case 0:
    ask(d, kImport, [](Drive* d, const std::string& r) {
      d->last = r;
      if (r == "typed" && d->step == 0)
        d->step = 1;
    });
    break;
  case 1:
    ask(d, kClickConnect, [](Drive* d, const std::string& r) {
      d->last = r;
      if (r == "clicked" && d->step == 1) {
        d->step = 2;
        say("imported");
      }
    });
    break;
  case 2:
    ask(d, kConnected, [](Drive* d, const std::string& r) {
      d->last = r;
      if (d->step != 2)
        return;
      if (r == "connected") {
        d->step = 3;
        say("connected");
      } else if (r.starts_with("error")) {
        d->step = 5;
        say("failed " + r);
        d->app->exit(1);
      }
    });
    break;
  case 3:
    ask(d, kCountFrames, [](Drive* d, const std::string& r) {
      if (r == "drawn" && d->step == 3) {
        d->step = 4;
        save_and_quit(d);
      }
    });
    break;
  default:
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char** argv) {
  lib::GtkClientHooks hooks;
  static Drive drive;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ca-file") == 0 && i + 1 < argc)
      hooks.ca_file = argv[++i];
    else if (std::strcmp(argv[i], "--drive-to-connected") == 0 && i + 1 < argc)
      drive.out = argv[++i];
    else
      rest.push_back(argv[i]);
  }
  if (!drive.out.empty()) {
    hooks.after_setup = [](fw::Application& app, fw::gtk::WebViewWindow&) {
      drive.app = &app;
      GList* all = gtk_window_list_toplevels();
      for (GList* l = all; l; l = l->next) {
        GtkWidget* child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
        if (child && WEBKIT_IS_WEB_VIEW(child)) {
          drive.view = WEBKIT_WEB_VIEW(child);
          drive.window = GTK_WIDGET(l->data);
        }
      }
      g_list_free(all);
      if (!drive.view) {
        say("failed no web view");
        app.exit(1);
        return;
      }
      g_timeout_add(200, tick, &drive);
    };
  }
  int n = static_cast<int>(rest.size());
  rest.push_back(nullptr);
  return lib::run_gtk_client(n, rest.data(), hooks);
}
