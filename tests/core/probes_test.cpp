#include "core/probes.h"
#include "support/child_processes.h"
#include "support/engine_rig.h"
#include "support/proxy_servers.h"
#include "support/scripted_http_server.h"
#include "support/eventually.h"

#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <signal.h>
#include <thread>

namespace zelvik::core {
namespace {

using namespace net;

using test::LoopbackServer;
using test::Reply;
using test::ScriptedHttpServer;
using test::Socks5Server;
using test::TestCa;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(ProbeConfig, RewriteTable) {
  const auto refused = CommandError{"probe_config", kBadProbeConfig};
  const std::vector<const char*> bad = {
      R"({"inbounds":[]})",
      R"({"inbounds":[{"protocol":"socks"},{"protocol":"http"}]})",
      R"({"inbounds":[{"protocol":"http"}]})",
      R"({"inbounds":[{"protocol":"SOCKS"}]})",
      R"({"inbounds":["socks"]})",
      R"({"inbounds":{"protocol":"socks"}})",
      R"({"outbounds":[]})",
      R"([{"inbounds":[{"protocol":"socks"}]}])",
  };
  for (const char* text : bad) {
    auto r = rewrite_probe_config(Json::parse(text), 1234);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), refused);
  }
  auto ok = rewrite_probe_config(
      Json::parse(R"({"inbounds":[{"protocol":"socks","port":0,"listen":"0.0.0.0","tag":"in"}],
        "outbounds":[{"tag":"proxy"}],"api":{"tag":"api"},"metrics":{"listen":"0.0.0.0:1"},
        "stats":{},"log":{"loglevel":"debug","error":"/etc/owned","access":"/tmp/a"}})"),
      1234);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->dump(), R"({"inbounds":[{"listen":"127.0.0.1","port":1234,"protocol":"socks",)"
                        R"("tag":"in"}],"log":{"access":"none","loglevel":"none"},)"
                        R"("outbounds":[{"tag":"proxy"}]})");
}

TEST(Latency, WholeMillisecondsAtLeastOne) {
  EXPECT_EQ(to_latency_ms(0us), 1u);
  EXPECT_EQ(to_latency_ms(999us), 1u);
  EXPECT_EQ(to_latency_ms(1999us), 1u);
  EXPECT_EQ(to_latency_ms(2000us), 2u);
  EXPECT_EQ(to_latency_ms(20999us), 20u);
}

TEST(ProbeTcp, Table) {
  std::atomic<int> v4_seen{0}, v6_seen{0};
  LoopbackServer v4([&](test::tcp::socket) -> test::asio::awaitable<void> {
    ++v4_seen;
    co_return;
  });
  LoopbackServer v6(
      [&](test::tcp::socket) -> test::asio::awaitable<void> {
        ++v6_seen;
        co_return;
      },
      1, true, 64, true);
  const std::uint16_t p4 = v4.port(), p6 = v6.port();
  // Refused before any connection attempt, or unreachable: null.
  const std::vector<std::pair<std::string, std::uint16_t>> refused = {
      {"", p4},
      {std::string(254, 'a'), p4},
      {"127.0.0.1", 0},
      {"127.0.0.1 ", p4},
      {" 127.0.0.1", p6},
      {"a b", p4},
      {"127.0.0.1\xC2\xA0", p4},
      {"127.0.0.1\xE3\x80\x80", p4},
      {"127.0.0.1", 1},
      {"no-such-host.invalid", p4},
  };
  for (const auto& [address, port] : refused)
    EXPECT_FALSE(probe_tcp(address, port, 4000ms)) << address;
  // One connection that must be the first the listener accepts (accepts come in arrival order).
  ASSERT_TRUE(probe_tcp("127.0.0.1", p4, 4000ms));
  ASSERT_TRUE(test::eventually([&] { return v4_seen.load() != 0; }))
      << "the listener never saw the connection";
  EXPECT_EQ(v4_seen.load(), 1);
  EXPECT_EQ(v6_seen.load(), 0);

  const std::vector<std::pair<std::string, std::uint16_t>> reached = {
      {"localhost", p4}, {"[::1]", p6}, {"[[::1]]", p6}, {"::1", p6}};
  for (const auto& [address, port] : reached) {
    const auto ms = probe_tcp(address, port, 4000ms);
    ASSERT_TRUE(ms) << address;
    EXPECT_GE(*ms, 1u);
  }
}

