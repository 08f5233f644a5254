#pragma once
// How the reporting task follows the relay's route channel: take the current route (it then
// counts as seen), and wait until it changes after that. Each task follows with a receiver of its
// own.
#include "core/relay_route.h"
#include "framework/runtime.h"
#include "telegram/route_watch.h"

#include <memory>

namespace zelvik::presence {

class RouteSource {
public:
  virtual ~RouteSource() = default;
  // The current route, marked seen.
  virtual fw::Task<core::RelayRoute> take() = 0;
  // Completes once the route moved past the one last taken. Cancellable.
  virtual fw::Task<void> changed() = 0;
};

// A receiver of the relay's route channel; the current version counts as seen from the start.
// It holds the channel through its receiver only, so a waiting task never keeps the watch alive:
// the watch's end wakes it.
class RelayRouteSource final : public RouteSource {
public:
  explicit RelayRouteSource(const std::shared_ptr<telegram::RouteWatch>& watch)
      : receiver_(watch->subscribe()) {}

  fw::Task<core::RelayRoute> take() override { co_return receiver_.take().route; }
  fw::Task<void> changed() override { co_await receiver_.changed(); }

private:
  telegram::RouteReceiver receiver_;
};

} // namespace zelvik::presence
