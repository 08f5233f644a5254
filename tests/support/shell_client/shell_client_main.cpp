// zelvik-shell-client: the client with a probe in its page. Lines on standard output:
//   ready                    the page has loaded and the probe listens
//   event deep-link          the page received "deep-link"
//   links <json>             an answer of take_pending_links (the page's own or the probe's)
//   answer <json>            the answer of the call in ZELVIK_SHELL_CALL (a page message, as
//                            the page would send it), made once the set-up has run
#include "lib/gtk/gtk_client.h"

#include <cstdio>
#include <cstdlib>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

using namespace zelvik;

namespace {

// Wraps the page's receiver and sender: every take_pending_links answer is reported, and on
// "deep-link" the probe asks take_pending_links itself (whoever asks first gets the link).
constexpr const char* kProbe = R"JS(
(() => {
  const handler = window.webkit.messageHandlers.zelvik;
  const post = handler.postMessage.bind(handler);
  let next = 1e9;
  const takes = new Set();
  const report = (line) => post(JSON.stringify({id: next++, cmd: "plugin:probe|report", args: {line}}));
  try {
    handler.postMessage = (text) => {
      try { const m = JSON.parse(text); if (m.cmd === "take_pending_links") takes.add(m.id); } catch (e) {}
      return post(text);
    };
  } catch (e) {}
  // The page may install its receiver later: keep whatever it sets behind ours.
  let prev = window.__zelvikReceive;
  const probe = (text) => {
    let m = null;
    try { m = JSON.parse(text); } catch (e) {}
    if (m && m.event === "deep-link") {
      report("event deep-link");
      const id = next++;
      takes.add(id);
      post(JSON.stringify({id, cmd: "take_pending_links", args: {}}));
    } else if (m && takes.has(m.id)) {
      report("links " + JSON.stringify(m.value));
    }
    if (m && m.id >= 1e9) return;
    if (prev) prev(text);
  };
  Object.defineProperty(window, "__zelvikReceive", {
    configurable: true,
    get: () => probe,
    set: (f) => { prev = f; },
  });
  report("ready");
})();
)JS";

WebKitWebView* find_view() {
  WebKitWebView* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWidget* child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
    if (child && WEBKIT_IS_WEB_VIEW(child))
      found = WEBKIT_WEB_VIEW(child);
  }
  g_list_free(all);
  return found;
}

void install_probe(WebKitWebView* view) {
  webkit_web_view_evaluate_javascript(view, kProbe, -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

} // namespace

int main(int argc, char** argv) {
  lib::GtkClientHooks hooks;
  hooks.after_setup = [](fw::Application& app, fw::gtk::WebViewWindow&) {
    app.bridge().add_plugin_command("plugin:probe|report", [](fw::Call& call) {
      auto line = call.args.value("line", std::string());
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
      call.reply->ok(nullptr);
    });
    if (const char* call = std::getenv("ZELVIK_SHELL_CALL")) {
      app.bridge().handle_message(call, "main", [](std::string reply) {
        std::printf("answer %s\n", reply.c_str());
        std::fflush(stdout);
      });
    }
    WebKitWebView* view = find_view();
    if (!view)
      return;
    if (!webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view)) {
      install_probe(view);
      return;
    }
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer) {
                       if (e == WEBKIT_LOAD_FINISHED)
                         install_probe(v);
                     }),
                     nullptr);
  };
  return lib::run_gtk_client(argc, argv, hooks);
}
