#include "proxy_servers.h"

#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace zelvik::test {

std::vector<std::string> ProxyServerBase::targets() const {
  std::lock_guard lock(state_->m);
  return state_->targets;
}

namespace {

using asio::redirect_error;
using asio::use_awaitable;

asio::awaitable<void> socks_session(tcp::socket s, LoopbackTargets* routes,
                                    std::function<void(const std::string&)> record,
                                    std::atomic<long long>* delay_ms) {
  boost::system::error_code ec;
  auto rd = [&](void* p, std::size_t n) -> asio::awaitable<bool> {
    co_await asio::async_read(s, asio::buffer(p, n), redirect_error(use_awaitable, ec));
    co_return !ec;
  };
  unsigned char hello[2];
  if (!co_await rd(hello, 2) || hello[0] != 5)
    co_return;
  std::vector<unsigned char> methods(hello[1]);
  if (!co_await rd(methods.data(), methods.size()))
    co_return;
  const unsigned char choice[2] = {5, 0};
  co_await asio::async_write(s, asio::buffer(choice), redirect_error(use_awaitable, ec));
  unsigned char req[4];
  if (ec || !co_await rd(req, 4) || req[0] != 5)
    co_return;
  std::string host;
  if (req[3] == 1) {
    asio::ip::address_v4::bytes_type b;
    if (!co_await rd(b.data(), 4))
      co_return;
    host = asio::ip::address_v4(b).to_string();
  } else if (req[3] == 3) {
    unsigned char len = 0;
    if (!co_await rd(&len, 1))
      co_return;
    host.resize(len);
    if (!co_await rd(host.data(), len))
      co_return;
  } else if (req[3] == 4) {
    asio::ip::address_v6::bytes_type b;
    if (!co_await rd(b.data(), 16))
      co_return;
    host = asio::ip::address_v6(b).to_string();
  } else {
    co_return;
  }
  unsigned char pb[2];
  if (!co_await rd(pb, 2))
    co_return;
  const std::uint16_t port = static_cast<std::uint16_t>(pb[0] << 8 | pb[1]);
  record(host + ":" + std::to_string(port));
  if (const long long d = delay_ms->load(); d > 0)
    co_await sleep_for(std::chrono::milliseconds(d));
  unsigned char answer[10] = {5, 0, 0, 1, 127, 0, 0, 1, 0, 0};
  tcp::socket up(s.get_executor());
  const auto local = req[1] == 1 ? routes->resolve(host, port) : std::nullopt;
  if (!local || !co_await connect_local(up, *local)) {
    answer[1] = local ? 5 : 4; // refused / host unreachable
    co_await asio::async_write(s, asio::buffer(answer), redirect_error(use_awaitable, ec));
    co_return;
  }
  co_await asio::async_write(s, asio::buffer(answer), redirect_error(use_awaitable, ec));
  if (!ec)
    co_await relay(s, up);
}

asio::awaitable<void> connect_session(tcp::socket s, LoopbackTargets* routes,
                                      std::function<void(const std::string&)> record,
                                      std::atomic<long long>* delay_ms) {
  boost::system::error_code ec;
  asio::streambuf buf;
  const std::size_t n =
      co_await asio::async_read_until(s, buf, "\r\n\r\n", redirect_error(use_awaitable, ec));
  if (ec)
    co_return;
  std::string head(asio::buffers_begin(buf.data()), asio::buffers_begin(buf.data()) + n);
  buf.consume(n);
  const auto sp1 = head.find(' ');
  const auto sp2 = head.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos || head.substr(0, sp1) != "CONNECT")
    co_return;
  const std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
  record(target);
  const auto colon = target.rfind(':');
  std::string host = target.substr(0, colon);
  if (host.size() > 2 && host.front() == '[')
    host = host.substr(1, host.size() - 2);
  const auto port = static_cast<std::uint16_t>(std::stoi(target.substr(colon + 1)));
  if (const long long d = delay_ms->load(); d > 0)
    co_await sleep_for(std::chrono::milliseconds(d));
  tcp::socket up(s.get_executor());
  const auto local = routes->resolve(host, port);
  if (!local || !co_await connect_local(up, *local)) {
    co_await asio::async_write(s, asio::buffer(std::string("HTTP/1.1 502 Bad Gateway\r\n\r\n")),
                               redirect_error(use_awaitable, ec));
    co_return;
  }
  co_await asio::async_write(
      s, asio::buffer(std::string("HTTP/1.1 200 Connection established\r\n\r\n")),
      redirect_error(use_awaitable, ec));
  if (!ec && buf.size() > 0) // bytes the client sent right after the request
    co_await asio::async_write(up, buf.data(), redirect_error(use_awaitable, ec));
  if (!ec)
    co_await relay(s, up);
}

} // namespace

Socks5Server::Socks5Server(int threads) {
  auto st = state_;
  server_ = std::make_unique<LoopbackServer>(
      [st](tcp::socket s) {
        return socks_session(
            std::move(s), &st->routes, [st](const std::string& t) { st->record(t); },
            &st->delay_ms);
      },
      threads);
}

ConnectProxy::ConnectProxy(int threads) {
  auto st = state_;
  server_ = std::make_unique<LoopbackServer>(
      [st](tcp::socket s) {
        return connect_session(
            std::move(s), &st->routes, [st](const std::string& t) { st->record(t); },
            &st->delay_ms);
      },
      threads);
}

} // namespace zelvik::test
