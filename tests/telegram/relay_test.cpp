// The relay end to end on loopback: the commands' state, the test client's real handshake through
// the relay to the fake data centres over WebSocket and TCP, directly and through a SOCKS5 proxy,
// refusals, the session cap and route changes.
#include "relay_rig.h"
#include "util/text.h"

#include <atomic>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <semaphore>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace zelvik::telegram {
namespace {

using namespace std::chrono_literals;
using test::DcMode;
using test::ObfsClient;

bool eventually(const std::function<bool()>& f, std::chrono::milliseconds limit = 10s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (f())
      return true;
    std::this_thread::sleep_for(10ms);
  }
  return f();
}

bool port_refuses(std::uint16_t port) {
  ObfsClient c(port);
  return !c.connected();
}

// One packet there and back through the relay: the echo comes back as it was sent.
void expect_echo(ObfsClient& c, Tag tag, std::size_t size) {
  auto payload = test::pattern_bytes(size, static_cast<std::uint32_t>(size));
  c.send_packet(payload);
  auto framed = ObfsClient::frame(tag, payload);
  EXPECT_EQ(c.read(framed.size()), framed);
}

TEST(RelayCommands, StatusBeforeAnyStartIsNotRunning) {
  RelayRig rig;
  EXPECT_EQ(to_json(rig.status()).dump(), R"({"port":null,"connections":0,"paused":false})");
}

TEST(RelayCommands, SecondStartAnswersTheSameStatusWithoutASecondLoop) {
  RelayRig rig;
  auto first = rig.start();
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->port, rig.default_port);
  auto second = rig.start();
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(rig.spawns.load(), 1);
  EXPECT_EQ(test::read_file(rig.dir / "telegram.port").size(), 2u);
  rig.stop();
  EXPECT_TRUE(port_refuses(*first->port));
  EXPECT_EQ(rig.status(), RelayStatus{});
}

TEST(RelayCommands, StartRepublishesTheRouteFromTheActiveProxy) {
  RelayRig rig;
  rig.relay->route()->publish(RelayRoute::paused()); // a failed connect left it paused
  auto s = rig.start();
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->paused);
  EXPECT_EQ(rig.relay->route()->current(), RelayRoute::direct());
  rig.stop();
  rig.set_proxy(core::ActiveProxy{10808, core::ActiveProxy::Kind::Other});
  s = rig.start();
  ASSERT_TRUE(s);
  EXPECT_EQ(rig.relay->route()->current(), RelayRoute::via_core(10808));
  rig.relay->route()->publish(RelayRoute::paused());
  EXPECT_TRUE(rig.status().paused);
}

TEST(RelayCommands, StopWithoutARelayPublishesNothing) {
  RelayRig rig;
  auto receiver = rig.relay->route()->subscribe();
  const auto version = rig.relay->route()->version();
  rig.stop();
  EXPECT_EQ(rig.relay->route()->version(), version);
  EXPECT_EQ(receiver.seen(), version);
}

TEST(RelayCommands, OpenHandsTheProxyLinkToTheOpener) {
  RelayRig rig;
  EXPECT_FALSE(rig.run(rig.relay->open_link()));
  EXPECT_TRUE(rig.opener->opened().empty());
  // A stored secret 00 01 .. 0f.
  std::array<std::uint8_t, 16> k{};
  for (int i = 0; i < 16; ++i)
    k[i] = static_cast<std::uint8_t>(i);
  auto blob = rig.sealing->seal(k);
  test::write_file(rig.dir / "telegram.key", std::string(blob->begin(), blob->end()));
  auto s = rig.start();
  ASSERT_TRUE(s);
  EXPECT_TRUE(rig.run(rig.relay->open_link()));
  ASSERT_EQ(rig.opener->opened().size(), 1u);
  EXPECT_EQ(rig.opener->opened()[0], "tg://proxy?server=127.0.0.1&port=" +
                                         std::to_string(*s->port) +
                                         "&secret=dd000102030405060708090a0b0c0d0e0f");
}

