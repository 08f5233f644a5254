#pragma once
// Compact window mode: the window shrinks to a small fixed panel centred on its monitor, and comes
// back where and as large as it was. The geometry before compact mode is kept in the managed state
// `Compact` for the life of the process (never persisted).
#include "compact/window_ops.h"
#include "util/result.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace zelvik::compact {

inline constexpr double kCompactWidth = 384, kCompactHeight = 566;                   // logical
inline constexpr double kNormalMinWidth = 900, kNormalMinHeight = 600;               // logical
inline constexpr std::int64_t kMarginSide = 48, kMarginTop = 16, kMarginBottom = 32; // physical

struct SavedGeometry {
  std::uint32_t inner_width = 0, inner_height = 0;
  std::int32_t outer_x = 0, outer_y = 0;
  bool was_maximized = false;
  bool operator==(const SavedGeometry&) const = default;
};

// Managed state: the saved geometry while compact, behind its own lock.
struct Compact {
  std::mutex lock;
  std::optional<SavedGeometry> saved;
};

// round-half-away(logical * scale), clamped to u32 and then to the monitor's extent.
Size compact_size(const Monitor& monitor);
// Centred on the monitor; the halving is done on the unsigned difference, which cannot wrap
// because the size was clamped to the monitor first.
Position centred(const Monitor& monitor, Size size);
// Whether a window saved at `saved` still has enough of itself on one of the monitors.
bool on_screen(const SavedGeometry& saved, const std::vector<Monitor>& monitors);

// set_compact under the Compact lock: compact true with a saved geometry, or false without one,
// succeeds without change.
Status set_compact(Compact& state, WindowOps& window, bool compact);

} // namespace zelvik::compact
