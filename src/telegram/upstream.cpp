#include "telegram/upstream.h"

// g++ 12 sees asio's recycling frame allocator (aligned_new) and its matching delete as a mismatch
// once both are inlined into a large coroutine; the pair does match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "telegram/socks5.h"
#include "telegram/tls_roots.h"
#include "util/base64.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>
#include <openssl/rand.h>
#include <openssl/ssl.h>

namespace zelvik::telegram {

error_code invalid_data() {
  return boost::system::errc::make_error_code(boost::system::errc::bad_message);
}

namespace {

constexpr auto kTok = asio::as_tuple(asio::use_awaitable);

fw::Task<Result<std::vector<tcp::endpoint>, error_code>>
resolve(const std::string& host, std::uint16_t port, const UpstreamConfig& config) {
  std::vector<tcp::endpoint> out;
  error_code ec;
  auto literal = asio::ip::make_address(host, ec);
  if (!ec) {
    out.emplace_back(literal, port);
    co_return out;
  }
  if (config.resolve) {
    for (const auto& a : config.resolve(host))
      out.emplace_back(a, port);
  } else {
    tcp::resolver resolver(co_await asio::this_coro::executor);
    auto [rec, results] = co_await resolver.async_resolve(host, std::to_string(port), kTok);
    if (rec)
      co_return fail(rec);
    for (const auto& r : results)
      out.push_back(r.endpoint());
  }
  if (out.empty())
    co_return fail(boost::system::errc::make_error_code(boost::system::errc::invalid_argument));
  co_return out;
}

error_code set_no_delay(tcp::socket& s) {
  error_code ec;
  s.set_option(tcp::no_delay(true), ec);
  if (ec) {
    error_code ignored;
    s.close(ignored);
  }
  return ec;
}

} // namespace

fw::Task<Result<tcp::socket, error_code>> open_upstream_tcp(const std::string& tcp_host,
                                                            std::optional<std::uint16_t> socks_port,
                                                            const UpstreamConfig& config,
                                                            Closers& drop) {
  tcp::socket socket(co_await asio::this_coro::executor);
  ClosersEntry entry(drop, [&socket] {
    error_code ignored;
    socket.close(ignored);
  });
  if (socks_port) {
    // Through the core: every failure is invalid data, and a name too long fails before any
    // connection.
    if (!socks5_request(tcp_host, config.port))
      co_return fail(invalid_data());
    const tcp::endpoint proxy(asio::ip::address_v4::loopback(), *socks_port);
    auto [ec] = co_await socket.async_connect(proxy, kTok);
    if (ec || drop.closed())
      co_return fail(invalid_data());
    auto exchange = socks5_connect(socket, tcp_host, config.port);
    Status done = co_await std::move(exchange);
    if (!done || drop.closed())
      co_return fail(invalid_data());
  } else {
    auto lookup = resolve(tcp_host, config.port, config);
    auto endpoints = co_await std::move(lookup);
    if (!endpoints)
      co_return fail(endpoints.error());
    if (drop.closed())
      co_return fail(asio::error::operation_aborted);
    auto [ec, ep] = co_await asio::async_connect(socket, *endpoints, kTok);
    if (ec)
      co_return fail(ec);
    if (drop.closed())
      co_return fail(asio::error::operation_aborted);
  }
  if (auto ec = set_no_delay(socket))
    co_return fail(ec);
  co_return std::move(socket);
}

namespace {

std::shared_ptr<asio::ssl::context> tls_context(const UpstreamConfig& config) {
  // Built afresh for every connection, so no session is ever resumed; the roots are shared.
  auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  SSL_CTX* c = ctx->native_handle();
  SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(c, TLS1_3_VERSION);
  SSL_CTX_set_session_cache_mode(c, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_options(c, SSL_OP_NO_TICKET);
  SSL_CTX_set_verify(c, SSL_VERIFY_PEER, nullptr);
  auto roots = config.trust ? config.trust : built_in_roots();
  SSL_CTX_set1_cert_store(c, roots.get());
  return ctx;
}

} // namespace

fw::Task<Result<std::unique_ptr<WsConnection>, error_code>>
open_upstream_ws(const std::string& ws_host, const std::string& tcp_host,
                 std::optional<std::uint16_t> socks_port, const UpstreamConfig& config,
                 Closers& drop) {
  auto connecting = open_upstream_tcp(tcp_host, socks_port, config, drop);
  auto tcp_leg = co_await std::move(connecting);
  if (!tcp_leg)
    co_return fail(tcp_leg.error());
  auto ctx = tls_context(config);
  auto stream = std::make_unique<TlsStream>(std::move(*tcp_leg), *ctx);
  TlsStream* s = stream.get();
  ClosersEntry entry(drop, [s] {
    error_code ignored;
    s->lowest_layer().close(ignored);
  });
  SSL* ssl = stream->native_handle();
  // The server name goes out and the certificate must carry it, also when the TCP host is an
  // address: without SSL_set1_host OpenSSL would accept any trusted certificate.
  if (SSL_set_tlsext_host_name(ssl, ws_host.c_str()) != 1 || SSL_set1_host(ssl, ws_host.c_str()) != 1)
    co_return fail(invalid_data());
  auto [hec] = co_await stream->async_handshake(asio::ssl::stream_base::client, kTok);
  if (hec || drop.closed())
    co_return fail(invalid_data());

  std::array<std::uint8_t, 16> nonce{};
  RAND_bytes(nonce.data(), static_cast<int>(nonce.size()));
  const std::string key = util::encode_base64(
      std::string_view(reinterpret_cast<const char*>(nonce.data()), nonce.size()));
  const std::string request = build_upgrade_request(ws_host, key);
  auto [wec, wn] = co_await asio::async_write(*stream, asio::buffer(request), kTok);
  if (wec)
    co_return fail(invalid_data());
  std::vector<std::uint8_t> got;
  got.reserve(1024);
  for (;;) {
    std::array<std::uint8_t, 2048> chunk{};
    auto [rec, n] = co_await stream->async_read_some(asio::buffer(chunk), kTok);
    if (rec || drop.closed())
      co_return fail(invalid_data());
    got.insert(got.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    const auto answer = check_upgrade_response(
        std::string_view(reinterpret_cast<const char*>(got.data()), got.size()), key);
    if (answer.state == UpgradeAnswer::State::Refused)
      co_return fail(invalid_data());
    if (answer.state == UpgradeAnswer::State::Accepted) {
      // The first frames may have come in the same read as the answer.
      std::vector<std::uint8_t> leftover(got.begin() + static_cast<std::ptrdiff_t>(answer.header_size),
                                         got.end());
      co_return std::make_unique<WsConnection>(std::move(ctx), std::move(stream),
                                               std::move(leftover));
    }
  }
}

} // namespace zelvik::telegram