TEST(RelayCommands, AfterShutdownStartAnswersClosed) {
  RelayRig rig;
  auto s = rig.start();
  ASSERT_TRUE(s);
  DataCentres dcs(rig, false);
  ObfsClient c(*s->port, rig.key(), 2, Tag::Intermediate);
  expect_echo(c, Tag::Intermediate, 16);
  rig.relay->shutdown(); // returns once the loop has ended
  EXPECT_TRUE(port_refuses(*s->port));
  EXPECT_TRUE(c.closed_within(5s));
  EXPECT_EQ(rig.relay->route()->current().tag, RelayRoute::Tag::Paused);
  auto again = rig.start();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "closed");
  EXPECT_EQ(rig.status(), RelayStatus{});
}

// A start that has passed its last look at the stopping flag when the exit's shutdown comes
// publishes its route while the shutdown waits for it, and the engine may publish during the exit;
// the route stays Paused all the same.
TEST(RelayCommands, AShutdownDuringAStartsLastStepLeavesTheRoutePaused) {
  RelayRig* self = nullptr;
  std::binary_semaphore in_gap{0};
  RelayRig rig([&](RelayEnvironment& env) {
    env.active_proxy = [&]() -> std::optional<core::ActiveProxy> {
      in_gap.release();
      // Hold the start here until the shutdown has set its flag and published Paused.
      for (int i = 0; i < 500 && self->relay->route()->current().tag != RelayRoute::Tag::Paused;
           ++i)
        std::this_thread::sleep_for(10ms);
      return std::nullopt;
    };
  });
  self = &rig;
  auto started = std::async(std::launch::async, [&] { return rig.start(); });
  ASSERT_TRUE(in_gap.try_acquire_for(5s));
  rig.relay->shutdown();
  auto s = started.get();
  ASSERT_TRUE(s); // it was past its check, so it ran, and the shutdown ended it
  EXPECT_EQ(rig.relay->route()->current().tag, RelayRoute::Tag::Paused);
  // The engine's commands during the exit (a core_stop publishes Direct) leave it so.
  rig.relay->route()->publish(RelayRoute::direct());
  EXPECT_EQ(rig.relay->route()->current().tag, RelayRoute::Tag::Paused);
  EXPECT_TRUE(port_refuses(*s->port));
  EXPECT_EQ(rig.status(), RelayStatus{});
}

TEST(RelayCommands, FailuresLeaveNoListenerOpen) {
  {
    RelayRig rig;
    rig.sealing->fail_seal = true;
    auto s = rig.start();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "storage");
    EXPECT_TRUE(port_refuses(rig.default_port));
  }
  {
    RelayRig rig;
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor busy(io, {boost::asio::ip::address_v4::loopback(), 0});
    const std::uint16_t port = busy.local_endpoint().port();
    test::write_file(rig.dir / "telegram.port",
                     std::string{static_cast<char>(port & 0xFF), static_cast<char>(port >> 8)});
    auto s = rig.start();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "bind");
    EXPECT_EQ(rig.status(), RelayStatus{});
  }
}

TEST(RelayCommands, StopDuringAStartWaitsForItAndEndsIt) {
  RelayRig rig;
  auto started = boost::asio::co_spawn(rig.runtime.executor(), rig.relay->start(rig.transition),
                                       boost::asio::use_future);
  auto stopped = boost::asio::co_spawn(rig.runtime.executor(), rig.relay->stop(),
                                       boost::asio::use_future);
  auto s = started.get();
  stopped.get();
  ASSERT_TRUE(s);
  // Whichever came first, no relay is left half-started: either stop found it or it still runs.
  auto now = rig.status();
  if (now.port)
    EXPECT_EQ(now.port, s->port);
  else
    EXPECT_TRUE(port_refuses(*s->port));
}

struct Path {
  const char* name;
  bool ws;
  bool socks;
};

class RelayPaths : public ::testing::TestWithParam<Path> {};

