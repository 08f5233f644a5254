/*
 * Merges the test's environment with the caller's entries, spawns the program with its standard
 * output on a pipe, and hands that output back by count, by line or whole. The line readers are
 * built on read(), which blocks until it has its bytes or the pipe ends. wait() reaps the child
 * once and keeps the status; the destructor kills and reaps a child nobody waited for.
 */
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zelvik::test {

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos)
      vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  // Applied after the inherited variables, so an entry here wins; later entries overwrite earlier
  // ones of the same name.
  for (const auto& kv : env) {
    auto eq = kv.find('=');
    if (eq == std::string::npos)
      vars.erase(kv);
    else
      vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  std::vector<std::string> env_text;
  for (const auto& [k, v] : vars)
    env_text.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& s : env_text)
    envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& s : argv_copy)
    args.push_back(s.data());
  args.push_back(nullptr);

  int fds[2];
  // Close-on-exec keeps both pipe ends out of the child; the dup2 copy on descriptor 1 does not
  // inherit the flag and survives the exec.
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  // After a failed spawn the parent still closes the write end, so reads see the end of output at
  // once.
  if (::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
    pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  out_ = fds[0];
}

Child::~Child() {
  if (pid_ > 0 && !waited_) {
    ::kill(pid_, SIGKILL);
    wait();
  }
  if (out_ >= 0)
    ::close(out_);
}

std::string Child::read(std::size_t n) {
  std::string out;
  char buf[4096];
  while (out.size() < n) {
    ssize_t got = ::read(out_, buf, std::min(sizeof buf, n - out.size()));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    out.append(buf, static_cast<std::size_t>(got));
  }
  return out;
}

std::string Child::read_line() {
  std::string line;
  for (;;) {
    std::string ch = read(1);
    if (ch.empty() || ch == "\n")
      return line;
    line += ch;
  }
}

std::string Child::read_line_until(const std::function<bool(const std::string&)>& wanted) {
  for (;;) {
    std::string line = read_line();
    if (line.empty() || wanted(line))
      return line;
  }
}

std::string Child::read_all() {
  // The largest size_t is never reached, so read() stops only at the end of the output or an
  // error.
  return read(static_cast<std::size_t>(-1));
}

void Child::kill(int sig) {
  if (pid_ > 0 && !waited_)
    ::kill(pid_, sig);
}

int Child::wait() {
  if (pid_ <= 0)
    return -1;
  if (!waited_) {
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    // From here kill() does nothing: the reaped id may already belong to another process.
    waited_ = true;
  }
  return status_;
}

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string d; std::getline(dirs, d, ':');)
    if (!d.empty() && ::access((std::filesystem::path(d) / program).c_str(), X_OK) == 0)
      return true;
  return false;
}

std::filesystem::path support_program(const std::string& folder, const std::string& name) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "support" / folder / name;
}

} // namespace zelvik::test
