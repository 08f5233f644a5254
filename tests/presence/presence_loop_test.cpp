// The reporting task through the Presence record with scripted seams: the delay schedule, a
// route change racing a request or landing in the pause, the session identifier, consent file
// handling, withdrawal stopping the task at once, and a task dropped where it waits at shutdown.
#include "fakes/failing_file_ops.h"
#include "framework/watch_channel.h"
#include "presence/consent.h"
#include "presence/presence.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <condition_variable>
#include <deque>
#include <gtest/gtest.h>

using namespace zelvik;
using namespace zelvik::presence;
using namespace std::chrono_literals;
using core::RelayRoute;
namespace asio = fw::asio;

namespace {

std::string text(RelayRoute r) {
  switch (r.tag) {
  case RelayRoute::Tag::Direct:
    return "direct";
  case RelayRoute::Tag::ViaCore:
    return "via:" + std::to_string(r.port);
  case RelayRoute::Tag::Paused:
    break;
  }
  return "paused";
}

struct Rig {
  fw::Runtime runtime{2, 1};
  test::TempDir data{"zelvik-presence"};
  std::shared_ptr<telegram::RouteWatch> routes = std::make_shared<telegram::RouteWatch>();
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> events; // "report <route>", "sleep <seconds>"
  std::vector<std::string> sessions;
  std::deque<PresenceOutcome> outcomes; // scripted; once empty, a report hangs until dropped
  std::atomic<bool> hold_sleeps{false};
  fw::WatchChannel<int> release{0};
  std::uint8_t next_session = 1;
  std::shared_ptr<Presence> presence;
  std::weak_ptr<const std::atomic<bool>> last_task;

  Rig() {
    presence = std::make_shared<Presence>(
        runtime.executor(), [this](std::shared_ptr<const std::atomic<bool>> stopped) {
          last_task = stopped; // shares the task's lifetime
          PresenceLoopSeams s;
          s.routes = std::make_shared<RelayRouteSource>(routes);
          s.stopped = stopped;
          s.route_first = [flip = std::make_shared<bool>(false)] { return *flip = !*flip; };
          s.session_bytes = [this] {
            std::array<std::uint8_t, 16> b{};
            b[0] = next_session++;
            return b;
          };
          s.report = [this](RelayRoute r, std::string session) { return report(this, r, session); };
          s.sleep = [this](std::chrono::seconds d) { return sleep(this, d); };
          return s;
        });
  }
  ~Rig() {
    if (!runtime_stopped) {
      presence->set(false, data.path());
      // The aborted task ends on the runtime; stopped before that, its frames would stay behind.
      EXPECT_TRUE(test::eventually([&] { return last_task.expired(); }));
    }
    runtime.shutdown();
  }
  // Stops the runtime with the task still running: nothing cancels it, it is dropped where it
  // waits.
  void stop_runtime() {
    runtime_stopped = true;
    runtime.shutdown();
  }
  bool runtime_stopped = false;

  void note(std::string e) {
    std::lock_guard lk(m);
    events.push_back(std::move(e));
    cv.notify_all();
  }
  std::vector<std::string> wait_events(std::size_t n) {
    std::unique_lock lk(m);
    cv.wait_for(lk, 10s, [&] { return events.size() >= n; });
    return events;
  }

  static fw::Task<PresenceOutcome> report(Rig* rig, RelayRoute r, std::string session) {
    std::optional<PresenceOutcome> scripted;
    {
      std::lock_guard lk(rig->m);
      rig->sessions.push_back(session);
      if (!rig->outcomes.empty()) {
        scripted = rig->outcomes.front();
        rig->outcomes.pop_front();
      }
    }
    rig->note("report " + text(r));
    if (scripted)
      co_return *scripted;
    asio::steady_timer forever(co_await asio::this_coro::executor, 1h);
    co_await forever.async_wait(asio::use_awaitable);
    co_return PresenceOutcome::Failed;
  }
  static fw::Task<void> sleep(Rig* rig, std::chrono::seconds d) {
    const auto seen = rig->release.borrow().second;
    rig->note("sleep " + std::to_string(d.count()));
    if (rig->hold_sleeps)
      co_await rig->release.changed(seen);
  }
};

} // namespace

TEST(PresenceLoop, DelayFollowsTheOutcome) {
  Rig rig;
  rig.outcomes = {PresenceOutcome::Ok, PresenceOutcome::Skipped, PresenceOutcome::Failed};
  ASSERT_EQ(rig.presence->set(true, rig.data.path()), true);
  EXPECT_EQ(rig.wait_events(7),
            (std::vector<std::string>{"report direct", "sleep 60", "report direct", "sleep 30",
                                      "report direct", "sleep 300", "report direct"}));
  // One session for the whole task: 16 bytes as 32 lower-case hex digits.
  std::lock_guard lk(rig.m);
  EXPECT_EQ(rig.sessions.front(), "01000000000000000000000000000000");
  for (const auto& s : rig.sessions)
    EXPECT_EQ(s, rig.sessions.front());
}

