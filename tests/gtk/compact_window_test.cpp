// Compact mode on the real GTK window under Xvfb: the page's set_compact makes the window the
// small fixed panel and brings back its earlier geometry; sizes are read back from the X server.
#include "compact/compact_mode.h"
#include "framework/application.h"
#include "framework/generated_context.h"
#include "framework/gtk/web_view_window.h"
#include "framework/runtime.h"
#include "gtk_rig.h"
#include "lib/assembly.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <optional>
#include <webkit2/webkit2.h>

using namespace zelvik;
using test::find_window;
using test::pump_until;

namespace {

// Lets GTK and the X server settle: the loop runs for a moment after the last event.
void settle() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  pump_until([&] { return std::chrono::steady_clock::now() >= until; });
}

struct XGeometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const XGeometry&) const = default;
};
std::ostream& operator<<(std::ostream& os, const XGeometry& g) {
  return os << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

class CompactWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (run under xvfb-run)";
    auto config = fw::parse_app_config(generated::app_config_json());
    ASSERT_TRUE(config) << config.error();
    fw::AppPaths paths;
    paths.data = paths.cache = std::filesystem::temp_directory_path();
    app_.emplace(*config, paths, runtime_);
    lib::assemble(*app_, {.gui = false, .shell = nullptr, .core_executable = std::nullopt});
    auto w = fw::gtk::WebViewWindow::create(*app_, {});
    ASSERT_TRUE(w) << w.error();
    window_ = *w;
    app_->set_window(window_);
    gtk_ = find_window();
    ASSERT_NE(gtk_, nullptr);
    window_->show();
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(gtk_)); }));
    settle();
  }
  void TearDown() override {
    if (window_)
      window_->destroy();
    window_.reset();
    runtime_.shutdown();
  }

  // What the X server holds for the window: its size and its place on the root window.
  XGeometry on_x_server() {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(gtk_));
    XGeometry g;
    gdk_window_get_geometry(gdk, nullptr, nullptr, &g.width, &g.height);
    gdk_window_get_origin(gdk, &g.x, &g.y);
    return g;
  }
  // The size limits the window manager is given (WM_NORMAL_HINTS), as the X server holds them.
  struct SizeHints {
    std::optional<std::pair<long, long>> min, max;
  };
  SizeHints size_hints() {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(gtk_));
    GdkAtom type;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    SizeHints out;
    if (!gdk_property_get(gdk, gdk_atom_intern_static_string("WM_NORMAL_HINTS"), GDK_NONE, 0, 18 * 4,
                          FALSE, &type, &format, &length, &data))
      return out;
    // Format 32 comes as longs: flags, x, y, width, height, min w/h, max w/h, ...
    const long* v = reinterpret_cast<const long*>(data);
    const long n = length / long(sizeof(long));
    constexpr long kMinSize = 1 << 4, kMaxSize = 1 << 5;
    if (n >= 9) {
      if (v[0] & kMinSize)
        out.min = std::pair{v[5], v[6]};
      if (v[0] & kMaxSize)
        out.max = std::pair{v[7], v[8]};
    }
    g_free(data);
    return out;
  }
  XGeometry settled_geometry() {
    settle();
    return on_x_server();
  }

  // set_compact through the page's command road; true when it answered ok.
  bool set_compact(bool compact) {
    auto ok = std::make_shared<std::optional<bool>>();
    fw::Call call;
    call.name = "set_compact";
    call.args = Json{{"compact", compact}};
    call.window = "main";
    call.reply = std::make_shared<fw::ReplyChannel>([ok](bool answered_ok, const OJson&) { *ok = answered_ok; });
    app_->bridge().route(std::move(call));
    pump_until([&] { return ok->has_value(); });
    return ok->value_or(false);
  }

  fw::Runtime runtime_{1, 1};
  std::optional<fw::Application> app_;
  std::shared_ptr<fw::gtk::WebViewWindow> window_;
  GtkWindow* gtk_ = nullptr;
};

TEST_F(CompactWindowTest, BecomesTheFixedPanelAndComesBackToItsGeometry) {
  GdkRectangle screen;
  gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &screen);
  // Somewhere other than the centre, so that coming back is told apart from being centred.
  window_->set_geometry({40, 30, 1000, 650});
  const XGeometry before = settled_geometry();
  ASSERT_EQ(before, (XGeometry{40, 30, 1000, 650}));

  ASSERT_TRUE(set_compact(true));
  const XGeometry compact = settled_geometry();
  EXPECT_EQ(compact, (XGeometry{(screen.width - 384) / 2, (screen.height - 566) / 2, 384, 566}));
  // Fixed: the window manager may neither shrink nor grow it.
  EXPECT_FALSE(gtk_window_get_resizable(gtk_));
  auto hints = size_hints();
  EXPECT_EQ(hints.min, (std::pair<long, long>{384, 566}));
  EXPECT_EQ(hints.max, (std::pair<long, long>{384, 566}));

  ASSERT_TRUE(set_compact(false));
  EXPECT_EQ(settled_geometry(), before);
  EXPECT_TRUE(gtk_window_get_resizable(gtk_));
  hints = size_hints();
  EXPECT_EQ(hints.min, (std::pair<long, long>{900, 600}));
  EXPECT_EQ(hints.max, std::nullopt);
  // The normal minimum holds again.
  window_->set_geometry({before.x, before.y, 300, 200});
  EXPECT_EQ(settled_geometry(), (XGeometry{40, 30, 900, 600}));
}

} // namespace
