#pragma once
// The reporting task: a session identifier for its lifetime, then forever one report (or a route
// change, whichever comes first), and a pause whose length depends on how the round ended. It
// never reads the consent again; it ends only when its task is cancelled.
#include "core/relay_route.h"
#include "framework/runtime.h"
#include "presence/presence_report.h"
#include "presence/route_source.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zelvik::presence {

using namespace std::chrono_literals;

struct PresenceDelays {
  std::chrono::seconds ok = 60s, skipped = 30s, failed = 300s, route_changed = 15s;
};

std::chrono::seconds delay_after(PresenceOutcome outcome, const PresenceDelays& delays = {});

struct PresenceLoopSeams {
  // This task's own follower of the route.
  std::shared_ptr<RouteSource> routes;
  // One report for the route read at the start of the round. Cancellable: when the route changes
  // first, the report is dropped.
  std::function<fw::Task<PresenceOutcome>(core::RelayRoute route, std::string session)> report;
  // Waits for the delay; cancellable. The default is a steady timer.
  std::function<fw::Task<void>(std::chrono::seconds)> sleep;
  // Which branch of the race is looked at first (true: the route watch).
  std::function<bool()> route_first;
  std::function<std::array<std::uint8_t, 16>()> session_bytes;
  // Set once the task is aborted: no round starts after it.
  std::shared_ptr<const std::atomic<bool>> stopped;
  PresenceDelays delays;
};

// 16 bytes from the system's generator.
std::array<std::uint8_t, 16> random_session_bytes();
// A fair coin from the system's generator.
bool random_coin();
// A steady timer on the awaiting task's executor.
fw::Task<void> timer_sleep(std::chrono::seconds d);

fw::Task<void> presence_loop(PresenceLoopSeams seams);

// Runs `job(cancel)` on the blocking pool. Cancelling the awaiting task sets `cancel` and resumes
// the task at once with operation_aborted; the job's late answer is dropped.
template <class R>
fw::Task<R> run_dropping_on_cancel(fw::asio::thread_pool& pool,
                                   std::function<R(const std::atomic<bool>& cancel)> job);

} // namespace zelvik::presence

#include "presence/presence_loop_impl.h"