TEST(PresenceLoop, RouteChangeDuringARequestDropsItAndWaitsFifteenSeconds) {
  Rig rig;
  ASSERT_EQ(rig.presence->set(true, rig.data.path()), true);
  rig.wait_events(1);
  rig.routes->publish(RelayRoute::via_core(10808));
  EXPECT_EQ(rig.wait_events(3),
            (std::vector<std::string>{"report direct", "sleep 15", "report via:10808"}));
}

TEST(PresenceLoop, RouteChangeDuringThePauseIsNoRaceWin) {
  Rig rig;
  rig.outcomes = {PresenceOutcome::Ok, PresenceOutcome::Ok};
  rig.hold_sleeps = true;
  ASSERT_EQ(rig.presence->set(true, rig.data.path()), true);
  rig.wait_events(2);
  rig.routes->publish(RelayRoute::paused());
  rig.hold_sleeps = false;
  rig.release.send(1);
  const auto events = rig.wait_events(4);
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 4),
            (std::vector<std::string>{"report direct", "sleep 60", "report paused", "sleep 60"}));
}

TEST(PresenceLoop, WithdrawalStopsTheTaskAtOnceEvenWhenTheFileStays) {
  Rig rig;
  ASSERT_EQ(rig.presence->set(true, rig.data.path()), true);
  rig.wait_events(1); // a request is under way
  // The consent file cannot be deleted (a folder with content took its place).
  const auto file = consent_path(rig.data.path());
  std::filesystem::remove(file);
  std::filesystem::create_directories(file / "inside");
  EXPECT_EQ(rig.presence->set(false, rig.data.path()), std::nullopt);
  EXPECT_FALSE(rig.presence->task_running());
  rig.routes->publish(RelayRoute::via_core(1)); // would start a new round if the task still ran
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(rig.wait_events(1), std::vector<std::string>{"report direct"});
}

TEST(PresenceLoop, ATaskStillWaitingWhenTheRuntimeStopsLeavesNothingBehind) {
  std::weak_ptr<const std::atomic<bool>> task;
  {
    Rig rig;
    ASSERT_EQ(rig.presence->set(true, rig.data.path()), true);
    rig.wait_events(1); // the request hangs, and the round waits for a route change beside it
    task = rig.last_task;
    rig.stop_runtime();
  }
  // The waits held the task's frames; with the route channel and the runtime gone, nothing does.
  EXPECT_TRUE(task.expired());
}

TEST(PresenceLoop, EachTaskHasItsOwnSession) {
  Rig rig;
  ASSERT_EQ(rig.presence->set(true, rig.data.path()), true);
  rig.wait_events(1);
  ASSERT_EQ(rig.presence->set(false, rig.data.path()), false);
  ASSERT_EQ(rig.presence->set(true, rig.data.path()), true);
  rig.wait_events(2);
  std::lock_guard lk(rig.m);
  ASSERT_EQ(rig.sessions.size(), 2u);
  EXPECT_NE(rig.sessions[0], rig.sessions[1]);
}

TEST(SetPresence, ConsentTable) {
  Rig rig;
  auto& p = *rig.presence;
  const auto dir = rig.data.path() / "app";
  const auto file = consent_path(dir);
  EXPECT_EQ(p.set(false, dir), false); // no file: no failure
  EXPECT_EQ(p.set(std::nullopt, dir), false);
  EXPECT_EQ(p.tasks_started(), 0u);

  EXPECT_EQ(p.set(true, dir), true); // creates the folder
  EXPECT_EQ(test::read_file(file), "online-v1");
  EXPECT_EQ(p.set(true, dir), true);
  EXPECT_EQ(p.set(std::nullopt, dir), true); // a running task is kept
  EXPECT_EQ(p.tasks_started(), 1u);

  EXPECT_EQ(p.set(false, dir), false);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(p.task_running());

  test::write_file(file, "online-v1\n");
  EXPECT_EQ(p.set(std::nullopt, dir), false);
  test::write_file(file, "online-v2");
  EXPECT_EQ(p.set(std::nullopt, dir), false);
  test::write_file(file, "online-v1");
  EXPECT_EQ(p.set(std::nullopt, dir), true); // found at start: a task starts
  EXPECT_EQ(p.tasks_started(), 2u);

  EXPECT_EQ(p.set(true, std::nullopt), std::nullopt);
  EXPECT_EQ(p.set(false, std::nullopt), std::nullopt);
  EXPECT_FALSE(p.task_running()); // false aborts before it looks for the folder
}

TEST(SetPresence, AFailedWriteLeavesNoTemporaryFile) {
  Rig rig;
  for (auto stage : {fakes::FsStage::Write, fakes::FsStage::Flush, fakes::FsStage::Rename}) {
    fakes::FailingFileOps ops(stage);
    EXPECT_EQ(rig.presence->set(true, rig.data.path(), ops), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_empty(rig.data.path()));
  }
  EXPECT_EQ(rig.presence->tasks_started(), 0u);
  test::write_file(rig.data / "file", "");
  EXPECT_EQ(rig.presence->set(true, rig.data / "file" / "app"), std::nullopt); // no folder
}
