#pragma once
// A page on the other end of the dev host's bridge: blocking calls on its own io_context, with a
// small Beast client.
#include "framework/json.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <optional>
#include <string>

namespace zelvik::test {

class PageClient {
public:
  using tcp = boost::asio::ip::tcp;
  // Opens the bridge; the handshake answer is kept so that refusals can be checked.
  PageClient(std::uint16_t port, const std::string& target, std::optional<std::string> origin)
      : ws_(io_) {
    namespace http = boost::beast::http;
    namespace websocket = boost::beast::websocket;
    boost::beast::get_lowest_layer(ws_).connect({boost::asio::ip::address_v4::loopback(), port});
    ws_.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
      if (origin)
        req.set(http::field::origin, *origin);
    }));
    ws_.read_message_max(256u << 20);
    ws_.handshake(response_, "127.0.0.1:" + std::to_string(port), target, error_);
  }

  bool open() const { return !error_; }
  unsigned handshake_status() const { return response_.result_int(); }

  void send(const std::string& text) {
    ws_.text(true);
    ws_.write(boost::asio::buffer(text));
  }
  // The next text frame; none when the server closed the bridge.
  std::optional<Json> read() {
    boost::beast::flat_buffer buffer;
    boost::beast::error_code ec;
    ws_.read(buffer, ec);
    if (ec)
      return std::nullopt;
    return Json::parse(boost::beast::buffers_to_string(buffer.data()));
  }
  // Sends one call and answers its reply, skipping events; null when the bridge closed first.
  Json call(std::uint64_t id, const std::string& cmd, Json args = Json::object()) {
    send(Json{{"id", id}, {"cmd", cmd}, {"args", std::move(args)}}.dump());
    while (auto reply = read())
      if (reply->contains("id"))
        return *reply;
    return Json();
  }
  boost::beast::websocket::close_reason close_reason() const { return ws_.reason(); }
  // Stops sending (the server reads the end of the stream) but goes on receiving.
  void half_close() { boost::beast::get_lowest_layer(ws_).shutdown(tcp::socket::shutdown_send); }
  // Reads frames until the server closes the bridge.
  void read_until_closed() {
    while (read())
      ;
  }

private:
  boost::asio::io_context io_;
  boost::beast::websocket::stream<tcp::socket> ws_;
  boost::beast::websocket::response_type response_;
  boost::beast::error_code error_;
};

} // namespace zelvik::test
