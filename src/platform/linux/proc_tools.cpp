// Process names from /proc and the removal of a left-over core with kill(2); no tool is run.
#include "platform/linux/pidfd.h"
#include "platform/process_tools.h"
#include "util/utf8.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace zelvik::platform {

namespace {

// At 11 bytes the name fits whole in the 15 that the kernel keeps for a command name, so comparing
// it with comm is exact.
constexpr std::string_view kCoreName = "zelvik-core";

// Empty when the file cannot be opened, as for a process that has already ended; snapshot() relies
// on that to skip it.
std::string read_comm(const std::string& dir) {
  std::ifstream in(dir + "/comm", std::ios::binary);
  std::string name;
  std::getline(in, name);
  return name;
}

std::string exe_basename(const std::string& dir) {
  char buf[4096];
  // readlink writes no terminating zero, so the string below is built from the returned length.
  ssize_t n = ::readlink((dir + "/exe").c_str(), buf, sizeof buf - 1);
  if (n <= 0)
    return {};
  std::string target(buf, static_cast<std::size_t>(n));
  // The kernel adds this 10-character suffix once the program's file has been removed or replaced.
  // "/opt/zelvik-core (deleted)" is cut from 26 characters to 16 and still yields "zelvik-core".
  if (target.ends_with(" (deleted)"))
    target.resize(target.size() - 10);
  auto slash = target.rfind('/');
  return slash == std::string::npos ? target : target.substr(slash + 1);
}

bool is_core(const std::string& dir) {
  // Either match is enough: the exe link of another user's process is often unreadable and gives
  // an empty name, while comm can still be read.
  return exe_basename(dir) == kCoreName || read_comm(dir) == kCoreName;
}

// The real user id from /proc/<pid>/status.
std::optional<unsigned> real_uid(const std::string& dir) {
  std::ifstream in(dir + "/status", std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("Uid:"))
      continue;
    std::string_view rest(line);
    rest.remove_prefix(4);
    // from_chars does not skip blanks, so they are removed first. "Uid:\t1000\t0\t0\t0" gives
    // 1000, the first of the four ids.
    while (!rest.empty() && (rest.front() == '\t' || rest.front() == ' '))
      rest.remove_prefix(1);
    unsigned uid = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), uid);
    if (ec != std::errc() || end == rest.data())
      return std::nullopt;
    return uid;
  }
  return std::nullopt;
}

// The own real user and, for a copy started through pkexec, the invoking user (whose data folder
// this copy uses, see app_paths).
std::vector<unsigned> own_core_owners() {
  std::vector<unsigned> out{static_cast<unsigned>(::getuid())};
  if (const char* pk = std::getenv("PKEXEC_UID")) {
    std::string_view v(pk);
    unsigned uid = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), uid);
    // The whole value has to be a number: "1000" adds user 1000, while "1000x" or an empty value
    // adds no one.
    if (!v.empty() && ec == std::errc() && end == v.data() + v.size())
      out.push_back(uid);
  }
  return out;
}

class ProcTools final : public ProcessTools {
public:
  explicit ProcTools(std::vector<unsigned> owners) : owners_(std::move(owners)) {}

  Result<ProcessSnapshot> snapshot() override {
    DIR* d = ::opendir("/proc");
    if (!d)
      return fail("cannot list /proc");
    ProcessSnapshot out;
    while (dirent* e = ::readdir(d)) {
      std::string_view n = e->d_name;
      // Process folders have names made of digits alone; entries such as "self" or "meminfo" are
      // passed over.
      if (n.empty() || n.find_first_not_of("0123456789") != std::string_view::npos)
        continue;
      std::uint32_t pid = static_cast<std::uint32_t>(std::stoul(std::string(n)));
      std::string name = read_comm("/proc/" + std::string(n));
      if (name.empty())
        continue; // gone meanwhile
      // Checked before the name is moved into the entry. A command name may hold arbitrary bytes,
      // and the 15-byte cut can split a character.
      bool valid = util::is_valid_utf8(name);
      out.entries.push_back({pid, std::move(name), valid});
    }
    ::closedir(d);
    return out;
  }

  // True means that the signal was sent, not that the process is already gone.
  bool kill_if_core(std::uint32_t pid) override {
    // A larger number would turn negative as a pid_t.
    if (pid == 0 || pid > 0x7fffffffu)
      return false;
    // The pidfd pins the process: the check and the signal reach the same one even when the
    // number is reused in between.
    int fd = linux_impl::open_pidfd(static_cast<pid_t>(pid));
    if (fd < 0)
      return false;
    bool killed = false;
    const std::string dir = "/proc/" + std::to_string(pid);
    if (is_core(dir) && owned(dir))
      killed = ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0u) == 0;
    ::close(fd);
    return killed;
  }

private:
  bool owned(const std::string& dir) const {
    // A process whose user id cannot be read counts as not owned and is left alone.
    auto uid = real_uid(dir);
    return uid && std::find(owners_.begin(), owners_.end(), *uid) != owners_.end();
  }

  std::vector<unsigned> owners_;
};

} // namespace

std::shared_ptr<ProcessTools> make_system_process_tools() {
  return make_process_tools_for(own_core_owners());
}

std::shared_ptr<ProcessTools> make_process_tools_for(std::vector<unsigned> owner_uids) {
  return std::make_shared<ProcTools>(std::move(owner_uids));
}

} // namespace zelvik::platform
