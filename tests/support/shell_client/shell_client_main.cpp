// zelvik-shell-client: the client with a probe in its page. Lines on standard output:
//   ready                    the page has loaded and the probe listens
//   event deep-link          the page received "deep-link"
//   links <json>             an answer of take_pending_links (the page's own or the probe's)
//   answer <json>            the answer of the call in ZELVIK_SHELL_CALL (a page message, as
//                            the page would send it), made once the set-up has run
#include "lib/gtk/gtk_client.h"
#include "support/page_lines_js.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

using namespace zelvik;

namespace {

// Runs before the page's own script and wraps its fetch: the page's bridge posts are read for
// take_pending_links calls, and its receiving stream is shared with the probe (a tee), which
// reports every take_pending_links answer and on "deep-link" asks take_pending_links itself
// (whoever asks first gets the link).
// The body of the probe's function, after the line reader (support/page_lines_js.h).
constexpr const char* kProbeBody = R"JS(
  const SEND = "zelvik://app/bridge/send", RECEIVE = "zelvik://app/bridge/receive";
  const pageFetch = window.fetch.bind(window);
  let next = 1e9;
  const takes = new Set();
  // The probe's own posts go one after another, in the order made.
  let posted = Promise.resolve();
  const post = (m) => {
    posted = posted.then(() => pageFetch(SEND, { method: "POST", body: JSON.stringify(m) })).catch(() => {});
  };
  const report = (line) => post({id: next++, cmd: "plugin:probe|report", args: {line}});
  const seen = (text) => {
    let m = null;
    try { m = JSON.parse(text); } catch (e) {}
    if (m && m.event === "deep-link") {
      report("event deep-link");
      const id = next++;
      takes.add(id);
      post({id, cmd: "take_pending_links", args: {}});
    } else if (m && takes.has(m.id)) {
      report("links " + JSON.stringify(m.value));
    }
  };
  window.fetch = async (url, init) => {
    if (url === SEND && init && typeof init.body === "string") {
      for (const line of init.body.split("\n")) {
        try { const m = JSON.parse(line); if (m.cmd === "take_pending_links") takes.add(m.id); } catch (e) {}
      }
    }
    const reply = await pageFetch(url, init);
    if (url !== RECEIVE || !reply.body) return reply;
    const [page, probe] = reply.body.tee();
    void readLines(probe, seen);
    return new Response(page, { status: reply.status, statusText: reply.statusText, headers: reply.headers });
  };
  window.addEventListener("load", () => report("ready"));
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

// Added before the page loads: the probe runs at the start of every document of the view.
void install_probe(WebKitWebView* view) {
  const std::string probe = std::string("(() => {") + test::kReadLinesJs + kProbeBody + "})();";
  WebKitUserScript* script = webkit_user_script_new(
      probe.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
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
    if (WebKitWebView* view = find_view())
      install_probe(view);
  };
  return lib::run_gtk_client(argc, argv, hooks);
}
