#pragma once
// What the logic may do with a window. The GTK web view implements it for the real client; the dev
// host and the tests use a headless one that only keeps the state.
#include <optional>
#include <string>
#include <vector>

namespace zelvik::fw {

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// A monitor's area in logical pixels and its scale factor (logical to physical).
struct MonitorInfo {
  int x = 0, y = 0, width = 0, height = 0;
  double scale = 1.0;
};

class Window {
public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void minimize() = 0;
  virtual void unminimize() = 0;
  virtual void toggle_maximize() = 0;
  virtual void set_focus() = 0;
  virtual void close() = 0;   // asks to close: the close-request handler decides
  virtual void destroy() = 0; // closes without asking
  virtual void start_dragging() = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_maximized() const = 0;
  // Geometry in logical pixels; compact mode saves and restores it.
  virtual std::optional<Geometry> geometry() const = 0;
  virtual void set_geometry(const Geometry& g) = 0;
  // Moves or resizes only. A window system that answers its geometry late (the GTK window reports
  // a new size once the X server has configured it) must not have a stale size or place sent
  // back with the other half; these default to set_geometry with the rest as last seen.
  virtual void set_position(int x, int y) {
    Geometry g = geometry().value_or(Geometry{});
    g.x = x;
    g.y = y;
    set_geometry(g);
  }
  virtual void set_size(int width, int height) {
    Geometry g = geometry().value_or(Geometry{});
    g.width = width;
    g.height = height;
    set_geometry(g);
  }
  virtual void set_min_size(int width, int height) = 0;
  virtual void set_resizable(bool resizable) = 0;
  virtual void set_always_on_top(bool on_top) = 0;
  // Whether the window manager offers to maximise the window.
  virtual void set_maximizable(bool maximizable) = 0;
  // The monitor the window is on; none when the window is gone or no monitor is known.
  virtual std::optional<MonitorInfo> current_monitor() const = 0;
  virtual std::vector<MonitorInfo> monitors() const = 0;
  virtual double scale_factor() const = 0;
};

} // namespace zelvik::fw
