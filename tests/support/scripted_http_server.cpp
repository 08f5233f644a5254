#include "scripted_http_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <atomic>
#include <map>
#include <mutex>
#include <sstream>
#include <strings.h>

namespace zelvik::test {

std::optional<std::string> SeenRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0)
      return v;
  return std::nullopt;
}

struct ScriptedHttpServer::State {
  std::mutex m;
  std::map<std::string, Reply> routes;
  Reply fallback{404, {}, "not found"};
  std::vector<SeenRequest> seen;
  std::unique_ptr<asio::ssl::context> tls;
  std::atomic<std::size_t> resumed{0};

  Reply pick(const std::string& target) {
    std::lock_guard lock(m);
    const auto path = target.substr(0, target.find('?'));
    auto it = routes.find(path);
    return it == routes.end() ? fallback : it->second;
  }
};

namespace {

const char* reason(int status) {
  switch (status) {
  case 200:
    return "OK";
  case 204:
    return "No Content";
  case 301:
    return "Moved Permanently";
  case 302:
    return "Found";
  case 404:
    return "Not Found";
  default:
    return "Status";
  }
}

std::optional<SeenRequest> parse_head(const std::string& head) {
  std::istringstream in(head);
  std::string line;
  if (!std::getline(in, line))
    return std::nullopt;
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  SeenRequest r;
  std::istringstream first(line);
  first >> r.method >> r.target;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty())
      break;
    const auto colon = line.find(':');
    if (colon == std::string::npos)
      continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.erase(0, 1);
    r.headers.emplace_back(line.substr(0, colon), value);
  }
  return r;
}

template <class Stream>
asio::awaitable<void> session(Stream& stream, std::shared_ptr<ScriptedHttpServer::State> st) {
  asio::streambuf buf;
  for (;;) {
    boost::system::error_code ec;
    const std::size_t n = co_await asio::async_read_until(
        stream, buf, "\r\n\r\n", asio::redirect_error(asio::use_awaitable, ec));
    if (ec)
      co_return;
    std::string head(asio::buffers_begin(buf.data()), asio::buffers_begin(buf.data()) + n);
    buf.consume(n);
    auto req = parse_head(head);
    if (!req)
      co_return;
    if (auto len = req->header("content-length")) {
      const std::size_t want = std::stoul(*len);
      if (buf.size() < want)
        co_await asio::async_read(stream, buf, asio::transfer_exactly(want - buf.size()),
                                  asio::redirect_error(asio::use_awaitable, ec));
      if (ec)
        co_return;
      req->body.assign(asio::buffers_begin(buf.data()), asio::buffers_begin(buf.data()) + want);
      buf.consume(want);
    }
    const Reply reply = st->pick(req->target);
    {
      std::lock_guard lock(st->m);
      st->seen.push_back(*req);
    }
    if (reply.delay.count() > 0)
      co_await sleep_for(reply.delay);
    std::string out =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    for (const auto& [k, v] : reply.headers)
      out += k + ": " + v + "\r\n";
    const bool no_body = reply.status == 204 || reply.status == 304 || req->method == "HEAD";
    if (reply.chunked && !no_body)
      out += "Transfer-Encoding: chunked\r\n";
    else if (!no_body)
      out +=
          "Content-Length: " + std::to_string(reply.declared_length.value_or(reply.body.size())) +
          "\r\n";
    out += "\r\n";
    co_await asio::async_write(stream, asio::buffer(out),
                               asio::redirect_error(asio::use_awaitable, ec));
    if (ec)
      co_return;
    if (!no_body) {
      if (reply.chunked) {
        constexpr std::size_t piece = 64 * 1024;
        for (std::size_t at = 0; at < reply.body.size() && !ec; at += piece) {
          const auto part = std::string_view(reply.body).substr(at, piece);
          std::ostringstream size;
          size << std::hex << part.size() << "\r\n";
          co_await asio::async_write(stream, asio::buffer(size.str()),
                                     asio::redirect_error(asio::use_awaitable, ec));
          if (!ec)
            co_await asio::async_write(stream, asio::buffer(part.data(), part.size()),
                                       asio::redirect_error(asio::use_awaitable, ec));
          if (!ec)
            co_await asio::async_write(stream, asio::buffer("\r\n", 2),
                                       asio::redirect_error(asio::use_awaitable, ec));
        }
        if (!ec)
          co_await asio::async_write(stream, asio::buffer("0\r\n\r\n", 5),
                                     asio::redirect_error(asio::use_awaitable, ec));
      } else {
        co_await asio::async_write(stream, asio::buffer(reply.body),
                                   asio::redirect_error(asio::use_awaitable, ec));
      }
      if (ec)
        co_return;
      if (reply.silence_after.count() > 0)
        co_await sleep_for(reply.silence_after);
      if (reply.declared_length && *reply.declared_length != reply.body.size())
        co_return; // the declared length was a lie: end the connection
    }
  }
}

} // namespace

Reply reply(int status, std::string body, Headers headers, std::chrono::milliseconds delay) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.headers = std::move(headers);
  r.delay = delay;
  return r;
}

ScriptedHttpServer::ScriptedHttpServer(const TestCa* ca, int threads)
    : state_(std::make_shared<State>()) {
  if (ca) {
    state_->tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    state_->tls->use_certificate_chain_file(ca->cert_file());
    state_->tls->use_private_key_file(ca->key_file(), asio::ssl::context::pem);
  }
  auto st = state_;
  server_ = std::make_unique<LoopbackServer>(
      [st](tcp::socket s) -> asio::awaitable<void> {
        if (!st->tls) {
          co_await session(s, st);
          co_return;
        }
        asio::ssl::stream<tcp::socket> tls(std::move(s), *st->tls);
        boost::system::error_code ec;
        co_await tls.async_handshake(asio::ssl::stream_base::server,
                                     asio::redirect_error(asio::use_awaitable, ec));
        if (ec)
          co_return;
        if (SSL_session_reused(tls.native_handle()) == 1)
          ++st->resumed;
        co_await session(tls, st);
        co_await tls.async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
      },
      threads);
}

ScriptedHttpServer::~ScriptedHttpServer() {
  server_->stop();
}

std::uint16_t ScriptedHttpServer::port() const {
  return server_->port();
}

void ScriptedHttpServer::on(const std::string& path, Reply reply) {
  std::lock_guard lock(state_->m);
  state_->routes[path] = std::move(reply);
}

void ScriptedHttpServer::fallback(Reply reply) {
  std::lock_guard lock(state_->m);
  state_->fallback = std::move(reply);
}

std::vector<SeenRequest> ScriptedHttpServer::requests() const {
  std::lock_guard lock(state_->m);
  return state_->seen;
}

std::size_t ScriptedHttpServer::connections() const {
  return server_->connections();
}

std::size_t ScriptedHttpServer::resumed_handshakes() const {
  return state_->resumed.load();
}

std::string ScriptedHttpServer::origin(const std::string& host) const {
  return std::string(state_->tls ? "https://" : "http://") + host + ":" + std::to_string(port());
}

} // namespace zelvik::test
