// The Telegram relay on loopback, in TCP mode (Telegram reached over plain TCP after the WebSocket
// attempts fail at once): bulk throughput through one and several sessions, 64-byte round trips
// and the set-up of a session. Each figure is printed beside its reference from the same run, a
// plain Asio TCP forward with the relay's 16 KiB buffers and no crypto, between the same client
// and the same data centre, and the ratio. The client and the data centre do the same cipher work
// in both, so the difference is the relay's own: the opening, its two cipher passes per byte and
// its scheduling.
#include "fakes/fake_protected_data.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "telegram/relay.h"
#include "util/secure_buffer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zelvik;
using namespace zelvik::telegram;
using namespace boost::asio::experimental::awaitable_operators;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kTok = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kChunk = 16 * 1024;

// The data centre's side of the obfuscated transport: every byte back, decrypted and re-encrypted.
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

// The reference: the same bytes forwarded as they are.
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

struct Route {
  std::uint16_t port;
  const RelayKey* secret;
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

// `bytes` each way through one session; its rate in MiB/s, or 0 when the session broke.
double bulk_session(const Route& r, std::size_t bytes) {
  Client c(r.port, r.secret);
  if (!c.ok())
    return 0;
  const auto start = Clock::now();
  bool sent_all = true;
  std::thread writer([&] {
    std::vector<std::uint8_t> chunk(64 * 1024);
    for (std::size_t sent = 0; sent < bytes && sent_all; sent += chunk.size()) {
      std::fill(chunk.begin(), chunk.end(), 0x5A); // sending encrypts in place
      sent_all = c.send(std::span(chunk).first(std::min(chunk.size(), bytes - sent)));
    }
  });
  std::vector<std::uint8_t> in(64 * 1024);
  bool fine = true;
  for (std::size_t got = 0; got < bytes && fine; got += in.size()) {
    fine = c.receive(std::span(in).first(std::min(in.size(), bytes - got)));
    fine = fine && in[0] == 0x5A;
  }
  if (!fine)
    std::fprintf(stderr, "bench_relay: a session broke (%s)\n", in[0] == 0x5A ? "closed" : "bytes");
  writer.join();
  return fine && sent_all ? static_cast<double>(bytes) / (1 << 20) / seconds_since(start) : 0;
}

struct Bulk {
  double aggregate = 0, min = 0, mean = 0, cpu_per_gib = 0;
};

Bulk bulk(const Route& r, int sessions, std::size_t bytes_each) {
  std::vector<double> rates(static_cast<std::size_t>(sessions));
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  const double cpu0 = cpu_seconds();
  for (int i = 0; i < sessions; ++i)
    threads.emplace_back([&, i] { rates[static_cast<std::size_t>(i)] = bulk_session(r, bytes_each); });
  for (auto& t : threads)
    t.join();
  const double wall = seconds_since(start);
  const double moved_gib = 2.0 * static_cast<double>(bytes_each) * sessions / (1 << 30);
  Bulk b;
  b.aggregate = static_cast<double>(bytes_each) * sessions / (1 << 20) / wall;
  b.min = *std::min_element(rates.begin(), rates.end());
  for (double v : rates)
    b.mean += v / sessions;
  b.cpu_per_gib = (cpu_seconds() - cpu0) / moved_gib;
  return b;
}

// Round trips of 64-byte packets through one session, in microseconds: p50 and p99.
std::pair<double, double> round_trips(const Route& r, int count) {
  Client c(r.port, r.secret);
  std::vector<double> us;
  std::array<std::uint8_t, 64> packet{};
  for (int i = 0; i < count && c.ok(); ++i) {
    packet.fill(static_cast<std::uint8_t>(i));
    const auto t = Clock::now();
    if (!c.send(packet) || !c.receive(packet))
      break;
    us.push_back(seconds_since(t) * 1e6);
  }
  if (us.empty())
    return {0, 0};
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

// Connect, open, one 64-byte round trip, close: microseconds, median of `count`.
double set_up(const Route& r, int count) {
  std::vector<double> us;
  for (int i = 0; i < count; ++i) {
    const auto t = Clock::now();
    Client c(r.port, r.secret);
    std::array<std::uint8_t, 64> packet{};
    if (c.ok() && c.send(packet) && c.receive(packet))
      us.push_back(seconds_since(t) * 1e6);
  }
  if (us.empty())
    return 0;
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}

// `runs` alternating runs of the subject and the reference; the median of each.
template <class F> auto alternating(int runs, F measure, const Route& subject, const Route& reference) {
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

} // namespace

int main() {
  test::LoopbackServer dc(echo_dc, 4, true, 128, false, "127.0.0.3");
  test::LoopbackServer forward(plain_forward(dc.port()), 4);

  test::TempDir dir("zelvik-bench-relay");
  auto sealing = std::make_shared<fakes::FakeProtectedData>();
  auto upstream = std::make_shared<UpstreamConfig>();
  upstream->data_centres = {{2, 2, "127.0.0.3"}};
  upstream->port = dc.port();
  upstream->ws_suffix = "bench";
  upstream->ws_fallback = "127.0.0.4"; // nothing listens there: the WebSocket attempts fail at once
  upstream->resolve = [](const std::string&) { return std::vector<asio::ip::address>{}; };
  RelayEnvironment env;
  env.data_dir = [&] { return std::optional(dir.path()); };
  env.sealing = [&]() -> std::shared_ptr<platform::ProtectedData> { return sealing; };
  env.opener = [] { return std::shared_ptr<platform::Opener>(); };
  env.active_proxy = [] { return std::optional<core::ActiveProxy>(); };
  env.listener.default_port = 0;
  env.upstream = upstream;
  fw::Runtime runtime(4, 2);
  core::NetworkTransition transition;
  Relay relay(runtime, std::move(env));
  auto started = asio::co_spawn(runtime.executor(), relay.start(transition), asio::use_future).get();
  if (!started || !started->port) {
    std::printf("bench_relay: the relay did not start\n");
    return 1;
  }
  const auto blob = test::read_file(dir.path() / "telegram.key");
  auto plain = sealing->unseal(util::as_bytes(blob));
  if (!plain || plain->size() != kSecretSize) {
    std::printf("bench_relay: no relay key\n");
    return 1;
  }
  const RelayKey key(std::span<const std::uint8_t, kSecretSize>(plain->data(), kSecretSize));
  const Route subject{*started->port, &key};
  const Route reference{forward.port(), nullptr};

  constexpr int kRuns = 5;
  std::printf("Telegram relay, TCP mode, on loopback; reference: plain Asio forward, 16 KiB buffers, "
              "no crypto (medians of %d alternating runs)\n",
              kRuns);
  constexpr std::size_t kMiB = 1 << 20;
  struct Row {
    int sessions;
    std::size_t each;
  };
  for (const Row row : {Row{1, 256 * kMiB}, Row{8, 32 * kMiB}, Row{32, 8 * kMiB}}) {
    const auto [s, f] = alternating(
        kRuns, [&](const Route& r) { return bulk(r, row.sessions, row.each); }, subject, reference);
    std::printf("bulk echo, %2d session(s) x %3zu MiB each way: relay %7.0f MiB/s, reference %7.0f "
                "MiB/s, ratio %.2f; fairness min/mean relay %.2f, reference %.2f; process CPU-s/GiB "
                "relay %.2f, reference %.2f\n",
                row.sessions, row.each / kMiB, s.aggregate, f.aggregate, ratio(s.aggregate, f.aggregate),
                ratio(s.min, s.mean), ratio(f.min, f.mean), s.cpu_per_gib, f.cpu_per_gib);
  }
  const auto [srt, frt] = alternating(
      kRuns, [](const Route& r) { return round_trips(r, 10000); }, subject, reference);
  const auto [s50, s99] = srt;
  const auto [f50, f99] = frt;
  std::printf("64-byte round trip (10000): relay p50 %.1f us p99 %.1f us, reference p50 %.1f us p99 "
              "%.1f us; added p50 %.1f us, p99 %.1f us; ratio p50 %.2f\n",
              s50, s99, f50, f99, s50 - f50, s99 - f99, ratio(s50, f50));
  const auto [su, fu] = alternating(kRuns, [](const Route& r) { return set_up(r, 200); }, subject,
                                    reference);
  std::printf("session set-up (connect, opening, first round trip; median of 200): relay %.0f us, "
              "reference %.0f us, ratio %.2f\n",
              su, fu, ratio(su, fu));
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  std::printf("peak RSS of the whole process: %ld MiB\n", u.ru_maxrss / 1024);

  asio::co_spawn(runtime.executor(), relay.stop(), asio::use_future).get();
  runtime.shutdown();
  return 0;
}
