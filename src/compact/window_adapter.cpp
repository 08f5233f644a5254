#include "compact/window_adapter.h"

#include <cmath>

namespace zelvik::compact {

namespace {

int to_logical(std::int64_t physical, double scale) {
  return static_cast<int>(std::llround(static_cast<double>(physical) / scale));
}
std::int64_t to_physical(int logical, double scale) {
  return std::llround(static_cast<double>(logical) * scale);
}

class FwWindowOps : public WindowOps {
public:
  explicit FwWindowOps(std::shared_ptr<fw::Window> w) : w_(std::move(w)) {}

  Result<Monitor> current_monitor() override {
    auto m = w_->current_monitor();
    if (!m)
      return fail("the window is on no monitor");
    return physical(*m);
  }
  Result<std::vector<Monitor>> available_monitors() override {
    std::vector<Monitor> out;
    for (const auto& m : w_->monitors())
      out.push_back(physical(m));
    if (out.empty())
      return fail("no monitor is known");
    return out;
  }
  Result<double> scale() override {
    const double s = w_->scale_factor();
    if (!(s > 0))
      return fail("the window has no scale factor");
    return s;
  }
  Result<bool> is_maximized() override { return w_->is_maximized(); }
  Status maximize() override { return set_maximized(true); }
  Status unmaximize() override { return set_maximized(false); }
  Result<Size> inner_size() override {
    ZV_TRY(const auto g, geometry());
    ZV_TRY(const double s, scale());
    return Size{static_cast<std::uint32_t>(to_physical(g.width, s)),
                static_cast<std::uint32_t>(to_physical(g.height, s))};
  }
  Result<Position> outer_position() override {
    ZV_TRY(const auto g, geometry());
    ZV_TRY(const double s, scale());
    return Position{static_cast<std::int32_t>(to_physical(g.x, s)),
                    static_cast<std::int32_t>(to_physical(g.y, s))};
  }
  Status set_min_size(Size size) override {
    ZV_TRY(const double s, scale());
    w_->set_min_size(to_logical(size.width, s), to_logical(size.height, s));
    return {};
  }
  Status set_size(Size size) override {
    ZV_TRY(const double s, scale());
    const int width = to_logical(size.width, s), height = to_logical(size.height, s);
    w_->set_size(width, height);
    asked_size_ = fw::Geometry{0, 0, width, height};
    return {};
  }
  Status set_position(Position p) override {
    ZV_TRY(const double s, scale());
    w_->set_position(to_logical(p.x, s), to_logical(p.y, s));
    return {};
  }
  Status set_maximizable(bool maximizable) override {
    w_->set_maximizable(maximizable);
    return {};
  }
  Status set_resizable(bool resizable) override {
    w_->set_resizable(resizable);
    return {};
  }
  Status center() override {
    auto m = w_->current_monitor();
    if (!m)
      return fail("the window is on no monitor");
    // The size just asked for, when there is one: the window may not report it yet.
    fw::Geometry g;
    if (asked_size_) {
      g = *asked_size_;
    } else {
      ZV_TRY(g, geometry());
    }
    w_->set_position(m->x + (m->width - g.width) / 2, m->y + (m->height - g.height) / 2);
    return {};
  }

private:
  static Monitor physical(const fw::MonitorInfo& m) {
    return {static_cast<std::int32_t>(to_physical(m.x, m.scale)),
            static_cast<std::int32_t>(to_physical(m.y, m.scale)),
            static_cast<std::uint32_t>(to_physical(m.width, m.scale)),
            static_cast<std::uint32_t>(to_physical(m.height, m.scale)), m.scale};
  }
  Result<fw::Geometry> geometry() const {
    auto g = w_->geometry();
    if (!g)
      return fail("the window has no geometry");
    return *g;
  }
  Status set_maximized(bool on) {
    if (w_->is_maximized() != on)
      w_->toggle_maximize();
    return {};
  }

  std::shared_ptr<fw::Window> w_;
  std::optional<fw::Geometry> asked_size_; // the last set_size of this run, in logical pixels
};

} // namespace

std::unique_ptr<WindowOps> window_ops(std::shared_ptr<fw::Window> window) {
  return std::make_unique<FwWindowOps>(std::move(window));
}

} // namespace zelvik::compact
