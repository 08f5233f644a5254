/*
 * Answers questions about processes from a proc folder and waits for their end on a pidfd. The
 * folder is a constructor argument, so the lookups of paths and user ids can run on a prepared
 * tree, whereas current_pid() and wait_for_exit() ask the kernel directly. The two file helpers
 * turn read errors into failures, which the methods pass on, except that image_path() first tries
 * a second source.
 */
#include "platform/linux/processes.h"

#include "platform/linux/pidfd.h"
#include "util/text.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <unistd.h>

namespace zelvik::platform::linux_impl {

namespace {

Result<std::string> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in)
    return fail("cannot open " + p.string());
  // Read up to the end of the stream and not by file size, because files in /proc report a size of
  // 0.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return fail("cannot read " + p.string());
  return text;
}

Result<std::string> read_link(const std::filesystem::path& p) {
  std::error_code ec;
  auto target = std::filesystem::read_symlink(p, ec);
  if (ec)
    return fail("cannot read " + p.string() + ": " + ec.message());
  return target.string();
}

} // namespace

std::uint32_t ProcProcesses::current_pid() {
  return static_cast<std::uint32_t>(getpid());
}

Result<std::string> ProcProcesses::current_executable() {
  return read_link(proc_ / "self/exe");
}

// True when the process ended in time, false when the time ran out; a process that cannot be
// opened is a failure, not an ended one.
Result<bool> ProcProcesses::wait_for_exit(std::uint32_t pid, std::chrono::milliseconds timeout) {
  if (pid == 0 || pid > 0x7FFFFFFFu)
    return fail("no such process");
  int fd = open_pidfd(static_cast<pid_t>(pid));
  if (fd < 0)
    return fail(std::string("pidfd_open: ") + std::strerror(errno));
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + timeout;
  bool ended = false;
  for (;;) {
    // Worked out anew in each round, so a signal does not extend the wait: after an interruption
    // at 200 ms of 500, the next poll gets about 300.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    pollfd p{fd, POLLIN, 0};
    // A negative timeout would make poll wait without end, so a passed deadline becomes 0, which
    // still checks once.
    int r = poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
    if (r > 0) {
      ended = true;
      break;
    }
    if (r == 0 || errno != EINTR)
      break;
  }
  close(fd);
  return ended;
}

Result<std::string> ProcProcesses::image_path(std::uint32_t pid) {
  auto dir = proc_ / std::to_string(pid);
  if (auto exe = read_link(dir / "exe"))
    return exe;
  ZV_TRY(auto cmdline, read_file(dir / "cmdline"));
  // Arguments are separated by zero bytes, so the text before the first one is the program as it
  // was called, which need not be an absolute path. Kernel threads and zombies have an empty
  // command line and fail below.
  std::string first = cmdline.substr(0, cmdline.find('\0'));
  if (first.empty())
    return fail("no command line for process " + std::to_string(pid));
  return first;
}

Result<std::uint32_t> effective_uid_from_status(std::string_view text) {
  // "Uid:\t<real>\t<effective>\t<saved>\t<fs>"
  for (std::size_t at = 0; at < text.size();) {
    auto end = text.find('\n', at);
    auto line = text.substr(at, end == std::string_view::npos ? text.size() - at : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.starts_with("Uid:"))
      continue;
    line.remove_prefix(4);
    std::string_view fields[2];
    // Only the first two fields are cut out. "Uid:\t1000\t0\t0\t0" gives "1000" and "0", so the
    // result is 0 and is_process_elevated() says true.
    for (auto& f : fields) {
      auto b = line.find_first_not_of(" \t");
      if (b == std::string_view::npos)
        return fail("short Uid line");
      line.remove_prefix(b);
      auto e = line.find_first_of(" \t");
      f = line.substr(0, e);
      line.remove_prefix(e == std::string_view::npos ? line.size() : e);
    }
    // A leading plus sign is turned down here, whatever the parser makes of it.
    if (auto uid = util::parse_u32(fields[1]); uid && !fields[1].starts_with('+'))
      return *uid;
    return fail("bad Uid line");
  }
  return fail("no Uid line");
}

Result<bool> ProcProcesses::is_process_elevated(std::uint32_t pid) {
  ZV_TRY(auto status, read_file(proc_ / std::to_string(pid) / "status"));
  ZV_TRY(auto uid, effective_uid_from_status(status));
  return uid == 0;
}

} // namespace zelvik::platform::linux_impl

namespace zelvik::platform {
std::unique_ptr<Processes> make_system_processes() {
  return std::make_unique<linux_impl::ProcProcesses>();
}
} // namespace zelvik::platform
