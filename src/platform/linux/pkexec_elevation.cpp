#include "platform/linux/pkexec_elevation.h"

#include "platform/linux/pidfd.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zelvik::platform::linux_impl {

namespace {

// The name the kernel gives a process that runs `exe`: the base name, cut to 15 bytes.
std::string command_name_of(const std::string& exe) {
  auto slash = exe.rfind('/');
  return exe.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 15);
}

std::optional<std::string> command_name(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (!in || !std::getline(in, name))
    return std::nullopt;
  return name;
}

// Waits for the child to end or to become the program. True when the program started.
bool started(pid_t child, const std::string& expected_name) {
  int pidfd = open_pidfd(child);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(child, &status, WNOHANG);
    if (r == child) {
      if (pidfd >= 0)
        close(pidfd);
      if (!WIFEXITED(status))
        return false;
      int code = WEXITSTATUS(status);
      return code != 126 && code != 127;
    }
    if (r < 0 && errno != EINTR) {
      if (pidfd >= 0)
        close(pidfd);
      return false;
    }
    if (command_name(child) == expected_name) {
      if (pidfd >= 0)
        close(pidfd);
      return true;
    }
    // Wake on the child's end, or look at its name again a little later.
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, 50);
    } else {
      usleep(50'000);
    }
  }
}

} // namespace

PkexecElevation::PkexecElevation(PkexecOptions options) : options_(std::move(options)) {
  if (!options_.getenv)
    options_.getenv = [](const std::string& name) -> std::optional<std::string> {
      const char* v = std::getenv(name.c_str());
      return v ? std::optional<std::string>(v) : std::nullopt;
    };
}

bool PkexecElevation::is_elevated() {
  return geteuid() == 0;
}

Result<std::vector<std::string>>
PkexecElevation::command_line(const std::string& exe, const std::vector<std::string>& args) const {
  // env reads every leading word holding "=" as an assignment, so such a path would never run.
  if (exe.empty() || exe.front() != '/' || exe.find('=') != std::string::npos)
    return fail(kElevationRefused);
  std::vector<std::string> argv{options_.pkexec, options_.env};
  for (const auto& name : options_.forwarded)
    if (auto value = options_.getenv(name))
      argv.push_back(name + "=" + *value);
  argv.push_back(exe);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

Status PkexecElevation::launch_elevated(const std::string& exe,
                                        const std::vector<std::string>& args) {
  ZV_TRY(auto argv, command_line(exe, args));
  std::vector<char*> cargv;
  for (auto& a : argv)
    cargv.push_back(a.data());
  cargv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t child = -1;
  int rc = posix_spawn(&child, options_.pkexec.c_str(), nullptr, &attr, cargv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0)
    return fail(kElevationRefused);
  if (!started(child, command_name_of(exe)))
    return fail(kElevationRefused);
  return {};
}

} // namespace zelvik::platform::linux_impl

namespace zelvik::platform {
std::unique_ptr<Elevation> make_system_elevation() {
  return std::make_unique<linux_impl::PkexecElevation>();
}
} // namespace zelvik::platform
