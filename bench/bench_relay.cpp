// The Telegram relay on loopback, in both of its modes: bulk throughput through one and several
// sessions, 64-byte round trips and the set-up of a session. Each figure is printed beside its
// reference from the same run, and the ratio:
// - TCP mode (Telegram reached over plain TCP after the WebSocket attempts fail at once) against a
//   plain Asio TCP forward with the relay's 16 KiB buffers and no crypto, between the same client
//   and the same data centre;
// - WebSocket mode (TLS WebSocket to the data centre) against a straight TLS WebSocket client that
//   opens as the relay does and talks to the same data centre itself.
// The client and the data centre do the same cipher work in each pair, so the difference is the
// relay's own: the opening, its two cipher passes per byte, the extra hop and its scheduling.
#include "fakes/fake_protected_data.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"
#include "telegram/relay.h"
#include "telegram/tls_roots.h"
#include "util/secure_buffer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zelvik;
using namespace zelvik::telegram;
using namespace boost::asio::experimental::awaitable_operators;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kTok = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kChunk = 16 * 1024;
constexpr std::size_t kMiB = 1 << 20;
// One bulk packet is 64 KiB in the intermediate framing (a 4-byte length, then the payload):
// TCP mode carries it as bytes, WebSocket mode sends it as one message.
constexpr std::size_t kHeader = 4;
constexpr std::size_t kPacket = 64 * 1024 - kHeader;
constexpr const char* kWsHost = "kws2.bench";

// The framed packet: its little-endian length, then `payload` bytes of `fill`.
void frame_packet(std::span<std::uint8_t> out, std::uint8_t fill) {
  const std::size_t n = out.size() - kHeader;
  for (std::size_t i = 0; i < kHeader; ++i)
    out[i] = static_cast<std::uint8_t>(n >> (8 * i));
  std::fill(out.begin() + kHeader, out.end(), fill);
}

bool is_packet(std::span<const std::uint8_t> in, std::uint8_t fill) {
  const std::size_t n = in.size() - kHeader;
  for (std::size_t i = 0; i < kHeader; ++i)
    if (in[i] != static_cast<std::uint8_t>(n >> (8 * i)))
      return false;
  return in[kHeader] == fill && in.back() == fill;
}

// The data centre's side of the obfuscated transport over TCP: every byte back, decrypted and
// re-encrypted.
asio::awaitable<void> echo_dc(tcp::socket s) {
  Record opening{};
  auto [ec, n] = co_await asio::async_read(s, asio::buffer(opening), kTok);
  if (ec)
    co_return;
  CipherPair pair = derive_cipher_pair(opening, nullptr);
  pair.first.apply(opening);
  s.set_option(tcp::no_delay(true), ec);
  std::vector<std::uint8_t> buf(kChunk);
  for (;;) {
    auto [rec, got] = co_await s.async_read_some(asio::buffer(buf), kTok);
    if (rec)
      co_return;
    std::span<std::uint8_t> bytes(buf.data(), got);
    pair.first.apply(bytes);
    pair.second.apply(bytes);
    auto [wec, w] = co_await asio::async_write(s, asio::buffer(bytes.data(), got), kTok);
    if (wec)
      co_return;
  }
}

using WsStream = websocket::stream<asio::ssl::stream<tcp::socket>>;

// What both WebSocket ends here agree on, as the relay and the data centre do: the "binary"
// subprotocol in the upgrade (the request on the client, the answer on the server), messages up to
// the relay's limit, and each message written as one frame.
void speak_binary_ws(WsStream& ws) {
  ws.set_option(websocket::stream_base::decorator([](auto& upgrade) {
    upgrade.set(beast::http::field::sec_websocket_protocol, "binary");
  }));
  ws.read_message_max(kMaxWsMessage);
  ws.auto_fragment(false);
}

// The same over TLS WebSocket (Boost.Beast's server): the opening is the first binary message,
// then every message goes back whole, decrypted and re-encrypted.
test::LoopbackServer::Handler echo_ws_dc(asio::ssl::context& tls) {
  return [&tls](tcp::socket s) -> asio::awaitable<void> {
    error_code ec;
    s.set_option(tcp::no_delay(true), ec);
    WsStream ws(std::move(s), tls);
    auto [hec] = co_await ws.next_layer().async_handshake(asio::ssl::stream_base::server, kTok);
    if (hec)
      co_return;
    speak_binary_ws(ws);
    auto [aec] = co_await ws.async_accept(kTok);
    if (aec)
      co_return;
    ws.binary(true);
    beast::flat_buffer buf;
    auto [oec, on] = co_await ws.async_read(buf, kTok);
    if (oec || buf.size() != kRecordSize)
      co_return;
    Record opening{};
    asio::buffer_copy(asio::buffer(opening), buf.data());
    CipherPair pair = derive_cipher_pair(opening, nullptr);
    pair.first.apply(opening);
    for (;;) {
      buf.clear();
      auto [rec, got] = co_await ws.async_read(buf, kTok);
      if (rec)
        co_return;
      std::span<std::uint8_t> bytes(static_cast<std::uint8_t*>(buf.data().data()), buf.size());
      pair.first.apply(bytes);
      pair.second.apply(bytes);
      auto [wec, w] = co_await ws.async_write(buf.data(), kTok);
      if (wec)
        co_return;
    }
  };
}