TEST(ProbeTcp, BlackHoleEndsAtTheLimit) {
  // Backlog 0 and no accept: after the first queued connection, further SYNs are dropped.
  LoopbackServer hole([](test::tcp::socket) -> test::asio::awaitable<void> { co_return; }, 1, false,
                      0);
  (void)probe_tcp("127.0.0.1", hole.port(), 300ms);
  (void)probe_tcp("127.0.0.1", hole.port(), 300ms);
  EXPECT_FALSE(probe_tcp("127.0.0.1", hole.port(), 300ms));
}

TEST(Readiness, ASelfConnectIsNotAListener) {
  // Nobody listens on a just-freed port; a connect there may meet itself and must not count.
  for (int i = 0; i < 20; ++i) {
    const auto port = free_local_port();
    ASSERT_TRUE(port);
    EXPECT_FALSE(connects_to_listener(*port, 50ms));
  }
}

// Endpoints under their configured names, served by one local TLS server.
struct ProbeServers : ::testing::Test {
  ScriptedHttpServer server{&TestCa::shared(), 8};
  const std::vector<std::string> endpoints = {"https://static.probe.test/generate_204",
                                              "https://portal.probe.test/generate_204"};
  ProbeOptions options{5000ms, TestCa::shared().ca_file(), nullptr};
};

TEST_F(ProbeServers, ViaSocksTakesTheFirst204InOrder) {
  Socks5Server socks;
  socks.routes().map("portal.probe.test", 443, server.port());
  server.on("/generate_204", Reply{204, {}, "", 30ms});
  // The first endpoint is unreachable: the figure is the second request's.
  auto ms = probe_via_socks(socks.port(), endpoints, options);
  ASSERT_TRUE(ms);
  EXPECT_GE(*ms, 30u);
  EXPECT_EQ(socks.targets(),
            (std::vector<std::string>{"static.probe.test:443", "portal.probe.test:443"}));
  socks.routes().map("static.probe.test", 443, server.port());
  server.on("/generate_204", Reply{200});
  EXPECT_FALSE(probe_via_socks(socks.port(), endpoints, options)); // 200 never counts
  EXPECT_FALSE(probe_via_socks(1, endpoints, options));
}

// Within one probe the requests share the parsed CA store and TLS sessions; each still opens its
// own connection, and two probes through two proxies share nothing but the parsed store.
TEST_F(ProbeServers, OneProbeSharesTlsWorkButNeverAConnectionOrAProxy) {
  server.on("/portal", Reply{200});
  server.on("/generate_204", Reply{204});
  const std::vector<std::string> same_host = {"https://static.probe.test/portal",
                                              "https://static.probe.test/generate_204"};
  options.ca_stores = std::make_shared<CaStores>();
  Socks5Server first, second;
  for (auto* socks : {&first, &second})
    socks->routes().map("static.probe.test", 443, server.port());
  ASSERT_TRUE(probe_via_socks(first.port(), same_host, options));
  EXPECT_EQ(server.connections(), 2u);
  EXPECT_EQ(first.connections(), 2u);
  EXPECT_EQ(server.resumed_handshakes(), 1u); // the second request resumed the first's session
  ASSERT_TRUE(probe_via_socks(second.port(), same_host, options));
  EXPECT_EQ(server.connections(), 4u);
  EXPECT_EQ(second.connections(), 2u);
  EXPECT_EQ(first.connections(), 2u);
  EXPECT_EQ(server.resumed_handshakes(), 2u); // a full handshake first, through the new proxy
  EXPECT_EQ(options.ca_stores->loads(), 1u);  // the bundle was parsed once for both
}

