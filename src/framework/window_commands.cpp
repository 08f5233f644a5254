#include "framework/window_commands.h"

#include <utility>

namespace zelvik::fw {

namespace {

using WindowOp = void (*)(Window&);

void add_window_op(Application& app, std::string name, WindowOp op) {
  app.bridge().add_plugin_command(std::move(name), [&app, op](Call& call) {
    auto w = app.window(call.window);
    if (!w) {
      call.reply->err(OJson("no window " + call.window));
      return;
    }
    op(*w);
    call.reply->ok(nullptr);
  });
}

} // namespace

void register_window_commands(Application& app) {
  add_window_op(app, "plugin:window|minimize", [](Window& w) { w.minimize(); });
  add_window_op(app, "plugin:window|toggle_maximize", [](Window& w) { w.toggle_maximize(); });
  add_window_op(app, "plugin:window|close", [](Window& w) { w.close(); });
  add_window_op(app, "plugin:window|hide", [](Window& w) { w.hide(); });
  add_window_op(app, "plugin:window|show", [](Window& w) { w.show(); });
  add_window_op(app, "plugin:window|start_dragging", [](Window& w) { w.start_dragging(); });
  add_window_op(app, "plugin:window|set_focus", [](Window& w) { w.set_focus(); });

  app.bridge().add_plugin_command("plugin:window|is_visible", [&app](Call& call) {
    auto w = app.window(call.window);
    if (!w) {
      call.reply->err(OJson("no window " + call.window));
      return;
    }
    // Shown on screen: mapped and not minimised.
    call.reply->ok(w->is_visible() && !w->is_minimized());
  });
  app.bridge().add_plugin_command("plugin:app|version",
                                  [&app](Call& call) { call.reply->ok(app.config().version); });
}

} // namespace zelvik::fw
