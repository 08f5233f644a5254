#pragma once
// A window without a screen for the dev host: it only keeps the state the window operations
// change (visible, minimized, maximized, geometry, limits), so that window commands and compact
// mode answer as they do in the client.
#include "framework/app_config.h"
#include "framework/window.h"

#include <functional>
#include <mutex>

namespace zelvik::devhost {

class HeadlessWindow : public fw::Window {
public:
  // Starts as the configuration describes the main window: its size, hidden or not.
  explicit HeadlessWindow(const fw::WindowConfig& config);

  // What close() does; without a handler close() behaves like destroy().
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
  void start_dragging() override {}
  bool is_visible() const override;
  bool is_minimized() const override;
  bool is_maximized() const override;
  std::optional<fw::Geometry> geometry() const override;
  // The size is held to the minimum size, as a window manager would.
  void set_geometry(const fw::Geometry& g) override;
  void set_min_size(int width, int height) override;
  void set_resizable(bool resizable) override;
  void set_always_on_top(bool on_top) override;
  void set_maximizable(bool maximizable) override;
  // The window is on the first monitor (one 1920 x 1080 monitor at scale 1 unless set).
  std::optional<fw::MonitorInfo> current_monitor() const override;
  std::vector<fw::MonitorInfo> monitors() const override;
  double scale_factor() const override;

  void set_monitors(std::vector<fw::MonitorInfo> monitors);
  bool is_maximizable() const;
  int min_width() const;
  int min_height() const;
  bool is_resizable() const;
  bool is_always_on_top() const;
  bool is_focused() const;
  bool is_destroyed() const;

private:
  mutable std::mutex m_;
  std::string label_;
  fw::Geometry geometry_;
  int min_width_ = 0, min_height_ = 0;
  bool visible_ = false, minimized_ = false, maximized_ = false, focused_ = false;
  bool resizable_ = true, on_top_ = false, destroyed_ = false, maximizable_ = true;
  std::vector<fw::MonitorInfo> monitors_{fw::MonitorInfo{0, 0, 1920, 1080, 1.0}};
  std::function<void()> close_handler_;
};

} // namespace zelvik::devhost