TEST_P(RelayPaths, CarriesTrafficBothWays) {
  const Path p = GetParam();
  RelayRig rig;
  test::Socks5Server socks;
  std::unique_ptr<DataCentres> direct;
  std::unique_ptr<test::FakeTcpDc> tcp_local;
  std::unique_ptr<test::FakeWsDc> ws_local;
  test::DcLog* log = nullptr;
  if (p.socks) {
    // The proxy reaches the stand-ins on 127.0.0.1 under the names the relay asks for.
    rig.upstream->port = 443;
    if (p.ws) {
      ws_local = std::make_unique<test::FakeWsDc>("127.0.0.1", dc_ca());
      socks.routes().map("kws2.test", 443, ws_local->port());
      log = &ws_local->log();
    } else {
      tcp_local = std::make_unique<test::FakeTcpDc>("127.0.0.1");
      socks.routes().map("127.0.0.3", 443, tcp_local->port());
      log = &tcp_local->log();
    }
    rig.set_proxy(core::ActiveProxy{socks.port(), core::ActiveProxy::Kind::Proxy});
  } else {
    direct = std::make_unique<DataCentres>(rig, p.ws);
    log = p.ws ? &direct->ws->log() : &direct->tcp->log();
  }
  auto s = rig.start();
  ASSERT_TRUE(s) << s.error();
  {
    ObfsClient c(*s->port, rig.key(), 2, Tag::Abridged);
    expect_echo(c, Tag::Abridged, 4);
    expect_echo(c, Tag::Abridged, 1024);
    expect_echo(c, Tag::Abridged, 256 * 1024);
    EXPECT_EQ(rig.status().connections, 1u);
    auto openings = log->seen_openings();
    ASSERT_EQ(openings.size(), 1u);
    EXPECT_EQ(openings[0].tag, 0xEF);
    EXPECT_EQ(openings[0].dc, 2);
  }
  EXPECT_TRUE(eventually([&] { return rig.status().connections == 0; }));
  if (p.socks) {
    auto targets = socks.targets();
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets.back(), p.ws ? "kws2.test:443" : "127.0.0.3:443");
  }
  if (p.ws) {
    auto requests = log->seen_messages();
    std::lock_guard lk(log->m);
    ASSERT_EQ(log->requests.size(), 1u);
    const std::string& r = log->requests[0];
    const auto key_at = r.find("Sec-WebSocket-Key: ") + 19;
    const std::string key = r.substr(key_at, 24);
    EXPECT_EQ(r, "GET /apiws HTTP/1.1\r\nHost: kws2.test\r\nConnection: Upgrade\r\n"
                 "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " +
                     key + "\r\nSec-WebSocket-Protocol: binary\r\n\r\n");
    EXPECT_EQ(log->server_names, std::vector<std::string>{"kws2.test"});
  }
}

