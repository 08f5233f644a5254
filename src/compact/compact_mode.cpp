#include "compact/compact_mode.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvik::compact {

namespace {

std::uint32_t scaled(double logical, double scale) {
  const double v = std::round(logical * scale); // std::round rounds halves away from zero
  if (!(v > 0))
    return 0;
  if (v >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

std::int32_t narrow(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Puts the window back: limits first (so the size may grow again), then place and size, then the
// on-screen test, then the maximised state.
Status restore(WindowOps& window, const SavedGeometry& saved) {
  ZV_TRY_VOID(window.set_resizable(true));
  ZV_TRY_VOID(window.set_maximizable(true));
  ZV_TRY(const double scale, window.scale());
  ZV_TRY_VOID(
      window.set_min_size({scaled(kNormalMinWidth, scale), scaled(kNormalMinHeight, scale)}));
  ZV_TRY_VOID(window.set_position({saved.outer_x, saved.outer_y}));
  ZV_TRY_VOID(window.set_size({saved.inner_width, saved.inner_height}));
  ZV_TRY(const auto monitors, window.available_monitors());
  if (!on_screen(saved, monitors))
    ZV_TRY_VOID(window.center());
  if (saved.was_maximized)
    ZV_TRY_VOID(window.maximize());
  return {};
}

Status enter(Compact& state, WindowOps& window) {
  ZV_TRY(const Monitor monitor, window.current_monitor());
  const Size size = compact_size(monitor);
  const Position position = centred(monitor, size);
  ZV_TRY(const bool was_maximized, window.is_maximized());
  if (was_maximized)
    ZV_TRY_VOID(window.unmaximize());
  auto inner = window.inner_size();
  auto outer = inner ? window.outer_position() : Result<Position>(fail(inner.error()));
  if (!inner || !outer) {
    if (was_maximized)
      (void)window.maximize(); // best effort: the read failure is the answer
    return fail(inner ? outer.error() : inner.error());
  }
  const SavedGeometry saved{inner->width, inner->height, outer->x, outer->y, was_maximized};
  auto applied = [&]() -> Status {
    ZV_TRY_VOID(window.set_min_size(size));
    ZV_TRY_VOID(window.set_size(size));
    ZV_TRY_VOID(window.set_position(position));
    ZV_TRY_VOID(window.set_maximizable(false));
    ZV_TRY_VOID(window.set_resizable(false));
    return {};
  }();
  if (!applied) {
    (void)restore(window, saved); // best effort: the apply failure is the answer
    return applied;
  }
  state.saved = saved;
  return {};
}

} // namespace

Size compact_size(const Monitor& monitor) {
  return {std::min(scaled(kCompactWidth, monitor.scale), monitor.width),
          std::min(scaled(kCompactHeight, monitor.scale), monitor.height)};
}

Position centred(const Monitor& monitor, Size size) {
  const std::int64_t x = std::int64_t{monitor.x} + (monitor.width - size.width) / 2;
  const std::int64_t y = std::int64_t{monitor.y} + (monitor.height - size.height) / 2;
  return {narrow(x), narrow(y)};
}

bool on_screen(const SavedGeometry& saved, const std::vector<Monitor>& monitors) {
  const std::int64_t w = saved.inner_width;
  return std::ranges::any_of(monitors, [&](const Monitor& m) {
    const std::int64_t dx = std::int64_t{saved.outer_x} - m.x;
    const std::int64_t dy = std::int64_t{saved.outer_y} - m.y;
    return dx > kMarginSide - w && dy >= -kMarginTop && dx < std::int64_t{m.width} - kMarginSide &&
           dy < std::int64_t{m.height} - kMarginBottom;
  });
}

Status set_compact(Compact& state, WindowOps& window, bool compact) {
  std::lock_guard lk(state.lock);
  if (compact == state.saved.has_value())
    return {};
  if (compact)
    return enter(state, window);
  ZV_TRY_VOID(restore(window, *state.saved));
  state.saved.reset();
  return {};
}

} // namespace zelvik::compact
