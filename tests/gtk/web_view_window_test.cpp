// The real main window under Xvfb: its configuration, the page over the custom scheme with the
// content security policy, the bridge in both directions, and what it refuses.
#include "framework/app_uri.h"
#include "framework/application.h"
#include "framework/generated_context.h"
#include "framework/gtk/web_view_window.h"
#include "framework/runtime.h"
#include "framework/window_commands.h"
#include "gtk_rig.h"
#include "support/page_lines_js.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <webkit2/webkit2.h>

using namespace zelvik;
using fw::gtk::WebViewWindow;
using test::find_view;
using test::find_window;
using test::pump_until;

namespace {

// Runs an async function body in the page and answers its result as JSON text.
std::optional<std::string> run_js(WebKitWebView* view, const std::string& body) {
  // Filled in by the callback through a plain pointer. `json` stays empty when the script fails,
  // so callers can tell a failure from a script that returned null.
  struct Outcome {
    bool done = false;
    std::optional<std::string> json;
  } out;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer data) {
        auto* o = static_cast<Outcome*>(data);
        GError* error = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src),
                                                                            res, &error);
        // A thrown error or a rejected promise gives no value here, only `error`. A result with no
        // JSON form, such as undefined, gives no text and is answered as "null".
        if (v) {
          char* text = jsc_value_to_json(v, 0);
          o->json = text ? text : "null";
          g_free(text);
          g_object_unref(v);
        } else {
          g_clear_error(&error);
        }
        o->done = true;
      },
      &out);
  // The callback runs from the GTK main loop, which nothing else turns while the test waits, so it
  // is turned here.
  pump_until([&] { return out.done; });
  return out.json;
}

bool loaded(WebKitWebView* view) {
  // The address is null before the first load, when nothing is loading either. That is why a view
  // that is merely idle does not count as loaded; the prefix also rules out foreign pages.
  const char* uri = webkit_web_view_get_uri(view);
  return !webkit_web_view_is_loading(view) && uri && std::string(uri).starts_with("zelvik://app/");
}

// Builds a real window for each test around an application with two additions: a spy command that
// records its arguments and an opener that records addresses instead of opening them. Tests drive
// the page through view_ and pump the GTK loop on their own thread while they wait.
class WebViewWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (run under xvfb-run)";
    auto config = fw::parse_app_config(generated::app_config_json());
    ASSERT_TRUE(config) << config.error();
    fw::AppPaths paths;
    paths.data = paths.cache = std::filesystem::temp_directory_path();
    app_.emplace(*config, paths, runtime_);
    fw::register_window_commands(*app_);
    // Each call's arguments are kept as JSON text in order of arrival, so a test can check both
    // which messages reached a command and their order. An empty list shows that none did.
    app_->bridge().add_plugin_command("plugin:test|spy", [this](fw::Call& call) {
      std::lock_guard lk(m_);
      spied_.push_back(call.args.dump());
      call.reply->ok(nullptr);
    });

    fw::gtk::WebViewOptions options;
    options.open_external = [this](const std::string& url) {
      std::lock_guard lk(m_);
      opened_.push_back(url);
    };
    auto w = WebViewWindow::create(*app_, options);
    ASSERT_TRUE(w) << w.error();
    window_ = *w;
    app_->set_window(window_);
    // The window and its view are looked up among the GTK widgets and only borrowed. They are not
    // released here, and must not be used once the window is destroyed.
    gtk_ = find_window();
    ASSERT_NE(gtk_, nullptr);
    view_ = find_view(GTK_WIDGET(gtk_));
  }

  void TearDown() override {
    // TearDown also runs after a SetUp that stopped at an ASSERT, so there may be no window. A
    // test may also have destroyed it already, which makes this a second call.
    if (window_)
      window_->destroy();
    window_.reset();
    runtime_.shutdown();
  }

  void show_and_load() {
    window_->show();
    ASSERT_TRUE(pump_until([&] { return loaded(view_); }));
  }

  // Answers a copy taken under the lock, so that a test can poll it while the opener adds to the
  // list.
  std::vector<std::string> opened() {
    std::lock_guard lk(m_);
    return opened_;
  }

  // Declared ahead of app_, which is built on it: members are destroyed in reverse order, so the
  // runtime goes after the application.
  fw::Runtime runtime_{1, 1};
  std::optional<fw::Application> app_;
  std::shared_ptr<WebViewWindow> window_;
  GtkWindow* gtk_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // Guards spied_ and opened_. Do not hold it while pumping the loop: a handler run from there
  // takes it too and would deadlock.
  std::mutex m_;
  std::vector<std::string> spied_, opened_;
};

