// Round trips per second over the dev host's bridge, beside a plain Boost.Beast WebSocket echo
// server in the same process: the page's client sends a call carrying a 17 KiB state and reads the
// 17 KiB answer, as write_state followed by read_state moves it. Medians of alternating runs; the
// ratio is the median of each pair's ratio (one run of each, one after the other), so that a shift
// of the machine's speed between runs reaches both sides of a pair.
#include "devhost/server.h"
#include "framework/app_config.h"
#include "framework/generated_context.h"
#include "framework/runtime.h"
#include "median.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

using namespace zelvik;
using bench::median;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRoundTrips = 2000; // about 0.2 s a run: long enough to smooth the scheduler's noise
constexpr int kRuns = 9;

// The reference: one thread, one connection at a time, every text frame sent straight back.
class EchoServer {
public:
  EchoServer() : acceptor_(io_, {asio::ip::address_v4::loopback(), 0}) {
    thread_ = std::thread([this] { serve(); });
  }
  ~EchoServer() {
    stopping_ = true;
    beast::error_code ec;
    tcp::socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
  void serve() {
    while (!stopping_) {
      beast::error_code ec;
      tcp::socket s(io_);
      acceptor_.accept(s, ec);
      if (ec || stopping_)
        return;
      s.set_option(tcp::no_delay(true), ec);
      websocket::stream<tcp::socket> ws(std::move(s));
      ws.accept(ec);
      beast::flat_buffer buffer;
      while (!ec) {
        ws.read(buffer, ec);
        if (ec)
          break;
        ws.text(true);
        ws.write(buffer.data(), ec);
        buffer.consume(buffer.size());
      }
    }
  }

  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Opens a bridge, runs the round trips, answers the rate (0 on any failure).
double round_trips_per_second(std::uint16_t port, const std::string& target,
                              const std::string& origin, const std::string& message) {
  asio::io_context io;
  websocket::stream<tcp::socket> ws(io);
  beast::error_code ec;
  beast::get_lowest_layer(ws).connect({asio::ip::address_v4::loopback(), port}, ec);
  if (ec)
    return 0;
  beast::get_lowest_layer(ws).set_option(tcp::no_delay(true), ec);
  ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
    if (!origin.empty())
      req.set(beast::http::field::origin, origin);
  }));
  ws.handshake("127.0.0.1:" + std::to_string(port), target, ec);
  if (ec)
    return 0;
  ws.text(true);
  beast::flat_buffer buffer;
  const auto start = Clock::now();
  for (int i = 0; i < kRoundTrips; ++i) {
    ws.write(asio::buffer(message), ec);
    if (!ec)
      ws.read(buffer, ec);
    if (ec)
      return 0;
    buffer.consume(buffer.size());
  }
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  ws.close(websocket::close_code::normal, ec);
  return kRoundTrips / s;
}

} // namespace

int main() {
  auto config = fw::parse_app_config(generated::app_config_json());
  if (!config)
    return 1;
  fw::Runtime runtime(2, 1);
  std::optional<fw::Application> app;
  app.emplace(*config, fw::AppPaths{}, runtime);
  app->bridge().set_dispatcher([](fw::Call& call) {
    if (call.name != "echo")
      return false;
    call.reply->ok(OJson(call.args));
    return true;
  });
  auto started = devhost::Server::start(*app, {});
  if (!started)
    return 2;
  auto& server = **started;
  EchoServer echo;

  const std::string state(17 * 1024, 'x');
  const std::string call = Json{{"id", 1}, {"cmd", "echo"}, {"args", {{"state", state}}}}.dump();
  std::vector<double> host, reference, pairs;
  for (int i = 0; i < kRuns; ++i) {
    host.push_back(round_trips_per_second(server.port(), "/bridge?token=" + server.token(),
                                          server.origin(), call));
    reference.push_back(round_trips_per_second(echo.port(), "/", "", call));
    if (reference.back() > 0)
      pairs.push_back(host.back() / reference.back());
  }
  const double h = median(host), r = median(reference);
  std::printf("dev host bridge, 17 KiB call + 17 KiB reply: median %.0f round trips/s over %d runs\n",
              h, kRuns);
  std::printf("plain Beast WebSocket echo, same messages:   median %.0f round trips/s\n", r);
  std::printf("ratio dev host / echo: %.2f (median of each pair's ratio; of the medians %.2f)\n",
              median(pairs), r > 0 ? h / r : 0.0);
  server.stop();
  runtime.shutdown();
  return 0;
}
