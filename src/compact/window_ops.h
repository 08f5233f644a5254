#pragma once
// The window operations compact mode needs, in physical pixels. Every operation can fail, so that
// compact mode can stop at the first failure and roll back; the client adapts its fw::Window to
// this (window_adapter.h), the tests use a fake with per-call failure injection.
#include "util/result.h"

#include <cstdint>
#include <vector>

namespace zelvik::compact {

struct Monitor {
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  double scale = 1.0;
};

struct Size {
  std::uint32_t width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct Position {
  std::int32_t x = 0, y = 0;
  bool operator==(const Position&) const = default;
};

class WindowOps {
public:
  virtual ~WindowOps() = default;
  virtual Result<Monitor> current_monitor() = 0;
  virtual Result<std::vector<Monitor>> available_monitors() = 0;
  // The window's own scale factor (logical to physical).
  virtual Result<double> scale() = 0;
  virtual Result<bool> is_maximized() = 0;
  virtual Status maximize() = 0;
  virtual Status unmaximize() = 0;
  virtual Result<Size> inner_size() = 0;
  virtual Result<Position> outer_position() = 0;
  virtual Status set_min_size(Size size) = 0;
  virtual Status set_size(Size size) = 0;
  virtual Status set_position(Position position) = 0;
  virtual Status set_maximizable(bool maximizable) = 0;
  virtual Status set_resizable(bool resizable) = 0;
  virtual Status center() = 0;
};

} // namespace zelvik::compact
