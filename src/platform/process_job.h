#pragma once
// Child processes that die with the client: the kill-on-close job. A launched child gets its
// standard input as a pipe and its output and error on the null device; it is ended when the
// client process ends for any reason (a job object on Windows; on Linux its own process group and
// a parent-death signal, armed from one long-lived spawner thread).
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvik::platform {

struct ProcessSpec {
  std::filesystem::path executable; // absolute; never searched on PATH
  std::vector<std::string> args;    // without argv[0]
  // Added to (or replacing in) the inherited environment.
  std::vector<std::pair<std::string, std::string>> env;
  std::filesystem::path working_dir; // empty: inherited
};

enum class ChildState { Running, Exited, Unknown };

enum class SpawnErrorKind { Spawn, Io };

struct SpawnError {
  SpawnErrorKind kind = SpawnErrorKind::Spawn;
  std::string detail;
};

// One launched child. Queries never reap it, so its identifier cannot be reused while this object
// holds it; kill_and_wait ends and reaps it. Destroying a child that was not ended ends it.
class ChildProcess {
public:
  virtual ~ChildProcess() = default;
  virtual std::uint32_t pid() const = 0;
  // Writes all bytes to the child's standard input (interrupted writes are retried; a write that
  // accepts nothing, or a child that closed its end, is a failure and never a signal).
  virtual Status write_stdin(std::string_view bytes) = 0;
  virtual void close_stdin() = 0;
  // A non-blocking, non-reaping look: still running, exited, or the query failed.
  virtual ChildState state() = 0;
  // Ends the child (and its process group) and waits for it without a limit; errors are dropped.
  virtual void kill_and_wait() = 0;
};

class ProcessLauncher {
public:
  virtual ~ProcessLauncher() = default;
  // Starts the child inside the kill-on-close job.
  virtual Result<std::unique_ptr<ChildProcess>, SpawnError> spawn(const ProcessSpec& spec) = 0;
};

// The launcher of this system. On Linux every child is forked by one spawner thread that lives as
// long as the launcher, because the parent-death signal follows the forking thread.
std::shared_ptr<ProcessLauncher> make_system_launcher();

} // namespace zelvik::platform
