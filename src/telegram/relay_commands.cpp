#include "telegram/relay_commands.h"

#include "core/network_transition.h"
#include "telegram/relay.h"

namespace zelvik::telegram {

using fw::Answer;
using fw::Body;
using fw::CommandInput;

namespace {

// Each task owns its inputs through one raw pointer taken over on its first line.
struct Job {
  std::shared_ptr<Relay> relay;
  std::shared_ptr<core::NetworkTransition> transition;
};

fw::Task<Answer> telegram_start(Job* raw) {
  std::unique_ptr<Job> job(raw);
  auto started = co_await job->relay->start(*job->transition);
  if (!started)
    co_return fw::failure(started.error());
  co_return fw::ok(to_json(*started));
}

fw::Task<Answer> telegram_stop(Job* raw) {
  std::unique_ptr<Job> job(raw);
  co_await job->relay->stop();
  co_return fw::ok();
}

fw::Task<Answer> telegram_status(Job* raw) {
  std::unique_ptr<Job> job(raw);
  RelayStatus s = co_await job->relay->status();
  co_return fw::ok(to_json(s));
}

fw::Task<Answer> telegram_open(Job* raw) {
  std::unique_ptr<Job> job(raw);
  const bool opened = co_await job->relay->open_link();
  co_return opened ? fw::ok() : fw::failure();
}

using Runner = fw::Task<Answer> (*)(Job*);

fw::Preparer prepare(Runner runner, bool with_transition) {
  return [runner, with_transition](const CommandInput& in) -> Result<Body> {
    ZV_TRY(auto relay, in.state<Relay>("relay"));
    std::shared_ptr<core::NetworkTransition> nt;
    if (with_transition) {
      ZV_TRY(nt, in.state<core::NetworkTransition>("networkTransition"));
    }
    return fw::async_body([runner, relay, nt] { return runner(new Job{relay, nt}); });
  };
}

} // namespace

void register_telegram_commands(fw::CommandTable& table) {
  table.add({"telegram_start", fw::Mode::Async, fw::failure(kStorage),
             prepare(telegram_start, true)});
  table.add({"telegram_stop", fw::Mode::Async, fw::ok(), prepare(telegram_stop, false)});
  table.add({"telegram_status", fw::Mode::Async, fw::ok(to_json(RelayStatus{})),
             prepare(telegram_status, false)});
  table.add({"telegram_open", fw::Mode::Async, fw::failure(), prepare(telegram_open, false)});
}

} // namespace zelvik::telegram
