#pragma once
// The Presence record (the running reporting task, if any) and set_presence, which reads, grants
// or withdraws the consent and starts or stops the task. Withdrawal stops the task before it
// touches the file, so reporting ends at once even when the file cannot be deleted.
#include "framework/application.h"
#include "framework/commands.h"
#include "presence/presence_loop.h"
#include "util/atomic_file.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zelvik::presence {

namespace fs = std::filesystem;

// What the task needs from outside this area: a follower of the route the connection takes (one
// per task), and whether the Telegram relay is in use (it listens and its route is not paused).
struct PresenceLinks {
  std::function<std::shared_ptr<RouteSource>()> subscribe;
  std::function<fw::Task<bool>()> relay_in_use;
};

class Presence {
public:
  // Makes the seams of one new task; `stopped` is set when that task is aborted.
  using MakeSeams = std::function<PresenceLoopSeams(std::shared_ptr<const std::atomic<bool>>)>;

  Presence(fw::asio::any_io_executor executor, MakeSeams make_seams);
  ~Presence();
  Presence(const Presence&) = delete;
  Presence& operator=(const Presence&) = delete;

  // set_presence: true grants (and starts a task if none runs), false withdraws (the task is
  // aborted first), nothing only reads (and starts a task when consent is found). Answers the
  // consent after the call, or nothing when there is no data folder or the file could not be
  // written or deleted.
  std::optional<bool> set(std::optional<bool> enabled, const std::optional<fs::path>& data_dir,
                          const util::FileOps& ops = util::system_file_ops());

  bool task_running() const;
  std::uint64_t tasks_started() const;

  struct Task;

private:
  void start_locked();
  void abort_locked();

  fw::asio::any_io_executor executor_;
  MakeSeams make_seams_;
  mutable std::mutex m_;
  std::shared_ptr<Task> task_;
  std::uint64_t started_ = 0;
};

// The links of this application: the registered Relay's route channel and status, looked up when
// a task starts (a missing Relay is a programming error and stops the program).
PresenceLinks relay_links(fw::Application& app);

// The Presence record of this application: reports go to the build's presence host, through
// the core manager's current run or directly, with this application's CA and test settings.
std::shared_ptr<Presence> make_presence(fw::Application& app,
                                        std::optional<PresenceLinks> links = std::nullopt);

// set_presence {enabled: optional boolean} -> boolean, or a null failure.
void register_presence_commands(fw::CommandTable& table);

} // namespace zelvik::presence
