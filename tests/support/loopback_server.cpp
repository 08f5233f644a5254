/*
 * Runs a TCP server on background threads and supplies the coroutines its connection handlers
 * build on. The accept loop hands each socket to the handler as a separate coroutine. A proxy
 * handler can look up a local port with LoopbackTargets, reach it through connect_local and then
 * join both sockets with relay. The lookup table is guarded by a mutex because handlers may run on
 * different threads.
 */
#include "loopback_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace zelvik::test {

using namespace asio::experimental::awaitable_operators;

// handler_ is declared before io_, so it is destroyed after it and outlives the suspended
// coroutines that io_ still owns.
LoopbackServer::LoopbackServer(Handler handler, int threads, bool accept, int backlog, bool ipv6,
                               const std::string& address, std::uint16_t port)
    : handler_(std::move(handler)), acceptor_(io_) {
  // A non-empty address wins over the ipv6 flag.
  const tcp::endpoint ep(asio::ip::make_address(!address.empty() ? address
                                                : ipv6           ? "::1"
                                                                 : "127.0.0.1"),
                         port);
  acceptor_.open(ep.protocol());
  acceptor_.set_option(tcp::acceptor::reuse_address(true));
  acceptor_.bind(ep);
  acceptor_.listen(backlog);
  // Read back after bind, since port 0 lets the system choose.
  port_ = acceptor_.local_endpoint().port();
  // Spawned before the threads start, because run() returns at once when the context has no work.
  if (accept)
    asio::co_spawn(io_, accept_loop(), asio::detached);
  for (int i = 0; i < threads; ++i)
    threads_.emplace_back([this] { io_.run(); });
  // With threads == 0 and accept on, this extra thread is the one that runs the accept loop.
  if (threads == 0 || !accept) {
    // Keep the loop alive for the acceptor even with nothing to do.
    threads_.emplace_back([this] {
      auto guard = asio::make_work_guard(io_);
      io_.run();
    });
  }
}

LoopbackServer::~LoopbackServer() {
  stop();
}

void LoopbackServer::stop() {
  // The destructor calls stop() again, and joining a thread twice would throw. Call it from
  // outside the server's own threads, as a thread cannot join itself.
  std::call_once(stopped_, [this] {
    io_.stop();
    for (auto& t : threads_)
      t.join();
  });
}

asio::awaitable<void> LoopbackServer::accept_loop() {
  for (;;) {
    boost::system::error_code ec;
    tcp::socket s = co_await acceptor_.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    // An aborted accept ends the loop; other errors only skip that connection.
    if (ec) {
      if (ec == asio::error::operation_aborted)
        co_return;
      continue;
    }
    accepted_++;
    s.set_option(tcp::no_delay(true), ec);
    // One strand per connection: the io_context has several threads, and a connection's handler
    // may run two operations at once (the relay's two pumps share both sockets), so every
    // resumption of that connection's coroutines is serialised on its own strand.
    asio::co_spawn(asio::make_strand(io_), handler_(std::move(s)), asio::detached);
  }
}

void LoopbackTargets::map(const std::string& host, std::uint16_t port, std::uint16_t local_port) {
  std::lock_guard lock(m_);
  map_[host + ":" + std::to_string(port)] = local_port;
}

std::optional<std::uint16_t> LoopbackTargets::resolve(const std::string& host,
                                                      std::uint16_t port) const {
  std::lock_guard lock(m_);
  if (auto it = map_.find(host + ":" + std::to_string(port)); it != map_.end())
    return it->second;
  if (host == "127.0.0.1" || host == "localhost")
    return port;
  return std::nullopt;
}

namespace {
// Each chunk is written in full before the next read, so a slow receiver holds back the sender.
asio::awaitable<void> pump(tcp::socket& from, tcp::socket& to) {
  char buf[16384];
  for (;;) {
    boost::system::error_code ec;
    const std::size_t n = co_await from.async_read_some(
        asio::buffer(buf), asio::redirect_error(asio::use_awaitable, ec));
    if (ec || n == 0)
      co_return;
    co_await asio::async_write(to, asio::buffer(buf, n),
                               asio::redirect_error(asio::use_awaitable, ec));
    if (ec)
      co_return;
  }
}
} // namespace

asio::awaitable<void> relay(tcp::socket& a, tcp::socket& b) {
  // A pump returns normally on end of stream or error, so the first to finish cancels the other.
  // Both sockets are held by reference and must outlive the relay.
  co_await (pump(a, b) || pump(b, a));
  boost::system::error_code ec;
  a.close(ec);
  b.close(ec);
}

asio::awaitable<bool> connect_local(tcp::socket& s, std::uint16_t port) {
  boost::system::error_code ec;
  co_await s.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                           asio::redirect_error(asio::use_awaitable, ec));
  if (!ec)
    s.set_option(tcp::no_delay(true), ec);
  // set_option reports into the same ec, so its failure also gives false.
  co_return !ec;
}

asio::awaitable<void> sleep_for(std::chrono::milliseconds d) {
  // The timer uses the calling coroutine's executor, so the wait blocks no thread and resumes on
  // the connection's strand.
  asio::steady_timer t(co_await asio::this_coro::executor, d);
  boost::system::error_code ec;
  co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

} // namespace zelvik::test
