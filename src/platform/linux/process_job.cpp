// Linux kill-on-close job: every child is forked by one long-lived spawner thread, joins its own
// process group and arms PR_SET_PDEATHSIG (SIGKILL) before exec. The parent-death signal fires when
// the forking thread ends, so forking from pool threads that may be retired would kill children
// early; the spawner thread lives as long as the launcher.
#include "platform/process_job.h"

#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <future>
#include <mutex>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zelvik::platform {
namespace {

std::string errno_text(const char* what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

class LinuxChild final : public ChildProcess {
public:
  LinuxChild(pid_t pid, int stdin_fd, int pidfd) : pid_(pid), stdin_fd_(stdin_fd), pidfd_(pidfd) {}
  ~LinuxChild() override {
    close_stdin();
    kill_and_wait();
  }

  std::uint32_t pid() const override { return std::uint32_t(pid_); }

  Status write_stdin(std::string_view bytes) override {
    if (stdin_fd_ < 0)
      return fail("standard input is closed");
    // SIGPIPE is blocked on this thread while writing, and a pending one is taken back, so that a
    // child that dies early makes the write fail instead of ending the client.
    sigset_t pipe_set, old;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
    Status result;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      ssize_t n = ::write(stdin_fd_, p, left);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0) {
        int err = errno;
        if (err == EPIPE) {
          timespec zero{0, 0};
          sigtimedwait(&pipe_set, nullptr, &zero);
        }
        result = fail(errno_text("write", err));
        break;
      }
      if (n == 0) {
        result = fail("write accepted no bytes");
        break;
      }
      p += n;
      left -= std::size_t(n);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return result;
  }

  void close_stdin() override {
    if (stdin_fd_ >= 0) {
      ::close(stdin_fd_);
      stdin_fd_ = -1;
    }
  }

  ChildState state() override {
    std::lock_guard lk(m_);
    if (reaped_)
      return ChildState::Exited;
    siginfo_t info{};
    info.si_pid = 0;
    if (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
      return ChildState::Unknown;
    return info.si_pid == 0 ? ChildState::Running : ChildState::Exited;
  }

  void kill_and_wait() override {
    std::lock_guard lk(m_);
    if (reaped_)
      return;
    // The group first (helpers the child started), then the child itself through its pidfd.
    ::kill(-pid_, SIGKILL);
    if (pidfd_ >= 0)
      ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
    else
      ::kill(pid_, SIGKILL);
    int st = 0;
    while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    if (pidfd_ >= 0) {
      ::close(pidfd_);
      pidfd_ = -1;
    }
  }

private:
  pid_t pid_;
  int stdin_fd_;
  int pidfd_;
  std::mutex m_;
  bool reaped_ = false;
};

// Everything the forked child needs, prepared before the fork (no allocation after it).
struct ExecPlan {
  std::string exe;
  std::string cwd;
  std::vector<std::string> arg_store, env_store;
  std::vector<char*> argv, envp;
};

ExecPlan plan_for(const ProcessSpec& spec) {
  ExecPlan p;
  p.exe = spec.executable.string();
  p.cwd = spec.working_dir.string();
  p.arg_store.push_back(p.exe);
  for (auto& a : spec.args)
    p.arg_store.push_back(a);
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    auto eq = kv.find('=');
    std::string_view key = kv.substr(0, eq);
    bool replaced = false;
    for (auto& [k, v] : spec.env)
      replaced = replaced || k == key;
    if (!replaced)
      p.env_store.emplace_back(kv);
  }
  for (auto& [k, v] : spec.env)
    p.env_store.push_back(k + "=" + v);
  for (auto& a : p.arg_store)
    p.argv.push_back(a.data());
  p.argv.push_back(nullptr);
  for (auto& e : p.env_store)
    p.envp.push_back(e.data());
  p.envp.push_back(nullptr);
  return p;
}

Result<std::unique_ptr<ChildProcess>, SpawnError> fork_exec(const ProcessSpec& spec) {
  if (!spec.executable.is_absolute())
    return std::unexpected(SpawnError{SpawnErrorKind::Spawn, "executable path is not absolute"});
  ExecPlan plan = plan_for(spec);
  int in[2], report[2];
  if (::pipe2(in, O_CLOEXEC) != 0)
    return std::unexpected(SpawnError{SpawnErrorKind::Io, errno_text("pipe", errno)});
  if (::pipe2(report, O_CLOEXEC) != 0) {
    int err = errno;
    ::close(in[0]);
    ::close(in[1]);
    return std::unexpected(SpawnError{SpawnErrorKind::Io, errno_text("pipe", err)});
  }
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) {
    int err = errno;
    for (int fd : {in[0], in[1], report[0], report[1]})
      ::close(fd);
    return std::unexpected(SpawnError{SpawnErrorKind::Spawn, errno_text("fork", err)});
  }
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
      ::_exit(127); // the client died before the signal was armed
    int err = 0;
    // Close-on-exec, so that only its copies on 1 and 2 reach the program. dup2 onto the same
    // number keeps the flag, hence the explicit clear on 0..2.
    int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (::dup2(in[0], 0) < 0 || null_fd < 0 || ::dup2(null_fd, 1) < 0 || ::dup2(null_fd, 2) < 0)
      err = errno ? errno : EIO;
    for (int fd = 0; !err && fd <= 2; ++fd)
      if (::fcntl(fd, F_SETFD, 0) != 0)
        err = errno;
    if (!err && !plan.cwd.empty() && ::chdir(plan.cwd.c_str()) != 0)
      err = errno;
    if (!err) {
      ::execve(plan.exe.c_str(), plan.argv.data(), plan.envp.data());
      err = errno;
    }
    [[maybe_unused]] auto w = ::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(report[1]);
  int child_err = 0;
  ssize_t got;
  while ((got = ::read(report[0], &child_err, sizeof child_err)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got > 0) {
    ::close(in[1]);
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(SpawnError{SpawnErrorKind::Spawn, errno_text("exec", child_err)});
  }
  int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
  return std::unique_ptr<ChildProcess>(std::make_unique<LinuxChild>(pid, in[1], pidfd));
}

class SpawnerLauncher final : public ProcessLauncher {
public:
  SpawnerLauncher() : thread_([this] { run(); }) {}
  ~SpawnerLauncher() override {
    {
      std::lock_guard lk(m_);
      closing_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  Result<std::unique_ptr<ChildProcess>, SpawnError> spawn(const ProcessSpec& spec) override {
    std::packaged_task<Result<std::unique_ptr<ChildProcess>, SpawnError>()> job(
        [&spec] { return fork_exec(spec); });
    auto answer = job.get_future();
    {
      std::lock_guard lk(m_);
      if (closing_)
        return std::unexpected(SpawnError{SpawnErrorKind::Spawn, "launcher is closing"});
      jobs_.emplace_back([&job] { job(); });
    }
    cv_.notify_all();
    return answer.get();
  }

private:
  void run() {
    std::unique_lock lk(m_);
    for (;;) {
      cv_.wait(lk, [this] { return closing_ || !jobs_.empty(); });
      if (jobs_.empty() && closing_)
        return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lk.unlock();
      job();
      lk.lock();
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool closing_ = false;
  std::thread thread_;
};

} // namespace

std::shared_ptr<ProcessLauncher> make_system_launcher() {
  return std::make_shared<SpawnerLauncher>();
}

} // namespace zelvik::platform
