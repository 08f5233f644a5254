// The single-instance channel on Linux. Folder $XDG_RUNTIME_DIR/<id>-sic (mode 0700, ours), in it
// the lock <id>-sic.lock (flock: whoever holds it is the primary) and the socket <id>-siw.sock.
// A later start connects, writes {"args":[...],"cwd":"..."} (at most kMaxForwardedBytes), closes
// its sending side and waits for the one-byte answer that the primary took it.
#include "platform/instance_channel.h"
#include "platform/instance_message.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace zelvik::platform {

namespace fs = std::filesystem;

namespace {

constexpr int kPeerIoMillis = 2000;   // a silent peer is dropped after this
constexpr int kForwardAttempts = 250; // x 20 ms while the primary is still starting

std::string errno_text(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

Result<fs::path> private_folder(const fs::path& runtime_dir, const std::string& identifier) {
  fs::path dir = runtime_dir / (identifier + "-sic");
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(errno_text("cannot create the instance folder"));
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0)
    return fail(errno_text("cannot inspect the instance folder"));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return fail("the instance folder " + dir.string() + " is not a private folder of this user");
  return dir;
}

Result<sockaddr_un> socket_address(const fs::path& p) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (p.native().size() >= sizeof addr.sun_path)
    return fail("the instance socket path is too long");
  std::memcpy(addr.sun_path, p.c_str(), p.native().size() + 1);
  return addr;
}

bool wait_fd(int fd, short events, int millis) {
  pollfd p{fd, events, 0};
  int r;
  do
    r = ::poll(&p, 1, millis);
  while (r < 0 && errno == EINTR);
  return r > 0;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    if (!wait_fd(fd, POLLOUT, kPeerIoMillis))
      return false;
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

class UnixChannel final : public InstanceChannel {
public:
  UnixChannel(int lock_fd, int listen_fd, fs::path socket, std::function<void(SecondStart)> cb)
      : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_(std::move(socket)), cb_(std::move(cb)) {
    if (::pipe2(wake_, O_CLOEXEC) != 0)
      wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { serve(); });
  }
  ~UnixChannel() override {
    stop_ = true;
    if (wake_[1] >= 0)
      (void)!::write(wake_[1], "x", 1);
    thread_.join();
    ::unlink(socket_.c_str());
    ::close(listen_fd_);
    for (int fd : wake_)
      if (fd >= 0)
        ::close(fd);
    ::close(lock_fd_); // releases the lock last: a newcomer then finds no stale socket of ours
  }

private:
  void serve() {
    while (!stop_) {
      pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      int r = ::poll(fds, wake_[0] >= 0 ? 2 : 1, -1);
      if (r < 0 && errno == EINTR)
        continue;
      if (stop_ || r < 0)
        return;
      if (!(fds[0].revents & POLLIN))
        continue;
      int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0)
        continue; // the next start tries again
      handle(c);
      ::close(c);
    }
  }

  void handle(int c) {
    ucred cred{};
    socklen_t len = sizeof cred;
    // Only a process of the same user may hand over arguments.
    if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid())
      return;
    std::string text;
    char buf[4096];
    for (;;) {
      if (!wait_fd(c, POLLIN, kPeerIoMillis))
        return;
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        return;
      if (n == 0)
        break;
      text.append(buf, static_cast<std::size_t>(n));
      if (text.size() > kMaxForwardedBytes)
        return; // over the cap: dropped
    }
    auto start = decode_second_start(text);
    if (!start)
      return;
    write_all(c, "1");
    cb_(std::move(*start));
  }

  int lock_fd_, listen_fd_;
  int wake_[2] = {-1, -1};
  fs::path socket_;
  std::function<void(SecondStart)> cb_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Hands `own` to the primary. True once the primary confirmed it.
bool forward(const sockaddr_un& addr, const std::string& message) {
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0)
    return false;
  bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
            write_all(s, message) && ::shutdown(s, SHUT_WR) == 0;
  char ack = 0;
  ok = ok && wait_fd(s, POLLIN, kPeerIoMillis) && ::recv(s, &ack, 1, 0) == 1 && ack == '1';
  ::close(s);
  return ok;
}

} // namespace

std::optional<fs::path> session_runtime_dir() {
  const char* v = std::getenv("XDG_RUNTIME_DIR");
  if (!v || v[0] != '/')
    return std::nullopt;
  return fs::path(v);
}

Result<Claim> claim_single_instance(const std::string& identifier, const fs::path& runtime_dir,
                                    const SecondStart& own,
                                    std::function<void(SecondStart)> on_second) {
  ZV_TRY(auto dir, private_folder(runtime_dir, identifier));
  fs::path lock_path = dir / (identifier + "-sic.lock");
  fs::path sock_path = dir / (identifier + "-siw.sock");
  ZV_TRY(auto addr, socket_address(sock_path));

  ZV_TRY(std::string message, encode_second_start(own));

  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0)
    return fail(errno_text("cannot open the instance lock"));
  for (int attempt = 0; attempt < kForwardAttempts; ++attempt) {
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(sock_path.c_str()); // a socket left by a primary that crashed
      int l = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (l < 0 || ::bind(l, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
          ::listen(l, 8) != 0) {
        std::string why = errno_text("cannot listen on the instance socket");
        if (l >= 0)
          ::close(l);
        ::close(lock_fd);
        return fail(why);
      }
      ::chmod(sock_path.c_str(), 0600);
      Claim c;
      c.primary = std::make_unique<UnixChannel>(lock_fd, l, sock_path, std::move(on_second));
      return c;
    }
    if (forward(addr, message)) {
      ::close(lock_fd);
      return Claim{};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::close(lock_fd);
  return fail("the running instance does not answer");
}

} // namespace zelvik::platform