struct FakeCoreProbe : ProbeServers {
  std::shared_ptr<platform::ProcessLauncher> launcher = platform::make_system_launcher();
  ProbeLaunch launch;
  fs::path dir;
  void SetUp() override {
    launch.launcher = launcher.get();
    launch.executable = test::stand_in_core();
    dir = fs::temp_directory_path() / ("zelvik-probe-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    launch.assets = dir;
    server.on("/generate_204", Reply{204});
  }
  void TearDown() override { fs::remove_all(dir); }
  // A probe configuration whose core writes its pid to `pid_file` and carries the endpoints to
  // the local server (unless `reachable` is false).
  Json config(const std::string& pid_file, Json fake = Json::object(), bool reachable = true) {
    fake["pidFile"] = pid_file;
    if (reachable)
      fake["hosts"] = {{"static.probe.test:443", "127.0.0.1:" + std::to_string(server.port())}};
    return Json{{"inbounds", {{{"protocol", "socks"}, {"port", 0}, {"tag", "socks-in"}}}},
                {"outbounds", {{{"tag", "proxy"}, {"protocol", "freedom"}}}},
                {"zelvikFake", fake}};
  }
  static bool gone(const fs::path& pid_file) {
    std::ifstream in(pid_file);
    pid_t pid = 0;
    in >> pid;
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
  }
};

TEST_F(FakeCoreProbe, Outcomes) {
  struct Case {
    const char* name;
    Json fake;
    bool reachable;
    bool figure;
  };
  const std::vector<Case> cases = {
      {"reachable", Json::object(), true, true},
      {"unreachable", Json::object(), false, false},
      {"exits at once", Json{{"exitNow", true}}, true, false},
      {"never listens", Json{{"noSocks", true}}, true, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto pid_file = dir / ("pid" + std::to_string(n++));
    const auto dump = dir / ("config" + std::to_string(n));
    Json fake = c.fake;
    fake["dumpConfig"] = dump.string();
    // A probe that gets its figure returns at once; the others wait for the limit.
    launch.limit = c.figure ? 15000ms : 1500ms;
    auto r =
        run_probe_config(config(pid_file.string(), fake, c.reachable), launch, endpoints, options);
    ASSERT_TRUE(r) << c.name << " " << r.error().code;
    EXPECT_EQ(r->has_value(), c.figure) << c.name;
    EXPECT_TRUE(gone(pid_file)) << c.name; // killed and reaped on every outcome
    const Json seen = Json::parse(std::ifstream(dump), nullptr, false);
    EXPECT_EQ(seen["log"], (Json{{"loglevel", "none"}, {"access", "none"}})) << c.name;
    EXPECT_EQ(seen["inbounds"][0]["listen"], "127.0.0.1") << c.name;
  }
}

TEST_F(FakeCoreProbe, ErrorRecords) {
  auto bad = run_probe_config(Json::parse(R"({"inbounds":[{"protocol":"http"}]})"), launch,
                              endpoints, options);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), (CommandError{"probe_config", kBadProbeConfig}));
  launch.executable = dir / "missing-core";
  auto missing = run_probe_config(config((dir / "p").string()), launch, endpoints, options);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "spawn");
  EXPECT_EQ(to_json(missing.error())["message"],
            "Не удалось запустить VPN. Переустановите приложение, если ошибка повторится.");
}

TEST_F(FakeCoreProbe, TheGuardEndsTheCore) {
  const auto port = free_local_port();
  ASSERT_TRUE(port);
  auto config_ok = rewrite_probe_config(config((dir / "g").string()), *port);
  ASSERT_TRUE(config_ok);
  {
    auto launched = launch_probe_core(launch, *config_ok, *port);
    ASSERT_TRUE(launched);
    ASSERT_TRUE(std::holds_alternative<ProbeCore>(*launched));
    EXPECT_EQ(test::count_children_named("zelvik-core"), 1);
  }
  EXPECT_EQ(test::count_children_named("zelvik-core"), 0);
}

TEST_F(FakeCoreProbe, SixteenAtOnceLeaveNoCore) {
  std::vector<std::future<Result<std::optional<Millis>, CommandError>>> runs;
  std::vector<fs::path> pid_files;
  for (int i = 0; i < 16; ++i) {
    pid_files.push_back(dir / ("many" + std::to_string(i)));
    runs.push_back(std::async(std::launch::async, [&, i] {
      return run_probe_config(config(pid_files[i].string()), launch, endpoints, options);
    }));
  }
  int figures = 0;
  for (auto& r : runs) {
    auto answer = r.get();
    ASSERT_TRUE(answer);
    figures += answer->has_value();
  }
  // Two probes may draw the same free port; the later one then gets no figure, and its core can
  // be killed before it wrote its pid file. Nearly all answer, and none leaves a core behind.
  EXPECT_GE(figures, 14);
  EXPECT_EQ(test::count_children_named("zelvik-core"), 0);
}

} // namespace
} // namespace zelvik::core