INSTANTIATE_TEST_SUITE_P(, RelayPaths,
                         ::testing::Values(Path{"TcpDirect", false, false},
                                           Path{"WsDirect", true, false},
                                           Path{"TcpViaSocks", false, true},
                                           Path{"WsViaSocks", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RelaySessions, BadOpeningsAreDroppedWithoutAByteAndOthersGoOn) {
  RelayRig rig;
  DataCentres dcs(rig, true);
  auto s = rig.start();
  ASSERT_TRUE(s);
  ObfsClient good(*s->port, rig.key(), 2, Tag::Padded);
  expect_echo(good, Tag::Padded, 64);
  RelayKey wrong;
  wrong.mutable_bytes()[0] = 1;
  ObfsClient wrong_secret(*s->port, wrong, 2, Tag::Abridged);
  ObfsClient bad_dc(*s->port, rig.key(), 7, Tag::Abridged);
  ObfsClient garbage(*s->port);
  garbage.send_raw(test::pattern_bytes(64));
  for (ObfsClient* c : {&wrong_secret, &bad_dc, &garbage}) {
    std::size_t got = 99;
    EXPECT_TRUE(c->closed_within(3s, &got));
    EXPECT_EQ(got, 0u);
  }
  ObfsClient short_record(*s->port);
  short_record.send_raw(test::pattern_bytes(63));
  EXPECT_TRUE(short_record.closed_within(5s)); // the record's time limit
  expect_echo(good, Tag::Padded, 64);
  EXPECT_EQ(dcs.ws->log().seen_openings().size(), 1u);
}

TEST(RelaySessions, MediaDataCentreTriesTheMediaHostThenThePlainOneThenTcp) {
  RelayRig rig;
  DataCentres dcs(rig, false);
  auto s = rig.start();
  ASSERT_TRUE(s);
  ObfsClient c(*s->port, rig.key(), -2, Tag::Intermediate);
  expect_echo(c, Tag::Intermediate, 40);
  auto openings = dcs.tcp->log().seen_openings();
  ASSERT_EQ(openings.size(), 1u);
  EXPECT_EQ(openings[0].dc, -2); // the sign reaches Telegram
  EXPECT_EQ(openings[0].tag, 0xEE);
}

TEST(RelaySessions, AFallbackAddressIsTriedAtOnceWhenThePrimaryFails) {
  RelayRig rig;
  DataCentres dcs(rig, false);
  // Only the fallback address serves WebSocket.
  test::FakeWsDc fallback("127.0.0.4", dc_ca(), dcs.tcp->port());
  auto s = rig.start();
  ASSERT_TRUE(s);
  const auto t0 = std::chrono::steady_clock::now();
  ObfsClient c(*s->port, rig.key(), 2, Tag::Abridged);
  expect_echo(c, Tag::Abridged, 8);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 290ms); // before the fallback's own delay
  EXPECT_EQ(fallback.log().seen_openings().size(), 1u);
  EXPECT_TRUE(dcs.tcp->log().seen_openings().empty());
}

TEST(RelaySessions, AStalledPrimaryLosesToTheFallbackAndIsDropped) {
  RelayRig rig;
  DataCentres dcs(rig, true, DcMode::StallTls);
  test::FakeWsDc fallback("127.0.0.4", dc_ca(), dcs.tcp->port());
  auto s = rig.start();
  ASSERT_TRUE(s);
  ObfsClient c(*s->port, rig.key(), 2, Tag::Abridged);
  expect_echo(c, Tag::Abridged, 8);
  EXPECT_EQ(fallback.log().seen_openings().size(), 1u);
  EXPECT_TRUE(dcs.tcp->log().seen_openings().empty());
  // The primary's connection is closed once the fallback has won.
  EXPECT_EQ(dcs.ws->log().accepted.load(), 1);
  EXPECT_TRUE(eventually([&] { return dcs.ws->log().ended.load() == 1; }));
}

TEST(RelaySessions, ALatePrimaryStillWinsOverAStalledFallback) {
  RelayRig rig;
  // The primary answers its TLS handshake only after the fallback has been started.
  DataCentres dcs(rig, true, DcMode::LateTls);
  test::FakeWsDc fallback("127.0.0.4", dc_ca(), dcs.tcp->port(), DcMode::StallTls);
  auto s = rig.start();
  ASSERT_TRUE(s);
  ObfsClient c(*s->port, rig.key(), 2, Tag::Abridged);
  expect_echo(c, Tag::Abridged, 8);
  EXPECT_EQ(dcs.ws->log().seen_openings().size(), 1u);
  EXPECT_TRUE(dcs.tcp->log().seen_openings().empty());
  // The fallback was dialled while the primary was late, and is closed now that it has lost.
  EXPECT_TRUE(eventually([&] { return fallback.log().accepted.load() == 1; }));
  EXPECT_TRUE(eventually([&] { return fallback.log().ended.load() == 1; }));
}

// How a session goes on when its WebSocket server fails in one way.
enum class Outcome {
  Tcp,         // the attempt fails, plain TCP serves the session
  Ws,          // the answer is taken: the relay's opening goes out over the WebSocket
  SessionEnds, // the session ends cleanly, and no TCP is tried
};

struct UpstreamFailure {
  const char* name;
  const test::TestCa* server_ca;  // the server's certificate
  const test::TestCa* trusted_ca; // the one root the relay trusts
  DcMode mode;
  std::string reply; // RawUpgrade
  Outcome outcome;
};

const test::TestCa& untrusted_ca() {
  static const test::TestCa ca({"kws2.test"});
  return ca;
}

const test::TestCa& expired_ca() {
  static const test::TestCa ca({"kws2.test"}, true);
  return ca;
}

const test::TestCa& other_name_ca() {
  static const test::TestCa ca({"kws9.test"});
  return ca;
}

std::string upgrade_reply(const std::string& status, const std::string& connection,
                          const std::string& accept, const std::string& protocol) {
  std::string r = "HTTP/1.1 " + status + "\r\nUpgrade: websocket\r\n" + connection +
                  "\r\nSec-WebSocket-Accept: " + accept + "\r\n";
  if (!protocol.empty())
    r += "Sec-WebSocket-Protocol: " + protocol + "\r\n";
  return r + "\r\n";
}

TEST(RelayUpstream, EachWebSocketFailureFallsBackOrEndsTheSessionCleanly) {
  const std::string k101 = "101 Switching Protocols";
  const std::string kConn = "Connection: Upgrade";
  const std::vector<UpstreamFailure> cases = {
      {"good answer, lower-case connection", &dc_ca(), &dc_ca(), DcMode::RawUpgrade,
       upgrade_reply(k101, "connection: upgrade", "{accept}", "binary"), Outcome::Ws},
      {"certificate from another CA", &untrusted_ca(), &dc_ca(), DcMode::Echo, "", Outcome::Tcp},
      {"certificate for kws9.test", &other_name_ca(), &other_name_ca(), DcMode::Echo, "",
       Outcome::Tcp},
      {"expired certificate", &expired_ca(), &expired_ca(), DcMode::Echo, "", Outcome::Tcp},
      {"handshake cut", &dc_ca(), &dc_ca(), DcMode::CutTls, "", Outcome::Tcp},
      {"status 200", &dc_ca(), &dc_ca(), DcMode::RawUpgrade,
       upgrade_reply("200 OK", kConn, "{accept}", "binary"), Outcome::Tcp},
      {"Connection with two tokens", &dc_ca(), &dc_ca(), DcMode::RawUpgrade,
       upgrade_reply(k101, "Connection: keep-alive, Upgrade", "{accept}", "binary"), Outcome::Tcp},
      {"wrong accept", &dc_ca(), &dc_ca(), DcMode::RawUpgrade,
       upgrade_reply(k101, kConn, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=", "binary"), Outcome::Tcp},
      {"another protocol", &dc_ca(), &dc_ca(), DcMode::RawUpgrade,
       upgrade_reply(k101, kConn, "{accept}", "chat"), Outcome::Tcp},
      {"no protocol", &dc_ca(), &dc_ca(), DcMode::NoProtocol, "", Outcome::Tcp},
      {"closed mid-stream", &dc_ca(), &dc_ca(), DcMode::DropAfterEcho, "", Outcome::SessionEnds},
  };
  for (const UpstreamFailure& c : cases) {
    SCOPED_TRACE(c.name);
    RelayRig rig;
    rig.upstream->trust = store_from_pem(test::read_file(c.trusted_ca->ca_file()));
    // TCP on 127.0.0.3 and, on the same port, the failing WebSocket server on 127.0.0.2; the
    // fallback address has no listener.
    DataCentres dcs(rig, false);
    test::FakeWsDc ws("127.0.0.2", *c.server_ca, dcs.tcp->port(), c.mode, c.reply);
    rig.map_host("kws2.test", "127.0.0.2");
    auto s = rig.start();
    ASSERT_TRUE(s) << s.error();
    const RelayKey key = rig.key();

    ::testing::internal::CaptureStderr();
    {
      ObfsClient client(*s->port, key, 2, Tag::Abridged);
      switch (c.outcome) {
      case Outcome::Tcp:
        expect_echo(client, Tag::Abridged, 8);
        EXPECT_EQ(dcs.tcp->log().seen_openings().size(), 1u);
        break;
      case Outcome::Ws:
        // The framed opening (2 header bytes, 4 mask bytes, 64 bytes) reaches the server.
        EXPECT_TRUE(eventually([&] { return ws.log().received_bytes() >= 70; }));
        EXPECT_TRUE(dcs.tcp->log().seen_openings().empty());
        break;
      case Outcome::SessionEnds: {
        expect_echo(client, Tag::Abridged, 8);
        std::size_t got = 99;
        EXPECT_TRUE(client.closed_within(5s, &got));
        EXPECT_EQ(got, 0u);
        EXPECT_TRUE(dcs.tcp->log().seen_openings().empty());
        break;
      }
      }
      EXPECT_EQ(ws.log().accepted.load(), 1);
    }
    // Nothing stays open: the relay closed its side of every failed attempt, and the session ends.
    EXPECT_TRUE(eventually([&] { return ws.log().ended.load() == ws.log().accepted.load(); }));
    EXPECT_TRUE(eventually([&] { return rig.status().connections == 0; }));
    rig.stop();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "");
    EXPECT_EQ(said.find(util::hex_lower(key.bytes())), std::string::npos);
  }
}

TEST(RelaySessions, TextFromTelegramEndsTheSessionAndAPingDoesNot) {
  for (DcMode mode : {DcMode::TextAfter, DcMode::PingFirst}) {
    RelayRig rig;
    DataCentres dcs(rig, true, mode);
    auto s = rig.start();
    ASSERT_TRUE(s);
    ObfsClient c(*s->port, rig.key(), 2, Tag::Abridged);
    if (mode == DcMode::TextAfter) {
      c.send_packet(test::pattern_bytes(8));
      EXPECT_TRUE(c.closed_within(5s));
    } else {
      expect_echo(c, Tag::Abridged, 8);
    }
  }
}

TEST(RelaySessions, PacketLengthsAreCheckedBeforeAnythingIsRead) {
  RelayRig rig;
  DataCentres dcs(rig, true, DcMode::Sink);
  auto s = rig.start();
  ASSERT_TRUE(s);
  {
    ObfsClient c(*s->port, rig.key(), 2, Tag::Intermediate);
    c.send_packet(test::pattern_bytes(4'194'304));
    EXPECT_TRUE(eventually([&] { return dcs.ws->log().received_bytes() == 4'194'308u; }));
  }
  {
    ObfsClient c(*s->port, rig.key(), 2, Tag::Intermediate);
    std::vector<std::uint8_t> header = {0x01, 0x00, 0x40, 0x00}; // 4,194,305
    c.send_stream(header);
    EXPECT_TRUE(c.closed_within(5s));
  }
  {
    ObfsClient c(*s->port, rig.key(), 2, Tag::Abridged);
    c.send_stream({0x80}); // length 0
    EXPECT_TRUE(c.closed_within(5s));
  }
}

TEST(RelaySessions, TcpModeCarriesOddChunksIntact) {
  RelayRig rig;
  DataCentres dcs(rig, false, DcMode::Echo, DcMode::Sink);
  auto s = rig.start();
  ASSERT_TRUE(s);
  ObfsClient c(*s->port, rig.key(), 2, Tag::Abridged);
  auto blob = test::pattern_bytes(5 * 1024 * 1024, 7);
  std::size_t at = 0;
  for (std::size_t step : {1u, 15u, 16385u, 3u, 70000u}) {
    for (int i = 0; i < 10 && at < blob.size(); ++i) {
      const std::size_t n = std::min(step, blob.size() - at);
      c.send_stream(std::vector<std::uint8_t>(blob.begin() + at, blob.begin() + at + n));
      at += n;
    }
  }
  c.send_stream(std::vector<std::uint8_t>(blob.begin() + at, blob.end()));
  ASSERT_TRUE(eventually([&] { return dcs.tcp->log().received_bytes() == blob.size(); }));
  std::vector<std::uint8_t> got;
  for (const auto& m : dcs.tcp->log().seen_messages())
    got.insert(got.end(), m.begin(), m.end());
  EXPECT_EQ(got, blob);
}

TEST(RelayAcceptLoop, RefusesTheSessionOverTheCapAndAdmitsAfterOneEnds) {
  RelayRig rig([](RelayEnvironment& env) { env.timeouts.client_record = 60s; });
  DataCentres dcs(rig, true);
  auto s = rig.start();
  ASSERT_TRUE(s);
  std::vector<std::unique_ptr<ObfsClient>> idle;
  for (int i = 0; i < 32; ++i)
    idle.push_back(std::make_unique<ObfsClient>(*s->port));
  // Let the loop admit all of them before the next one knocks.
  std::this_thread::sleep_for(200ms);
  ObfsClient over(*s->port);
  std::size_t got = 99;
  EXPECT_TRUE(over.closed_within(2s, &got));
  EXPECT_EQ(got, 0u);
  idle.front()->close();
  ASSERT_TRUE(eventually([&] {
    ObfsClient next(*s->port, rig.key(), 2, Tag::Abridged);
    auto payload = test::pattern_bytes(4);
    next.send_packet(payload);
    return next.read(5, 2s).size() == 5;
  }));
}

TEST(RelayAcceptLoop, EveryRoutePublishEndsAllSessions) {
  RelayRig rig;
  DataCentres dcs(rig, true);
  test::Socks5Server socks;
  auto s = rig.start();
  ASSERT_TRUE(s);
  std::vector<std::unique_ptr<ObfsClient>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<ObfsClient>(*s->port, rig.key(), 2, Tag::Abridged));
    expect_echo(*clients.back(), Tag::Abridged, 8);
  }
  EXPECT_EQ(rig.status().connections, 3u);
  rig.relay->route()->publish(RelayRoute::direct()); // the same value still counts
  for (auto& c : clients)
    EXPECT_TRUE(c->closed_within(5s));
  EXPECT_TRUE(eventually([&] { return rig.status().connections == 0; }));

  // A connect: paused refuses new sessions, then the core's route admits them through SOCKS.
  rig.relay->route()->publish(RelayRoute::paused());
  EXPECT_TRUE(rig.status().paused);
  {
    ObfsClient refused(*s->port, rig.key(), 2, Tag::Abridged);
    std::size_t got = 99;
    EXPECT_TRUE(refused.closed_within(2s, &got));
    EXPECT_EQ(got, 0u);
  }
  test::FakeWsDc via_socks("127.0.0.1", dc_ca());
  socks.routes().map("kws2.test", dcs.tcp->port(), via_socks.port());
  rig.relay->route()->publish(RelayRoute::via_core(socks.port()));
  ObfsClient admitted(*s->port, rig.key(), 2, Tag::Abridged);
  expect_echo(admitted, Tag::Abridged, 8);
  EXPECT_EQ(via_socks.log().seen_openings().size(), 1u);
  // The exit watcher's change pauses a ViaCore route and ends the session too.
  rig.relay->route()->pause_if_via_core();
  EXPECT_TRUE(admitted.closed_within(5s));
  EXPECT_EQ(rig.relay->route()->current(), (RelayRoute{RelayRoute::Tag::Paused, socks.port()}));
}

