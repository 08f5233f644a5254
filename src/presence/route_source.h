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
class RelayRouteSource final : public RouteSource {
public:
  explicit RelayRouteSource(std::shared_ptr<telegram::RouteWatch> watch)
      : watch_(std::move(watch)), receiver_(watch_->subscribe()) {}

  fw::Task<core::RelayRoute> take() override {
    // A change since the last wait (during the pause) is taken as seen without a wait.
    if (watch_->version() != receiver_.seen())
      co_await receiver_.changed();
    co_return receiver_.peek();
  }
  fw::Task<void> changed() override { co_await receiver_.changed(); }

private:
  std::shared_ptr<telegram::RouteWatch> watch_;
  telegram::RouteReceiver receiver_;
};

} // namespace zelvik::presence