asio::awaitable<void> pipe_bytes(tcp::socket& from, tcp::socket& to) {
  std::vector<std::uint8_t> buf(kChunk);
  for (;;) {
    auto [rec, got] = co_await from.async_read_some(asio::buffer(buf), kTok);
    if (rec)
      co_return;
    auto [wec, w] = co_await asio::async_write(to, asio::buffer(buf.data(), got), kTok);
    if (wec)
      co_return;
  }
}

// The TCP mode's reference: the same bytes forwarded as they are.
test::LoopbackServer::Handler plain_forward(std::uint16_t dc_port) {
  return [dc_port](tcp::socket client) -> asio::awaitable<void> {
    tcp::socket up(client.get_executor());
    auto [ec] = co_await up.async_connect({asio::ip::make_address("127.0.0.3"), dc_port}, kTok);
    if (ec)
      co_return;
    client.set_option(tcp::no_delay(true), ec);
    up.set_option(tcp::no_delay(true), ec);
    co_await (pipe_bytes(client, up) || pipe_bytes(up, client));
  };
}

// A blocking client that opens as Telegram Desktop does (with the secret, towards the relay) or
// as the relay does (without, straight through the plain forward).
class Client {
public:
  Client(std::uint16_t port, const RelayKey* secret)
      : init_(build_client_init(2, Tag::Intermediate, secret, system_random())) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval tv{20, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && send_all(init_.wire);
  }
  ~Client() { ::close(fd_); }
  bool ok() const { return ok_; }