// A publish wakes the loop through its strand. When the loop admits a connection under the newest
// route before that wake-up comes through, the session already follows the route and must stay.
TEST(RelayAcceptLoop, ASessionAdmittedUnderTheNewestRouteOutlivesItsLateWakeUp) {
  std::atomic<bool> hold_next_accept{false};
  std::binary_semaphore held{0}, release{0};
  RelayRig rig([&](RelayEnvironment& env) {
    env.on_accept = [&](const boost::system::error_code&) {
      if (hold_next_accept.exchange(false)) {
        held.release();
        release.acquire(); // the loop's strand waits here
      }
    };
  });
  DataCentres dcs(rig, true);
  test::Socks5Server socks;
  test::FakeWsDc via_socks("127.0.0.1", dc_ca());
  socks.routes().map("kws2.test", dcs.tcp->port(), via_socks.port());
  auto s = rig.start();
  ASSERT_TRUE(s);

  hold_next_accept = true;
  ObfsClient client(*s->port, rig.key(), 2, Tag::Abridged);
  ASSERT_TRUE(held.try_acquire_for(5s));
  // Two publishes while the strand is held: the first one's wake-up is queued behind the held
  // accept, the second one's comes only once the loop looks for changes again.
  rig.relay->route()->publish(RelayRoute::paused());
  rig.relay->route()->publish(RelayRoute::via_core(socks.port()));
  release.release();
  expect_echo(client, Tag::Abridged, 8);
  EXPECT_EQ(via_socks.log().seen_openings().size(), 1u);
  EXPECT_FALSE(client.closed_within(300ms));
}