// Page-side test tap: a receiving stream of its own beside the page's (both get every text),
// whose texts resolve waiting test promises (kept reachable on window). `send` posts a body as
// the page's transport does: one message text per line.
const std::string kTap = std::string(test::kReadLinesJs) + R"(
  if (!window.__testTap) {
    const tap = { waiters: [], seen: [] };
    window.__testTap = tap;
    const take = (text) => {
      const m = JSON.parse(text);
      const i = tap.waiters.findIndex((w) => w.match(m));
      if (i >= 0) tap.waiters.splice(i, 1)[0].resolve(text);
      else tap.seen.push(text);
    };
    tap.open = fetch("zelvik://app/bridge/receive").then((reply) => {
      void readLines(reply.body, take);
    });
  }
  await window.__testTap.open;
  const send = (body) => fetch("zelvik://app/bridge/send", { method: "POST", body });
  const post = (id, cmd, args = {}) => send(JSON.stringify({id, cmd, args}));
  const wait = (match) => new Promise((resolve) => {
    const tap = window.__testTap;
    const i = tap.seen.findIndex((t) => match(JSON.parse(t)));
    if (i >= 0) resolve(tap.seen.splice(i, 1)[0]);
    else tap.waiters.push({match, resolve});
  });
)";

// Posts one bridge message from the page and answers the reply text with the same id. The page's
// own client gets the same texts, and its ids count up from 1: test ids stay above 9000.
std::string round_trip_js(std::uint64_t id, const std::string& cmd) {
  // The waiter is registered before the post, so the reply finds it. The answer is the reply's
  // text as a JavaScript string, which run_js encodes as JSON once more; callers therefore parse
  // twice, first to get the text and then to get the message.
  return std::string(kTap) + "const got = wait((m) => m.id === " + std::to_string(id) +
         ");\npost(" + std::to_string(id) + ", \"" + cmd + "\");\nreturn await got;";
}

TEST_F(WebViewWindowTest, StartsHiddenUndecoratedWithTheConfiguredSizeAndBackground) {
  EXPECT_FALSE(window_->is_visible());
  EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(gtk_)));
  EXPECT_FALSE(gtk_window_get_decorated(gtk_));
  EXPECT_EQ(window_->label(), "main");
  GdkRGBA bg;
  webkit_web_view_get_background_color(view_, &bg);
  char* bg_text = gdk_rgba_to_string(&bg);
  // GDK writes an opaque colour as rgb(...) and adds an alpha part only for a translucent one, so
  // this also checks that the background is opaque.
  EXPECT_EQ(std::string(bg_text), "rgb(11,16,32)");
  g_free(bg_text);

  show_and_load();
  EXPECT_TRUE(window_->is_visible());
  auto g = window_->geometry();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 1040);
  EXPECT_EQ(g->height, 680);
  // Centred on the screen.
  GdkRectangle screen;
  gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &screen);
  // On a screen of 1280 by 1024 the window would stand at x = (1280 - 1040) / 2 = 120 and y =
  // (1024 - 680) / 2 = 172.
  EXPECT_EQ(g->x, (screen.width - 1040) / 2);
  EXPECT_EQ(g->y, (screen.height - 680) / 2);

  // The minimum size holds against a smaller request.
  window_->set_geometry({g->x, g->y, 300, 200});
  // A resize takes effect only after events have gone through the loop, so the wait is for the
  // width to leave 1040. The request for 300 by 200 must then have become 900 by 600.
  ASSERT_TRUE(pump_until([&] {
    auto now = window_->geometry();
    return now && now->width != 1040;
  }));
  EXPECT_EQ(window_->geometry()->width, 900);
  EXPECT_EQ(window_->geometry()->height, 600);

  window_->hide();
  EXPECT_FALSE(window_->is_visible());
}

