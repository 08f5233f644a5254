#pragma once
// The start of the process before the application is assembled:
//   1. an elevated relaunch waits (bounded) for the process that launched it to end;
//   2. a non-elevated start carrying only an import link hands it to a running elevated instance
//      and ends;
// and, after assembly, the generated context is built on a thread with a large stack.
//
// The host's main:
//   auto decision = decide_startup(args, config, platform);
//   if (decision == StartupDecision::Exit) return 0;
//   ... assemble ...
//   build_context_or_exit([&]() -> Status { /* build the context */ });
#include "framework/app_config.h"
#include "platform/startup_platform.h"
#include "util/result.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

namespace zelvik::lib {

inline constexpr std::chrono::milliseconds kElevationParentWait{10'000};

enum class StartupDecision {
  Continue, // assemble and run the application
  Exit,     // the import was handed off (or refused with a message): end the process with 0
};

// Step 1: when this process is elevated and its last argument names a parent, wait up to `bound`
// for that parent to end. Every failure is silent.
void wait_for_elevation_parent(std::span<const std::string> args, platform::StartupPlatform& platform,
                               std::chrono::milliseconds bound = kElevationParentWait);

// Steps 1 and 2. `args` as the process received them, program path first.
StartupDecision decide_startup(std::span<const std::string> args, const fw::AppConfig& config,
                               platform::StartupPlatform& platform,
                               std::chrono::milliseconds parent_wait = kElevationParentWait);

inline constexpr std::size_t kContextStackBytes = 8'388'608;
inline constexpr int kContextFailureExitCode = 101;

// Runs `build` on a thread named "zelvik-context" with a stack of `stack_bytes` and joins it.
// Answers 0 when it succeeded, or 101 after one line on `err` when it failed (a throw counts as a
// failure). A thread that cannot be started aborts the program with
// "unable to create thread with 8MiB stack".
int build_context_on_large_stack(const std::function<Status()>& build, std::FILE* err = stderr,
                                 std::size_t stack_bytes = kContextStackBytes);

// The same for main: a failed build ends the process with 101.
void build_context_or_exit(const std::function<Status()>& build);

} // namespace zelvik::lib
