#pragma once
// The common base of the test servers: an acceptor on 127.0.0.1 (port chosen by the system), an
// io_context run by its own threads, one coroutine per accepted connection (on a strand of its own,
// so a connection's handlers never run at once), and the relay used by the proxies. Stopping (or destroying) the server drops every connection at once.
#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zelvik::test {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

class LoopbackServer {
public:
  using Handler = std::function<asio::awaitable<void>(tcp::socket)>;
  // `backlog` 0 with no accepting (accept = false) makes a black hole after the first queued
  // connection (Linux loopback then drops further SYNs).
  // `address` and `port` pick another loopback address (127.0.0.x) or a fixed port.
  explicit LoopbackServer(Handler handler, int threads = 2, bool accept = true, int backlog = 64,
                          bool ipv6 = false, const std::string& address = {},
                          std::uint16_t port = 0);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::size_t connections() const { return accepted_.load(); }
  asio::io_context& io() { return io_; }
  void stop();

private:
  asio::awaitable<void> accept_loop();

  Handler handler_;
  std::atomic<std::size_t> accepted_{0};
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::vector<std::thread> threads_;
  std::once_flag stopped_;
};

// Where a proxy sends a CONNECT for host:port. Mapped "host:port" entries win; otherwise
// 127.0.0.1 and localhost go to the port asked for; anything else is refused (tests never leave
// the loopback).
class LoopbackTargets {
public:
  void map(const std::string& host, std::uint16_t port, std::uint16_t local_port);
  std::optional<std::uint16_t> resolve(const std::string& host, std::uint16_t port) const;

private:
  mutable std::mutex m_;
  std::map<std::string, std::uint16_t> map_;
};

// Copies bytes both ways until either side ends, then closes both.
asio::awaitable<void> relay(tcp::socket& a, tcp::socket& b);

// Connects to 127.0.0.1:port; false on failure.
asio::awaitable<bool> connect_local(tcp::socket& s, std::uint16_t port);

// Sleeps on the current executor.
asio::awaitable<void> sleep_for(std::chrono::milliseconds d);

} // namespace zelvik::test