// While it lives this process can open no further descriptor (the lowest free number is at the
// limit), so accept fails with EMFILE and the connection waits in the listen queue.
class NoFreeDescriptors {
public:
  NoFreeDescriptors() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(lowest);
    rlimit low = saved_;
    low.rlim_cur = static_cast<rlim_t>(lowest);
    ok_ = lowest >= 0 && ::setrlimit(RLIMIT_NOFILE, &low) == 0;
  }
  ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  NoFreeDescriptors(const NoFreeDescriptors&) = delete;
  NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;
  bool ok() const { return ok_; }

private:
  rlimit saved_{};
  bool ok_ = false;
};

// Every accept result the loop saw, with when it saw it.
struct AcceptLog {
  using Clock = std::chrono::steady_clock;
  std::mutex m;
  std::vector<std::pair<Clock::time_point, boost::system::error_code>> results;

  void add(const boost::system::error_code& ec) {
    std::lock_guard lk(m);
    results.emplace_back(Clock::now(), ec);
  }
  std::vector<Clock::time_point> failures() {
    std::lock_guard lk(m);
    std::vector<Clock::time_point> out;
    for (const auto& [at, ec] : results)
      if (ec)
        out.push_back(at);
    return out;
  }
  std::vector<boost::system::error_code> errors() {
    std::lock_guard lk(m);
    std::vector<boost::system::error_code> out;
    for (const auto& [at, ec] : results)
      if (ec)
        out.push_back(ec);
    return out;
  }
};

