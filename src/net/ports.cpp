/*
 * Checks loopback TCP ports with short-lived sockets, by binding to see whether a port is free and
 * by connecting to see whether one is open. The wait repeats the connect check until it succeeds,
 * the caller's process ends or time runs out.
 */
#include "net/ports.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zelvik::net {
namespace {

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(std::uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

} // namespace

bool is_port_free(int port) {
  if (port < 1 || port > 65535)
    return false;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  auto a = loopback(port);
  // Listening is tried as well as binding, since SO_REUSEADDR can let a bind succeed on an address
  // another socket holds.
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0;
  ::close(fd);
  return ok;
}

bool can_connect(int port, std::chrono::milliseconds timeout) {
  if (port < 1 || port > 65535)
    return false;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return false;
  auto a = loopback(port);
  bool ok = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    ok = true;
  } else if (errno == EINPROGRESS) {
    // Writable only means the connect has finished, perhaps by failing; SO_ERROR below tells
    // which.
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, int(timeout.count())) == 1) {
      int err = 0;
      socklen_t len = sizeof err;
      ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
  }
  ok = ok && !connected_to_itself(fd);
  ::close(fd);
  return ok;
}

bool connected_to_itself(int fd) {
  sockaddr_in local{}, peer{};
  socklen_t local_len = sizeof local, peer_len = sizeof peer;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0)
    return false;
  return local.sin_port == peer.sin_port && local.sin_addr.s_addr == peer.sin_addr.s_addr;
}

bool wait_for_port(int port, const PortWait& wait, const std::function<bool()>& still_running) {
  auto start = std::chrono::steady_clock::now();
  // Elapsed time is cut to whole seconds: with a limit of 8, a try may still start at 7.9 s, and
  // its attempt and pause come on top.
  while (std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                          start) < wait.limit) {
    // Connecting comes first, so a port already open counts even if still_running would answer
    // false.
    if (can_connect(port, wait.attempt))
      return true;
    if (!still_running())
      return false;
    std::this_thread::sleep_for(wait.pause);
  }
  return false;
}

} // namespace zelvik::net