TEST_F(WebViewWindowTest, PageCallsTheBridgeAndReceivesEventsFromOtherThreads) {
  show_and_load();
  auto reply = run_js(view_, round_trip_js(9001, "plugin:app|version"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(Json::parse(Json::parse(*reply).get<std::string>()),
            Json::parse(R"({"id":9001,"ok":true,"value":"1.0.11"})"));

  auto visible = run_js(view_, round_trip_js(9002, "plugin:window|is_visible"));
  ASSERT_TRUE(visible);
  EXPECT_EQ(Json::parse(Json::parse(*visible).get<std::string>())["value"], true);

  // An unknown command must still be answered, with ok false; a page waiting on its id would
  // otherwise never go on.
  auto missing = run_js(view_, round_trip_js(9003, "no_such_command"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(Json::parse(Json::parse(*missing).get<std::string>())["ok"], false);

  // An event emitted on a runtime thread reaches the page on the GTK thread.
  app_->bridge().add_plugin_command("plugin:test|emit_later", [this](fw::Call& call) {
    call.reply->ok(nullptr);
    // The command answers first and the event follows from a thread of its own, so the text has to
    // cross to the GTK thread. Its line break and U+2028 would split or spoil the message if the
    // one-text-per-line framing did not keep them escaped or whole.
    std::thread([this] {
      app_->emit("test-event", OJson{{"text", "ünïcødé \u2028 line\nbreak"}});
    }).detach();
  });
  auto event = run_js(view_, std::string(kTap) + R"(
    const got = wait((m) => m.event === "test-event");
    post(9004, "plugin:test|emit_later");
    return JSON.parse(await got).payload.text;)");
  ASSERT_TRUE(event);
  EXPECT_EQ(Json::parse(*event), "ünïcødé \u2028 line\nbreak");

  // One posted body of several lines is taken in its order.
  auto both = run_js(view_, std::string(kTap) + R"(
    const got = wait((m) => m.id === 9006);
    await send([1, 2].map((n) => JSON.stringify({id: 9004 + n, cmd: "plugin:test|spy", args: {n}})).join("\n"));
    await got;
    return true;)");
  ASSERT_TRUE(both);
  std::lock_guard lk(m_);
  // The script waited for id 9006, the reply to the second line (9004 + 2). With the lines taken
  // in order, the first had been served by then, so both entries are here.
  EXPECT_EQ(spied_, (std::vector<std::string>{R"({"n":1})", R"({"n":2})"}));
}

TEST_F(WebViewWindowTest, ContentSecurityPolicyBlocksInlineScript) {
  show_and_load();
  // An allowed inline script would run during appendChild, so the flag can be read straight away.
  // Comparing with `=== true` turns an unset flag into false rather than undefined.
  auto ran = run_js(view_, R"(
    const s = document.createElement("script");
    s.textContent = "window.__inlineRan = true;";
    document.head.appendChild(s);
    return window.__inlineRan === true;)");
  ASSERT_TRUE(ran);
  EXPECT_EQ(*ran, "false");
}

TEST_F(WebViewWindowTest, ForeignNavigationAndNewWindowsAreRefusedAndHandedToTheOpener) {
  show_and_load();
  const std::string page = webkit_web_view_get_uri(view_);

  run_js(view_, R"(location.href = "https://127.0.0.1/away"; return true;)");
  // Each step waits for the opener before the next one starts; otherwise a later navigation could
  // replace one still being decided, and the order checked below would not be fixed.
  ASSERT_TRUE(pump_until([&] { return !opened().empty(); }));
  run_js(
      view_,
      R"(const a = document.createElement("a"); a.href = "tg://resolve?domain=x"; a.target = "_blank"; document.body.appendChild(a); a.click(); return true;)");
  ASSERT_TRUE(pump_until([&] { return opened().size() >= 2; }));
  // A file link is refused and not handed out; the next link shows that it was passed over.
  run_js(view_, R"(location.href = "file:///etc/passwd"; return true;)");
  run_js(view_, R"(location.href = "http://127.0.0.1/last"; return true;)");
  ASSERT_TRUE(pump_until([&] { return opened().size() >= 3; }));

  // The whole list is compared, so the file link would show up here as an extra entry if it had
  // been handed out.
  EXPECT_EQ(opened(), (std::vector<std::string>{"https://127.0.0.1/away", "tg://resolve?domain=x",
                                                "http://127.0.0.1/last"}));
  // Handing an address to the opener must not move the view: it still shows the application's
  // page.
  EXPECT_EQ(webkit_web_view_get_uri(view_), page);
  EXPECT_TRUE(loaded(view_));
}

TEST_F(WebViewWindowTest, MessagesFromAForeignPageAreDropped) {
  show_and_load();
  // Past the navigation policy (held off here) a foreign page could run; its messages must
  // still not reach the bridge.
  std::vector<gulong> held;
  guint decide = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
  // Only handlers not yet blocked match, so each one blocked drops out of the search and the loop
  // ends when none is left. The ids are kept to unblock the same handlers later.
  while (gulong h = g_signal_handler_find(
             view_, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED), decide, 0,
             nullptr, nullptr, nullptr)) {
    g_signal_handler_block(view_, h);
    held.push_back(h);
  }
  // With no handler found, the policy would not have been held off and the rest would prove
  // nothing about it.
  ASSERT_FALSE(held.empty());
  // The base address gives the page its foreign origin; the HTML itself comes from the string, so
  // no server is needed.
  webkit_web_view_load_html(view_, "<html><body>foreign</body></html>", "http://127.0.0.1/");
  ASSERT_TRUE(pump_until([&] {
    const char* uri = webkit_web_view_get_uri(view_);
    return !webkit_web_view_is_loading(view_) && uri && std::string(uri) == "http://127.0.0.1/";
  }));
  // The request is answered (refused) before the script's result comes back.
  auto posted = run_js(view_, R"(
    try {
      await fetch("zelvik://app/bridge/send", { method: "POST",
        body: JSON.stringify({id: 1, cmd: "plugin:test|spy", args: {from: "foreign"}}) });
    } catch (e) {}
    return true;)");
  // The script swallows a failed fetch and returns true either way. Whether the message got
  // through is judged by spied_ alone.
  ASSERT_TRUE(posted);
  for (gulong h : held)
    g_signal_handler_unblock(view_, h);
  {
    // The lock is confined to this block because the loop is pumped again below, where the spy
    // command may need it.
    std::lock_guard lk(m_);
    EXPECT_TRUE(spied_.empty());
  }

  // Back on the application's page the same message is served.
  webkit_web_view_load_uri(view_, fw::app_uri("index.html").c_str());
  ASSERT_TRUE(pump_until([&] { return loaded(view_); }));
  ASSERT_TRUE(run_js(view_, round_trip_js(9102, "plugin:test|spy")));
  std::lock_guard lk(m_);
  // Exactly one entry, from the message just sent: the foreign one was dropped, not held back and
  // served later.
  EXPECT_EQ(spied_.size(), 1u);
}

TEST_F(WebViewWindowTest, EachBridgeAddressTakesOnlyItsOwnMethod) {
  show_and_load();
  // The first fetch is a GET to the address that takes posts, the second a POST to the one that is
  // read. allSettled reports both outcomes, where Promise.all would stop at the first rejection.
  auto outcomes = run_js(view_, R"(
    const tries = [
      fetch("zelvik://app/bridge/send"),
      fetch("zelvik://app/bridge/receive", { method: "POST",
        body: JSON.stringify({id: 1, cmd: "plugin:test|spy", args: {}}) }),
    ];
    return (await Promise.allSettled(tries)).map((t) => t.status);)");
  ASSERT_TRUE(outcomes);
  EXPECT_EQ(Json::parse(*outcomes), Json::parse(R"(["rejected","rejected"])"));
  std::lock_guard lk(m_);
  EXPECT_TRUE(spied_.empty());
}

TEST_F(WebViewWindowTest, RepliesToTheDocumentBeforeAReloadNeverReachTheNewOne) {
  // Keeps the reply channel alive after its command has returned, so the first document's call can
  // be answered once the second document is in place.
  std::shared_ptr<fw::ReplyChannel> held;
  app_->bridge().add_plugin_command("plugin:test|hold", [&](fw::Call& call) { held = call.reply; });
  app_->bridge().add_plugin_command("plugin:test|answer_held", [&](fw::Call& call) {
    held->ok("stale");
    app_->emit("marker", nullptr); // delivered after the stale reply would have been
    call.reply->ok(nullptr);
  });
  show_and_load();
  ASSERT_TRUE(run_js(view_, std::string(kTap) + R"(await post(9201, "plugin:test|hold"); return true;)"));
  // The post is done when its request is answered, which need not mean that the command has run,
  // so the channel is waited for separately.
  ASSERT_TRUE(pump_until([&] { return held != nullptr; }));

  int finished = 0;
  gulong watch = g_signal_connect(view_, "load-changed",
                                  G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer n) {
                                    if (e == WEBKIT_LOAD_FINISHED)
                                      ++*static_cast<int*>(n);
                                  }),
                                  &finished);
  webkit_web_view_reload(view_);
  // loaded() alone could still be true for the old document, as its address is the same. Counting
  // a finished load as well makes sure that the reload has taken place.
  ASSERT_TRUE(pump_until([&] { return finished > 0 && loaded(view_); }));
  // The handler holds the address of a local variable, so it must go before the test returns.
  g_signal_handler_disconnect(view_, watch);

  // The new document has a fresh `window`, so kTap opens a new stream for it. The marker is
  // emitted after the stale reply; once it has arrived, a reply with id 9201 would already be
  // among the texts seen.
  auto stale = run_js(view_, std::string(kTap) + R"(
    const marker = wait((m) => m.event === "marker");
    await post(9202, "plugin:test|answer_held");
    await marker;
    return window.__testTap.seen.filter((t) => JSON.parse(t).id === 9201).length;)");
  ASSERT_TRUE(stale);
  EXPECT_EQ(*stale, "0");
}

TEST_F(WebViewWindowTest, ALineThatClosesTheWindowEndsItsBatch) {
  // Destroys the window from inside a command, while the second line of the same body is still to
  // be taken.
  app_->bridge().add_plugin_command("plugin:test|destroy", [this](fw::Call& call) {
    call.reply->ok(nullptr);
    window_->destroy();
  });
  show_and_load();
  // The script's own result may not come back: the view goes with the window.
  run_js(view_, std::string(kTap) + R"(
    send([JSON.stringify({id: 9301, cmd: "plugin:test|destroy", args: {}}),
          JSON.stringify({id: 9302, cmd: "plugin:test|spy", args: {}})].join("\n"));
    return true;)");
  ASSERT_TRUE(pump_until([&] { return window_->is_destroyed(); }));
  std::lock_guard lk(m_);
  // The spy call stood on the line after the one that destroyed the window, so it must not have
  // been served.
  EXPECT_TRUE(spied_.empty());
}

TEST_F(WebViewWindowTest, CloseGoesThroughTheCloseHandlerAndRepliesStopOnceTheWindowIsGone) {
  int asked = 0;
  // The handler only counts and leaves the window open, which shows that closing is a request the
  // handler decides on.
  window_->set_close_handler([&] { ++asked; });
  show_and_load();
  auto reply = run_js(view_, round_trip_js(9107, "plugin:window|close"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(window_->is_destroyed());

  // The window's own close button takes the same road.
  GdkEvent* del = gdk_event_new(GDK_DELETE);
  // gdk_event_free releases the event's window, so the event needs a reference of its own; without
  // it the widget's reference would be dropped.
  del->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(gtk_))));
  // The event is dispatched within this call, so the count can be checked without pumping the
  // loop.
  gtk_main_do_event(del);
  gdk_event_free(del);
  EXPECT_EQ(asked, 2);

  window_->destroy();
  EXPECT_TRUE(window_->is_destroyed());
  EXPECT_FALSE(window_->is_visible());
  // Events and late replies after that are dropped without harm, from any thread.
  std::thread([this] { app_->emit("late", nullptr); }).join();
  app_->emit("late", nullptr);
  // Gives anything the late events may have queued on the loop a turn to run while the window is
  // gone.
  g_main_context_iteration(nullptr, FALSE);
  // Showing a destroyed window must do nothing, not bring it back.
  window_->show();
  EXPECT_FALSE(window_->is_visible());
}

} // namespace