TEST(RelayAcceptLoop, BacksOffAfterFailedAcceptsKeepsItsListenerAndServesAgain) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' runtime opens descriptors for its own checks (UndefinedBehaviorSanitizer's
  // vptr check probes memory through a pipe) and reports every object as invalid when none is free.
  GTEST_SKIP() << "descriptors cannot be used up under the sanitizers' runtime";
#endif
  auto accepts = std::make_shared<AcceptLog>();
  RelayRig rig([accepts](RelayEnvironment& env) {
    env.on_accept = [accepts](const boost::system::error_code& ec) { accepts->add(ec); };
  });
  DataCentres dcs(rig, true);
  auto s = rig.start();
  ASSERT_TRUE(s);
  const RelayKey key = rig.key();
  const auto backoff = RelayEnvironment{}.timeouts.accept_backoff;

  // A burst of real EMFILE failures: one accept attempt per back-off, the client left queued.
  ObfsClient queued;
  {
    NoFreeDescriptors limit;
    ASSERT_TRUE(limit.ok());
    ASSERT_TRUE(queued.connect(*s->port));
    ASSERT_TRUE(eventually([&] { return accepts->failures().size() >= 4; }));
  }
  const auto failures = accepts->failures();
  for (std::size_t i = 1; i < failures.size(); ++i)
    EXPECT_GE(failures[i] - failures[i - 1], backoff) << "attempt " << i;
  for (const auto& ec : accepts->errors())
    EXPECT_EQ(ec, boost::system::errc::too_many_files_open);

  // Accepts succeed again: the listener kept the queued client, and serves it and new ones.
  queued.open(key, 2, Tag::Abridged);
  expect_echo(queued, Tag::Abridged, 8);
  ObfsClient fresh(*s->port, key, 2, Tag::Abridged);
  expect_echo(fresh, Tag::Abridged, 8);
  EXPECT_EQ(rig.status().connections, 2u);

  // A stop during a back-off takes effect once the back-off is over.
  ObfsClient late;
  using Clock = std::chrono::steady_clock;
  Clock::time_point failed_at, stopped_at;
  {
    NoFreeDescriptors limit;
    ASSERT_TRUE(limit.ok());
    const std::size_t before = accepts->failures().size();
    ASSERT_TRUE(late.connect(*s->port));
    ASSERT_TRUE(eventually([&] { return accepts->failures().size() > before; }));
    failed_at = accepts->failures().back();
    rig.stop();
    stopped_at = Clock::now();
  }
  EXPECT_GE(stopped_at - failed_at, backoff);
  EXPECT_TRUE(port_refuses(*s->port));
  for (ObfsClient* c : {&queued, &fresh, &late})
    EXPECT_TRUE(c->closed_within(5s));
  EXPECT_EQ(rig.status(), RelayStatus{});
}

TEST(RelaySessions, IdleSessionsEndAndOneWayTrafficKeepsThemAlive) {
  RelayRig rig([](RelayEnvironment& env) {
    env.timeouts.idle_interval = 300ms;
    env.timeouts.idle_limit = 300ms;
  });
  DataCentres dcs(rig, true, DcMode::Sink);
  auto s = rig.start();
  ASSERT_TRUE(s);
  ObfsClient quiet(*s->port, rig.key(), 2, Tag::Abridged);
  ObfsClient busy(*s->port, rig.key(), 2, Tag::Abridged);
  quiet.send_packet(test::pattern_bytes(4));
  const auto t0 = std::chrono::steady_clock::now();
  bool busy_alive = true;
  while (std::chrono::steady_clock::now() - t0 < 1500ms) {
    busy.send_packet(test::pattern_bytes(4));
    std::size_t got = 0;
    if (busy.closed_within(50ms, &got))
      busy_alive = false;
  }
  EXPECT_TRUE(quiet.closed_within(100ms));
  EXPECT_TRUE(busy_alive);
}

} // namespace
} // namespace zelvik::telegram
