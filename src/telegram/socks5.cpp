#include "telegram/socks5.h"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace zelvik::telegram {

namespace asio = boost::asio;

Result<std::vector<std::uint8_t>> socks5_request(const std::string& host, std::uint16_t port) {
  std::vector<std::uint8_t> out{0x05, 0x01, 0x00};
  boost::system::error_code ec;
  auto addr = asio::ip::make_address(host, ec);
  if (!ec && addr.is_v4()) {
    out.push_back(0x01);
    auto b = addr.to_v4().to_bytes();
    out.insert(out.end(), b.begin(), b.end());
  } else if (!ec && addr.is_v6()) {
    out.push_back(0x04);
    auto b = addr.to_v6().to_bytes();
    out.insert(out.end(), b.begin(), b.end());
  } else {
    if (host.empty() || host.size() > 255)
      return fail("host name too long for SOCKS5");
    out.push_back(0x03);
    out.push_back(static_cast<std::uint8_t>(host.size()));
    out.insert(out.end(), host.begin(), host.end());
  }
  out.push_back(static_cast<std::uint8_t>(port >> 8));
  out.push_back(static_cast<std::uint8_t>(port & 0xFF));
  return out;
}

fw::Task<Status> socks5_connect(asio::ip::tcp::socket& s, const std::string& host,
                                std::uint16_t port) {
  auto request = socks5_request(host, port);
  if (!request)
    co_return fail(request.error());
  auto tok = asio::as_tuple(asio::use_awaitable);
  static constexpr std::array<std::uint8_t, 3> kGreeting{0x05, 0x01, 0x00};
  if (auto [ec, n] = co_await asio::async_write(s, asio::buffer(kGreeting), tok); ec)
    co_return fail("greeting not sent");
  std::array<std::uint8_t, 2> method{};
  if (auto [ec, n] = co_await asio::async_read(s, asio::buffer(method), tok); ec)
    co_return fail("no method answer");
  if (method[0] != 0x05 || method[1] != 0x00)
    co_return fail("no acceptable method");
  if (auto [ec, n] = co_await asio::async_write(s, asio::buffer(*request), tok); ec)
    co_return fail("request not sent");
  std::array<std::uint8_t, 4> head{};
  if (auto [ec, n] = co_await asio::async_read(s, asio::buffer(head), tok); ec)
    co_return fail("no reply");
  if (head[0] != 0x05 || head[1] != 0x00 || head[2] != 0x00)
    co_return fail("request refused");
  std::size_t rest = 0;
  if (head[3] == 0x01) {
    rest = 4;
  } else if (head[3] == 0x04) {
    rest = 16;
  } else if (head[3] == 0x03) {
    std::array<std::uint8_t, 1> len{};
    if (auto [ec, n] = co_await asio::async_read(s, asio::buffer(len), tok); ec)
      co_return fail("short reply");
    rest = len[0];
  } else {
    co_return fail("unknown address type in reply");
  }
  std::array<std::uint8_t, 255 + 2> bound{}; // the bound address is read and dropped
  if (auto [ec, n] = co_await asio::async_read(s, asio::buffer(bound.data(), rest + 2), tok); ec)
    co_return fail("short reply");
  co_return Status{};
}

} // namespace zelvik::telegram
