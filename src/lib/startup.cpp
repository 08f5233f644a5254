#include "lib/startup.h"

#include "import_windows/handoff.h"
#include "platform/elevation_args.h"

#include <cstdlib>
#include <exception>
#include <pthread.h>

namespace zelvik::lib {

void wait_for_elevation_parent(std::span<const std::string> args, platform::StartupPlatform& platform,
                               std::chrono::milliseconds bound) {
  if (!platform.elevation.is_elevated())
    return;
  auto parent = platform::parse_elevation_parent(args, platform.processes.current_pid());
  if (!parent)
    return;
  // Whether the parent ended, timed out or could not be watched, start-up goes on.
  (void)platform.processes.wait_for_exit(*parent, bound);
}

StartupDecision decide_startup(std::span<const std::string> args, const fw::AppConfig& config,
                               platform::StartupPlatform& platform, std::chrono::milliseconds parent_wait) {
  wait_for_elevation_parent(args, platform, parent_wait);
  if (import_windows::hand_off_import(args, config, platform) ==
      import_windows::HandOff::NotAttempted)
    return StartupDecision::Continue;
  return StartupDecision::Exit;
}

namespace {

struct ContextJob {
  const std::function<Status()>* build;
  std::string error; // empty when the build succeeded
};

void* run_context_job(void* p) {
  auto* job = static_cast<ContextJob*>(p);
  pthread_setname_np(pthread_self(), "zelvik-context");
  try {
    if (auto r = (*job->build)(); !r)
      job->error = r.error().empty() ? "unknown error" : r.error();
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown exception";
  }
  return nullptr;
}

[[noreturn]] void abort_no_thread() {
  std::fputs("unable to create thread with 8MiB stack\n", stderr);
  std::abort();
}

} // namespace

int build_context_on_large_stack(const std::function<Status()>& build, std::FILE* err,
                                 std::size_t stack_bytes) {
  ContextJob job{&build, {}};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0)
    abort_no_thread();
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                 pthread_create(&thread, &attr, run_context_job, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started)
    abort_no_thread();
  pthread_join(thread, nullptr);
  if (job.error.empty())
    return 0;
  // One line: the cause's own line breaks are flattened.
  for (char& c : job.error)
    if (c == '\n' || c == '\r')
      c = ' ';
  std::fprintf(err, "the generated application context failed during creation: %s\n",
               job.error.c_str());
  std::fflush(err);
  return kContextFailureExitCode;
}

void build_context_or_exit(const std::function<Status()>& build) {
  if (int code = build_context_on_large_stack(build); code != 0)
    std::exit(code);
}

} // namespace zelvik::lib