  bool send(std::span<std::uint8_t> plain) {
    init_.encrypt.apply(plain);
    return send_all(plain);
  }
  bool receive(std::span<std::uint8_t> out) {
    std::size_t have = 0;
    while (have < out.size()) {
      const ssize_t n = ::recv(fd_, out.data() + have, out.size() - have, 0);
      if (n <= 0)
        return ok_ = false;
      have += static_cast<std::size_t>(n);
    }
    init_.decrypt.apply(out);
    return true;
  }
  // Both directions at once: `packets` bulk packets out on a thread of their own, and back.
  bool duplex(std::size_t packets) {
    bool sent_all = true;
    std::thread writer([&] {
      std::vector<std::uint8_t> out(kHeader + kPacket);
      for (std::size_t i = 0; i < packets && sent_all; ++i) {
        frame_packet(out, 0x5A); // sending encrypts in place
        sent_all = send(out);
      }
    });
    std::vector<std::uint8_t> in(kHeader + kPacket);
    bool fine = true;
    for (std::size_t i = 0; i < packets && fine; ++i)
      fine = receive(in) && is_packet(in, 0x5A);
    if (!fine)
      ::shutdown(fd_, SHUT_RDWR); // the writer must not wait on a session that broke
    writer.join();
    return fine && sent_all;
  }
  bool round_trip(std::span<std::uint8_t> packet) { return send(packet) && receive(packet); }

private:
  bool send_all(std::span<const std::uint8_t> b) {
    std::size_t sent = 0;
    while (sent < b.size()) {
      const ssize_t n = ::send(fd_, b.data() + sent, b.size() - sent, MSG_NOSIGNAL);
      if (n <= 0)
        return ok_ = false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  ClientInit init_;
  int fd_ = -1;
  bool ok_ = false;
};

// The WebSocket mode's reference: a client that opens towards the data centre as the relay does
// (TLS with the server name checked, the upgrade to "binary", its own opening without a secret)
// and sends each packet as one message, on Boost.Beast's client.
class StraightWsClient {
public:
  StraightWsClient(std::uint16_t port, asio::ssl::context* tls)
      : ws_(io_, *tls), init_(build_client_init(2, Tag::Intermediate, nullptr, system_random())) {
    error_code ec;
    auto& socket = ws_.next_layer().next_layer();
    socket.connect({asio::ip::make_address("127.0.0.2"), port}, ec);
    if (ec)
      return;
    socket.set_option(tcp::no_delay(true), ec);
    SSL* ssl = ws_.next_layer().native_handle();
    SSL_set_tlsext_host_name(ssl, kWsHost);
    SSL_set1_host(ssl, kWsHost);
    ws_.next_layer().handshake(asio::ssl::stream_base::client, ec);
    if (ec)
      return;
    speak_binary_ws(ws_);
    ws_.write_buffer_bytes(2 * (kHeader + kPacket)); // a whole packet is masked in one piece
    ws_.handshake(kWsHost, "/apiws", ec);
    if (ec)
      return;
    ws_.binary(true);
    ws_.write(asio::buffer(init_.wire), ec);
    ok_ = !ec;
  }
  bool ok() const { return ok_; }

  bool round_trip(std::span<std::uint8_t> packet) {
    error_code ec;
    init_.encrypt.apply(packet);
    ws_.write(asio::buffer(packet.data(), packet.size()), ec);
    if (ec)
      return false;
    beast::flat_buffer in;
    ws_.read(in, ec);
    if (ec || in.size() != packet.size())
      return false;
    asio::buffer_copy(asio::buffer(packet.data(), packet.size()), in.data());
    init_.decrypt.apply(packet);
    return true;
  }

  bool duplex(std::size_t packets) {
    bool fine = true;
    auto writer = [&]() -> asio::awaitable<void> {
      std::vector<std::uint8_t> out(kHeader + kPacket);
      for (std::size_t i = 0; i < packets && fine; ++i) {
        frame_packet(out, 0x5A);
        init_.encrypt.apply(out);
        auto [ec, n] = co_await ws_.async_write(asio::buffer(out), kTok);
        fine = fine && !ec;
      }
    };
    auto reader = [&]() -> asio::awaitable<void> {
      beast::flat_buffer in;
      for (std::size_t i = 0; i < packets && fine; ++i) {
        in.clear();
        auto [ec, n] = co_await ws_.async_read(in, kTok);
        std::span<std::uint8_t> got(static_cast<std::uint8_t*>(in.data().data()), in.size());
        fine = !ec && got.size() == kHeader + kPacket;
        if (fine) {
          init_.decrypt.apply(got);
          fine = is_packet(got, 0x5A);
        }
      }
    };
    asio::co_spawn(io_, writer() && reader(), asio::detached);
    io_.run();
    return fine;
  }

private:
  asio::io_context io_;
  WsStream ws_;
  ClientInit init_;
  bool ok_ = false;
};

// One way to the echo data centre, as the measurements see it.
struct Path {
  // A fresh session of the path: `bytes` each way (MiB/s each way, 0 when it broke).
  std::function<double(std::size_t bytes)> bulk_session;
  // One session: `count` 64-byte round trips, in microseconds each.
  std::function<std::vector<double>(int count)> round_trips;
  // Connect, open, one 64-byte round trip, close: true when it worked.
  std::function<bool()> set_up;
};

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

double cpu_seconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The three measurements of one kind of client.
template <class C, class... Args> Path path_of(Args... args) {
  Path p;
  p.bulk_session = [=](std::size_t bytes) {
    C c(args...);
    if (!c.ok())
      return 0.0;
    const auto start = Clock::now();
    const std::size_t packets = bytes / (kHeader + kPacket);
    if (!c.duplex(packets)) {
      std::fprintf(stderr, "bench_relay: a session broke\n");
      return 0.0;
    }
    return static_cast<double>(packets * (kHeader + kPacket)) / kMiB / seconds_since(start);
  };
  p.round_trips = [=](int count) {
    C c(args...);
    std::vector<double> us;
    std::array<std::uint8_t, kHeader + 64> packet{};
    for (int i = 0; i < count && c.ok(); ++i) {
      frame_packet(packet, static_cast<std::uint8_t>(i));
      const auto t = Clock::now();
      if (!c.round_trip(packet) || !is_packet(packet, static_cast<std::uint8_t>(i)))
        break;
      us.push_back(seconds_since(t) * 1e6);
    }
    return us;
  };
  p.set_up = [=] {
    C c(args...);
    std::array<std::uint8_t, kHeader + 64> packet{};
    frame_packet(packet, 1);
    return c.ok() && c.round_trip(packet) && is_packet(packet, 1);
  };
  return p;
}

struct Bulk {
  double aggregate = 0, min = 0, mean = 0, cpu_per_gib = 0;
};

Bulk bulk(const Path& p, int sessions, std::size_t bytes_each) {
  std::vector<double> rates(static_cast<std::size_t>(sessions));
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  const double cpu0 = cpu_seconds();
  for (int i = 0; i < sessions; ++i)
    threads.emplace_back(
        [&, i] { rates[static_cast<std::size_t>(i)] = p.bulk_session(bytes_each); });
  for (auto& t : threads)
    t.join();
  const double wall = seconds_since(start);
  const double moved_gib = 2.0 * static_cast<double>(bytes_each) * sessions / (1 << 30);
  Bulk b;
  b.aggregate = static_cast<double>(bytes_each) * sessions / kMiB / wall;
  b.min = *std::min_element(rates.begin(), rates.end());
  for (double v : rates)
    b.mean += v / sessions;
  b.cpu_per_gib = (cpu_seconds() - cpu0) / moved_gib;
  return b;
}

// p50 and p99 of `count` round trips through one session, in microseconds.
std::pair<double, double> round_trips(const Path& p, int count) {
  std::vector<double> us = p.round_trips(count);
  if (us.empty())
    return {0, 0};
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

// The median of `count` set-ups, in microseconds.
double set_up(const Path& p, int count) {
  std::vector<double> us;
  for (int i = 0; i < count; ++i) {
    const auto t = Clock::now();
    if (p.set_up())
      us.push_back(seconds_since(t) * 1e6);
  }
  if (us.empty())
    return 0;
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}

// `runs` alternating runs of the subject and the reference; the median of each.
template <class F>
auto alternating(int runs, F measure, const Path& subject, const Path& reference) {
  using Figure = decltype(measure(subject));
  std::vector<Figure> s, r;
  for (int i = 0; i < runs; ++i) {
    s.push_back(measure(subject));
    r.push_back(measure(reference));
  }
  auto median = [](std::vector<Figure>& v) {
    std::sort(v.begin(), v.end(), [](const Figure& a, const Figure& b) {
      if constexpr (std::is_same_v<Figure, Bulk>)
        return a.aggregate < b.aggregate;
      else
        return a < b;
    });
    return v[v.size() / 2];
  };
  return std::pair{median(s), median(r)};
}

double ratio(double subject, double reference) {
  return reference > 0 ? subject / reference : 0;
}

// Every figure of one mode, the relay beside its reference.
void measure(const char* mode, const Path& relay, const Path& reference) {
  constexpr int kRuns = 5;
  struct Row {
    int sessions;
    std::size_t each;
  };
  for (const Row row : {Row{1, 256 * kMiB}, Row{8, 32 * kMiB}, Row{32, 8 * kMiB}}) {
    const auto [s, f] = alternating(
        kRuns, [&](const Path& p) { return bulk(p, row.sessions, row.each); }, relay, reference);
    std::printf("%s: bulk echo, %2d session(s) x %3zu MiB each way: relay %7.0f MiB/s, reference "
                "%7.0f MiB/s, ratio %.2f; fairness min/mean relay %.2f, reference %.2f; process "
                "CPU-s/GiB relay %.2f, reference %.2f\n",
                mode, row.sessions, row.each / kMiB, s.aggregate, f.aggregate,
                ratio(s.aggregate, f.aggregate), ratio(s.min, s.mean), ratio(f.min, f.mean),
                s.cpu_per_gib, f.cpu_per_gib);
  }
  const auto [srt, frt] = alternating(
      kRuns, [](const Path& p) { return round_trips(p, 10000); }, relay, reference);
  const auto [s50, s99] = srt;
  const auto [f50, f99] = frt;
  std::printf("%s: 64-byte round trip (10000): relay p50 %.1f us p99 %.1f us, reference p50 %.1f "
              "us p99 %.1f us; added p50 %.1f us, p99 %.1f us; ratio p50 %.2f\n",
              mode, s50, s99, f50, f99, s50 - f50, s99 - f99, ratio(s50, f50));
  const auto [su, fu] = alternating(
      kRuns, [](const Path& p) { return set_up(p, 200); }, relay, reference);
  std::printf("%s: session set-up (connect, opening, first round trip; median of 200): relay %.0f "
              "us, reference %.0f us, ratio %.2f\n",
              mode, su, fu, ratio(su, fu));
}

// A relay started as telegram_start starts it, with the given way to Telegram.
class RelayUnderTest {
public:
  explicit RelayUnderTest(std::shared_ptr<UpstreamConfig> upstream) {
    RelayEnvironment env;
    env.data_dir = [this] { return std::optional(dir_.path()); };
    env.sealing = [this]() -> std::shared_ptr<platform::ProtectedData> { return sealing_; };
    env.opener = [] { return std::shared_ptr<platform::Opener>(); };
    env.active_proxy = [] { return std::optional<core::ActiveProxy>(); };
    env.listener.default_port = 0;
    env.upstream = std::move(upstream);
    relay_ = std::make_unique<Relay>(runtime_, std::move(env));
    auto started =
        asio::co_spawn(runtime_.executor(), relay_->start(transition_), asio::use_future).get();
    const auto blob = test::read_file(dir_.path() / "telegram.key");
    auto plain = sealing_->unseal(util::as_bytes(blob));
    if (!started || !started->port || !plain || plain->size() != kSecretSize)
      return;
    port_ = *started->port;
    key_ = RelayKey(std::span<const std::uint8_t, kSecretSize>(plain->data(), kSecretSize));
  }
  ~RelayUnderTest() {
    asio::co_spawn(runtime_.executor(), relay_->stop(), asio::use_future).get();
    runtime_.shutdown();
  }
  bool ok() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  const RelayKey* key() const { return &key_; }

private:
  test::TempDir dir_{"zelvik-bench-relay"};
  std::shared_ptr<fakes::FakeProtectedData> sealing_ = std::make_shared<fakes::FakeProtectedData>();
  fw::Runtime runtime_{4, 2};
  core::NetworkTransition transition_;
  std::unique_ptr<Relay> relay_;
  std::uint16_t port_ = 0;
  RelayKey key_;
};

std::shared_ptr<UpstreamConfig> bench_upstream(std::uint16_t port) {
  auto upstream = std::make_shared<UpstreamConfig>();
  upstream->data_centres = {{2, 2, "127.0.0.3"}};
  upstream->port = port;
  upstream->ws_suffix = "bench";
  upstream->ws_fallback = "127.0.0.4"; // nothing listens there
  return upstream;
}

} // namespace

// With an argument "tcp" or "ws", only that mode is measured.
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("Telegram relay on loopback (medians of 5 alternating runs; bulk packets of %zu KiB "
              "framed)\n",
              (kHeader + kPacket) / 1024);
  if (only.empty() || only == "tcp") {
    test::LoopbackServer dc(echo_dc, 4, true, 128, false, "127.0.0.3");
    test::LoopbackServer forward(plain_forward(dc.port()), 4);
    auto upstream = bench_upstream(dc.port());
    // No WebSocket host resolves: the attempts fail at once and the session goes over TCP.
    upstream->resolve = [](const std::string&) { return std::vector<asio::ip::address>{}; };
    RelayUnderTest relay(upstream);
    if (!relay.ok()) {
      std::printf("bench_relay: the relay did not start\n");
      return 1;
    }
    std::printf("TCP mode; reference: plain Asio forward, 16 KiB buffers, no crypto\n");
    measure("tcp", path_of<Client>(relay.port(), relay.key()),
            path_of<Client>(forward.port(), static_cast<const RelayKey*>(nullptr)));
  }
  if (only.empty() || only == "ws") {
    const test::TestCa ca({kWsHost});
    asio::ssl::context server_tls(asio::ssl::context::tls_server);
    server_tls.use_certificate_chain_file(ca.cert_file());
    server_tls.use_private_key_file(ca.key_file(), asio::ssl::context::pem);
    test::LoopbackServer dc(echo_ws_dc(server_tls), 4, true, 128, false, "127.0.0.2");
    asio::ssl::context client_tls(asio::ssl::context::tls_client);
    client_tls.set_verify_mode(asio::ssl::verify_peer);
    client_tls.load_verify_file(ca.ca_file());
    auto upstream = bench_upstream(dc.port());
    upstream->resolve = [](const std::string& host) {
      return host == kWsHost ? std::vector{asio::ip::make_address("127.0.0.2")}
                             : std::vector<asio::ip::address>{};
    };
    upstream->trust = store_from_pem(test::read_file(ca.ca_file()));
    RelayUnderTest relay(upstream);
    if (!relay.ok()) {
      std::printf("bench_relay: the relay did not start\n");
      return 1;
    }
    std::printf(
        "WebSocket mode (TLS 1.3); reference: a straight TLS WebSocket client (Boost.Beast) "
        "to the same data centre\n");
    asio::ssl::context* tls = &client_tls;
    measure("ws", path_of<Client>(relay.port(), relay.key()),
            path_of<StraightWsClient>(dc.port(), tls));
  }
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  std::printf("peak RSS of the whole process: %ld MiB\n", u.ru_maxrss / 1024);
  return 0;
}
