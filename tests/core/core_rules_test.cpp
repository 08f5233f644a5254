// Pure rules of the engine: configuration rewrites, TUN settings, route verification,
// pre-resolution, the record snapshots and the answer forms.
#include "core/core_launch.h"
#include "core/core_manager.h"
#include "core/engine_commands.h"
#include "core/tun_prepare.h"
#include "core/tun_settings.h"
#include "fakes/engine_fakes.h"
#include "proxy/system_proxy.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace zelvik;
using namespace zelvik::core;

namespace {

// nullopt means there is nothing to rewrite: the tag occurs only in other text, inbounds is no
// array, or the JSON is broken. A rule goes when direct-in is its sole inbound tag; one that also
// names x stays exactly as it was. A rewrite parses and dumps the document, so spacing is lost and
// keys come out sorted, "b" before "inbounds".
TEST(StripDirectInbound, Table) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {R"({"inbounds":[{"tag":"socks"}],"note":"direct-in"})", std::nullopt},
      {R"({"inbounds":[{"tag":"direct-in"},{"tag":"socks"}],"routing":{"rules":[{"inboundTag":["direct-in"]},{"inboundTag":["direct-in","x"]}]},"b":1})",
       R"({"b":1,"inbounds":[{"tag":"socks"}],"routing":{"rules":[{"inboundTag":["direct-in","x"]}]}})"},
      {R"({"inbounds":{"tag":"direct-in"}})", std::nullopt},
      {R"({"inbounds":[{"tag":"direct-in"})", std::nullopt},
      {R"({ "z" : 1, "inbounds" : [ {"tag":"direct-in"} ] })", R"({"inbounds":[],"z":1})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(strip_direct_inbound(c.in), c.out) << c.in;
}

// Builds a document with two tun inbounds. The second is well formed apart from its missing dns,
// so a row that expects failure also shows that a bad first tun inbound is not passed over in
// favour of the next. settings is pasted in as raw JSON, which lets a row put a plain string
// there.
std::string tun_config(const std::string& settings, const std::string& extra = "") {
  return R"({"inbounds":[{"protocol":"socks"},)" + extra + R"({"protocol":"tun","settings":)" +
         settings +
         R"(},{"protocol":"tun","settings":{"name":"second","autoSystemRoutingTable":[]}}]})";
}

// The name must be present, non-empty, free of NUL and not too long, and autoSystemRoutingTable
// must be an array, though it may be empty. "::/0" in that array is what turns ipv6 on. DNS
// entries that are no IP address are dropped and the others keep their order, loopback included:
// four entries in, three out.
TEST(ReadTunSettings, Table) {
  struct Case {
    std::string config;
    bool ok;
    bool ipv6 = false;
    std::vector<std::string> dns = {};
  } cases[] = {
      {tun_config(R"({"name":"zelvik0","autoSystemRoutingTable":["0.0.0.0/0"]})"), true},
      {tun_config(R"({"name":"zelvik0","autoSystemRoutingTable":["0.0.0.0/0","::/0"]})"), true,
       true},
      {tun_config(R"({"name":"zelvik0","autoSystemRoutingTable":[]})"), true},
      {tun_config(
           R"({"name":"zelvik0","autoSystemRoutingTable":[],"dns":["1.1.1.1","not-an-ip","127.0.0.1","::1"]})"),
       true,
       false,
       {"1.1.1.1", "127.0.0.1", "::1"}},
      {tun_config(R"({"name":"","autoSystemRoutingTable":[]})"), false},
      {tun_config(R"({"name":"a\u0000b","autoSystemRoutingTable":[]})"), false},
      {tun_config(R"({"name":"a-name-far-too-long","autoSystemRoutingTable":[]})"), false},
      {tun_config(R"({"name":"zelvik0"})"), false},
      {tun_config(R"({"name":"zelvik0","autoSystemRoutingTable":"0.0.0.0/0"})"), false},
      {tun_config(R"("not an object")"), false},
      {R"({"inbounds":[{"protocol":"socks"}]})", false},
      {"not json", false},
  };
  for (const auto& c : cases) {
    auto s = read_tun_settings(c.config);
    ASSERT_EQ(bool(s), c.ok) << c.config;
    // The assertion above has matched the outcome with the row, so the rows that leave here are
    // those that expect failure.
    if (!s)
      continue;
    EXPECT_EQ(s->alias, "zelvik0");
    EXPECT_EQ(s->ipv6, c.ipv6);
    std::vector<std::string> dns;
    for (auto& d : s->dns)
      dns.push_back(d.text());
    EXPECT_EQ(dns, c.dns);
  }
}

// The rows start from one baseline, where the adapter has index 42 and the default route leads to
// 42, and each script bends it. Success answers the adapter's index; a failure answers the reason
// for the first group of addresses that does not leave through it.
TEST(VerifyTunRoutes, Table) {
  auto ip = [](const char* t) { return *platform::IpAddress::parse(t); };
  struct Case {
    const char* name;
    std::function<void(fakes::ScriptedRoutes&, TunSettings&)> script;
    Result<std::uint32_t> expected;
  } cases[] = {
      {"all through tun", [](auto&, auto&) {}, 42u},
      {"adapter missing", [](auto& r, auto&) { r.interfaces.clear(); }, fail(kAdapterNotReady)},
      {"one ipv4 wrong", [](auto& r, auto&) { r.routes["80.18.92.1"] = 1; }, fail(kWrongIpv4)},
      {"ipv4 query fails",
       [](auto& r, auto&) {
         // Without a default route an address that is not listed has no answer. One IPv4 probe
         // still gets 42, the others get nothing, and for IPv4 a missing answer counts as a wrong
         // one.
         r.default_route.reset();
         r.routes = {{"45.33.32.156", 42}};
       },
       fail(kWrongIpv4)},
      {"ipv6 wrong",
       [](auto& r, auto& s) {
         // The baseline has ipv6 off, so the wrong IPv6 route would go unseen without this.
         s.ipv6 = true;
         r.routes["2001:db8::1"] = 1;
       },
       fail(kWrongIpv6)},
      {"ipv6 query fails is accepted",
       [](auto& r, auto& s) {
         s.ipv6 = true;
         // The four IPv4 probes are listed one by one, which leaves the IPv6 probes alone without
         // an answer. The expected 42 shows the difference: a missing IPv6 route passes, while one
         // through interface 1 in the row above fails.
         r.default_route.reset();
         for (auto a : {"45.33.32.156", "80.18.92.1", "149.112.97.1", "198.51.100.1"})
           r.routes[a] = 42;
       },
       42u},
      {"ipv6 off skips ipv6 probes and dns",
       [&](auto& r, auto& s) {
         // Both IPv6 addresses lead to interface 1 and would fail if they were asked about; with
         // ipv6 off neither the probe nor the DNS server counts.
         r.routes["2001:db8::1"] = 1;
         r.routes["2606:4700::1111"] = 1;
         s.dns = {ip("2606:4700::1111")};
       },
       42u},
      {"loopback dns skipped",
       [&](auto& r, auto& s) {
         // ipv6 is on so that ::1 is not passed over merely for being IPv6. Both loopback servers
         // lead to interface 1, so the 42 can come only from leaving loopback DNS out.
         s.ipv6 = true;
         r.routes["127.0.0.1"] = 1;
         r.routes["::1"] = 1;
         s.dns = {ip("127.0.0.1"), ip("::1")};
       },
       42u},
      {"ipv4 dns unroutable",
       [&](auto& r, auto& s) {
         r.default_route.reset();
         for (auto a : {"45.33.32.156", "80.18.92.1", "149.112.97.1", "198.51.100.1"})
           r.routes[a] = 42;
         s.dns = {ip("1.1.1.1")};
       },
       fail(kWrongDns)},
  };
  for (const auto& c : cases) {
    fakes::ScriptedRoutes routes;
    routes.interfaces["zelvik0"] = 42;
    routes.default_route = 42;
    // Routes and settings are built anew for each row, so a script cannot leak into the next. The
    // initialiser sets the alias, no DNS servers and ipv6 off; the alias must match the interface
    // name above.
    TunSettings s{"zelvik0", {}, false};
    c.script(routes, s);
    EXPECT_EQ(verify_tun_routes(s, routes), c.expected) << c.name;
  }
}

// answers is what the resolver knows for the row; an expected nullopt means that the configuration
// is to be used unchanged.
struct PrepareCase {
  const char* name;
  std::string config;
  std::map<std::string, std::vector<std::string>> answers;
  std::optional<std::string> expected;
};

// Server names are pinned under dns.hosts, and the outbound gets domainStrategy UseIP so that it
// uses the pin. That needs a dns object without hosts of its own and an outbound without
// dialerProxy, proxySettings or another strategy. When no outbound in the document qualifies, or
// no usable address is found, nothing is rewritten.
TEST(PrepareTunConfig, ServerHostsTable) {
  // The trailing dot is part of the test: the lookup and the pinned entry use "a.example", while
  // the outbound keeps "a.example." as written.
  std::string ob_vless = R"({"protocol":"vless","settings":{"vnext":[{"address":"a.example."}]}})";
  PrepareCase cases[] = {
      {"pinned hosts left alone",
       R"({"dns":{"hosts":{"x":"1.1.1.1"}},"outbounds":[)" + ob_vless + "]}",
       {{"a.example", {"10.0.0.1"}}},
       std::nullopt},
      {"no dns object",
       R"({"outbounds":[)" + ob_vless + "]}",
       {{"a.example", {"10.0.0.1"}}},
       std::nullopt},
      {"two outbounds one host",
       R"({"dns":{},"outbounds":[)" + ob_vless + "," + ob_vless + R"(,{"protocol":"freedom"}]})",
       {{"a.example", {"10.0.0.1"}}},
       R"({"dns":{"hosts":{"a.example":"10.0.0.1"}},"outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"a.example."}]},"streamSettings":{"sockopt":{"domainStrategy":"UseIP"}}},{"protocol":"vless","settings":{"vnext":[{"address":"a.example."}]},"streamSettings":{"sockopt":{"domainStrategy":"UseIP"}}},{"protocol":"freedom"}]})"},
      {"dialer proxy and proxy settings untouched",
       R"({"dns":{},"outbounds":[{"protocol":"trojan","settings":{"servers":[{"address":"a.example"}]},"streamSettings":{"sockopt":{"dialerProxy":"x"}}},{"protocol":"socks","proxySettings":{},"settings":{"address":"a.example"}},{"protocol":"hysteria","settings":{"address":"a.example"},"streamSettings":null}]})",
       {{"a.example", {"10.0.0.1"}}},
       R"({"dns":{"hosts":{"a.example":"10.0.0.1"}},"outbounds":[{"protocol":"trojan","settings":{"servers":[{"address":"a.example"}]},"streamSettings":{"sockopt":{"dialerProxy":"x"}}},{"protocol":"socks","proxySettings":{},"settings":{"address":"a.example"}},{"protocol":"hysteria","settings":{"address":"a.example"},"streamSettings":{"sockopt":{"domainStrategy":"UseIP"}}}]})"},
      {"non-AsIs strategy is no candidate",
       R"({"dns":{},"outbounds":[{"protocol":"vmess","settings":{"address":"a.example"},"streamSettings":{"sockopt":{"domainStrategy":"UseIPv4"}}}]})",
       {{"a.example", {"10.0.0.1"}}},
       std::nullopt},
      {"ipv6 strategy without ipv6 answer",
       R"({"dns":{"queryStrategy":"UseIPv6"},"outbounds":[)" + ob_vless + "]}",
       {{"a.example", {"10.0.0.1"}}},
       std::nullopt},
      {"unresolvable addresses",
       R"({"dns":{},"outbounds":[{"protocol":"http","settings":{"address":"10.0.0.9"}},{"protocol":"http","settings":{"address":"."}},{"protocol":"http","settings":{"address":"a_b.example"}},{"protocol":"http","settings":{"address":7}},{"protocol":"http","settings":{"address":")" +
           std::string(254, 'a') + R"("}}]})",
       {{"a_b.example", {"10.0.0.1"}}, {"10.0.0.9", {"10.0.0.1"}}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    fakes::CannedResolver resolver;
    resolver.answers = c.answers;
    // The second argument is the skip-check flag. With it set and no check URLs given, check_hosts
    // has to stay empty in each row.
    auto out = prepare_tun_config(c.config, true, {}, resolver);
    EXPECT_EQ(out.config, c.expected) << c.name;
    EXPECT_TRUE(out.check_hosts.empty()) << c.name;
  }
}

// 34 different server names go in and 32 are pinned. The count of lookups shows that the names
// past the limit are not even asked for, so a long server list cannot stretch the preparation
// without bound.
TEST(PrepareTunConfig, HostLimitLookupsAndCheckHosts) {
  Json outbounds = Json::array();
  for (int i = 0; i < 34; ++i)
    outbounds.push_back(
        {{"protocol", "vless"}, {"settings", {{"address", "h" + std::to_string(i) + ".example"}}}});
  Json doc = {{"dns", Json::object()}, {"outbounds", outbounds}};
  fakes::CannedResolver resolver;
  for (int i = 0; i < 34; ++i)
    resolver.answers["h" + std::to_string(i) + ".example"] = {"10.0.0." + std::to_string(i + 1)};
  resolver.answers["static.probe.test"] = {"127.0.0.1", "::1"};
  // With the flag off, the hosts of the check URLs are resolved too. The text that is no URL is
  // passed over without an error, which leaves one check host with both its IPv4 and its IPv6
  // address.
  auto out = prepare_tun_config(
      doc.dump(), false, {"https://static.probe.test/generate_204", "::not a url"}, resolver);
  ASSERT_TRUE(out.config);
  EXPECT_EQ(Json::parse(*out.config)["dns"]["hosts"].size(), 32u);
  ASSERT_EQ(out.check_hosts.size(), 1u);
  EXPECT_EQ(out.check_hosts["static.probe.test"].size(), 2u);
  EXPECT_EQ(resolver.asked.size(), 33u); // 32 servers and one check host

  // This resolver has no answers, so the empty check_hosts alone would prove little. The loop over
  // the names asked shows that a skipped check makes no lookup for its host.
  fakes::CannedResolver quiet;
  auto skipped =
      prepare_tun_config(doc.dump(), true, {"https://static.probe.test/generate_204"}, quiet);
  EXPECT_TRUE(skipped.check_hosts.empty());
  for (auto& h : quiet.asked)
    EXPECT_NE(h, "static.probe.test");
}

// Running is the one child state reported as running; Unknown counts as not running, like Exited.
// The mode stays in the status after the child has exited. An active proxy needs a running child:
// mode proxy gives Kind::Proxy, tun gives Kind::Other, and the dpi run with port 0 gives none.
TEST(CoreManagerSnapshots, StatusAndActiveProxyTable) {
  struct Case {
    const char* mode;
    std::uint16_t port;
    platform::ChildState state;
    bool running;
    std::optional<ActiveProxy> proxy;
  } cases[] = {
      {"proxy", 10808, platform::ChildState::Running, true,
       ActiveProxy{10808, ActiveProxy::Kind::Proxy}},
      {"tun", 10808, platform::ChildState::Running, true,
       ActiveProxy{10808, ActiveProxy::Kind::Other}},
      {"dpi", 0, platform::ChildState::Running, true, std::nullopt},
      {"proxy", 10808, platform::ChildState::Exited, false, std::nullopt},
      {"proxy", 10808, platform::ChildState::Unknown, false, std::nullopt},
  };
  for (const auto& c : cases) {
    CoreManager m({});
    EXPECT_FALSE(m.active_proxy());
    auto child = std::make_unique<fakes::FakeChild>();
    child->current = c.state;
    // The fourth argument is the generation the caller saw. It is 0 for a fresh manager, so the
    // registration is accepted; the last one is the start time.
    ASSERT_TRUE(m.register_run(std::move(child), c.mode, c.port, 0, true, 5));
    auto s = m.status();
    EXPECT_EQ(s.running, c.running) << c.mode;
    EXPECT_EQ(s.mode, c.mode);
    EXPECT_EQ(m.active_proxy(), c.proxy) << c.mode;
  }
}

// Follows the generation through its steps: 0 at first, 1 after the idle stop, 2 once a run is
// registered. The system proxy is restored just for a run that had switched it on through the
// manager.
TEST(CoreManagerStop, IdleStopRaisesGenerationAndRestoresOnlyWhenFlagged) {
  test::TempDir data;
  auto store = std::make_shared<fakes::FakeProxyStore>();
  CoreEnvironment env;
  env.data_dir = data.path();
  env.proxy_store = store;
  CoreManager m(std::move(env));
  std::filesystem::create_directories(data / "runtime");
  // A pid file without a child in the manager, as a process that ended early would leave it;
  // stop() has to remove it although it has nothing to kill.
  test::write_file(data / "runtime" / "core.pid", "123");
  m.stop();
  EXPECT_EQ(m.generation(), 1u);
  EXPECT_FALSE(std::filesystem::exists(data / "runtime" / "core.pid"));
  // No run had set the system proxy, so an idle stop must not write to the store: the setting
  // could be the user's own.
  EXPECT_TRUE(store->log.empty());

  auto child = std::make_unique<fakes::FakeChild>();
  auto run = m.register_run(std::move(child), "proxy", 10808, 1, true, 7);
  ASSERT_EQ(run, 2u);
  // The registration above raised the generation from 1 to 2, so a caller that still holds 1 is
  // out of date and gets nothing.
  EXPECT_EQ(m.register_run(std::make_unique<fakes::FakeChild>(), "proxy", 1, 1, true, 7),
            std::nullopt);
  // Switching through the manager ties the change to run 2. That is what makes the next stop()
  // write "off", in contrast to the idle stop above.
  ASSERT_EQ(m.enable_system_proxy_for_run(
                *run, [&] { return proxy::enable_system_proxy(data.path(), *store, 10809); }),
            CoreManager::ProxySwitch::Enabled);
  m.stop();
  EXPECT_EQ(store->log.back(), "off");
  EXPECT_EQ(m.status().port, 10808);
}

// The exit path closes the manager: a start still on its way when the process ends registers
// nothing, so no core outlives the client and no core.pid is left for the next start to find.
TEST(CoreManagerStop, AfterCloseAStartOnItsWayIsRefusedAndLeavesNothing) {
  test::TempDir data;
  CoreEnvironment env;
  env.data_dir = data.path();
  CoreManager m(std::move(env));
  auto running = std::make_unique<fakes::FakeChild>();
  // The child is about to move into the manager, so the shared flag is copied out first; it can
  // still be read once the child is gone.
  auto first_killed = running->killed_flag;
  ASSERT_TRUE(m.register_run(std::move(running), "proxy", 10808, 0, true, 1));

  const auto seen = m.generation(); // a start has read its generation...
  m.close();                        // ...when the window's exit ends the core
  EXPECT_TRUE(*first_killed);

  // Planted after close() has done its own clean-up, so its absence at the end is the work of the
  // refused registrations.
  std::filesystem::create_directories(data / "runtime");
  test::write_file(data / "runtime" / "core.pid", "4242");
  auto late = std::make_unique<fakes::FakeChild>();
  auto late_killed = late->killed_flag;
  // Neither with the generation it read before the exit nor with a fresh one, and a refused run
  // leaves the generation where the closing stop put it (that stop owns the clean-up).
  const auto closed_at = m.generation();
  EXPECT_EQ(m.register_run(std::move(late), "proxy", 10808, seen, true, 2), std::nullopt);
  EXPECT_TRUE(*late_killed);
  // closed_at is the current generation, which would be accepted on an open manager. This call
  // therefore shows that being closed refuses a run by itself; the call before it also carried an
  // outdated generation.
  EXPECT_EQ(
      m.register_run(std::make_unique<fakes::FakeChild>(), "proxy", 10808, closed_at, true, 3),
      std::nullopt);
  EXPECT_EQ(
      m.register_run(std::make_unique<fakes::FakeChild>(), "dpi", 0, m.generation(), false, 3),
      std::nullopt);
  EXPECT_EQ(m.generation(), closed_at);
  EXPECT_FALSE(std::filesystem::exists(data / "runtime" / "core.pid"));
  EXPECT_FALSE(m.status().running);
}

// The pid file is replaced as a whole (a new file renamed over it), never rewritten in place: a
// second name of the old file keeps the old content.
TEST(CorePidFile, IsReplacedNotRewritten) {
  test::TempDir data;
  test::write_file(data / "old", "4242424242");
  // Both names lead to the same file, so a write in place would show through "old" as well. The
  // old content is also longer than the new: ten digits overwritten by "77" without truncation
  // would read 7742424242.
  std::filesystem::create_hard_link(data / "old", data / "core.pid");
  write_core_pid(data / "core.pid", 77);
  EXPECT_EQ(test::read_file(data / "core.pid"), "77");
  EXPECT_EQ(test::read_file(data / "old"), "4242424242");
}

// An OwnedDir deletes the folder it holds when it is given another one or none. a holds a
// subfolder, so the deletion has to be recursive; removing an empty directory would not do.
TEST(OwnedDirTest, ReplacingOrClearingDeletesTheFolder) {
  test::TempDir root;
  auto a = root / "a", b = root / "b";
  std::filesystem::create_directories(a / "inner");
  std::filesystem::create_directories(b);
  OwnedDir d;
  d.reset(a);
  d.reset(b);
  EXPECT_FALSE(std::filesystem::exists(a));
  d.reset();
  EXPECT_FALSE(std::filesystem::exists(b));
  d.reset(root / "never-existed"); // a folder that cannot be deleted is left without error
  d.reset();
}

// The dumped text is compared because JSON objects compare equal whatever their key order. The
// order supported, ready, action is not alphabetical, so a type that sorts its keys would fail
// here.
TEST(AnswerForms, RecordsKeepTheirKeyOrder) {
  EXPECT_EQ(to_json(errors::cancelled()).dump(),
            R"({"code":"cancelled","message":"Подключение отменено"})");
  EXPECT_EQ(tun_support(true).dump(), R"({"supported":true,"ready":true,"action":"none"})");
  EXPECT_EQ(tun_support(false).dump(),
            R"({"supported":true,"ready":false,"action":"relaunch_admin"})");
}

// Durations compare across units, so 8 s matches 8000 ms whichever the field stores. TUN starts
// get the longer limits: 15 s against 8 s for the SOCKS wait and 18 s against 10 s for the check.
// Changing a default means changing it here too.
TEST(StartLimitsTest, DefaultsAreTheProgramValues) {
  StartLimits l;
  EXPECT_EQ(l.socks_wait.limit, std::chrono::seconds(8));
  EXPECT_EQ(l.socks_wait_tun.limit, std::chrono::seconds(15));
  EXPECT_EQ(l.socks_wait.attempt, std::chrono::milliseconds(200));
  EXPECT_EQ(l.socks_wait.pause, std::chrono::milliseconds(5));
  EXPECT_EQ(l.http_wait.limit, std::chrono::seconds(2));
  EXPECT_EQ(l.route_deadline, std::chrono::milliseconds(5000));
  EXPECT_EQ(l.route_poll, std::chrono::milliseconds(80));
  EXPECT_EQ(l.check, std::chrono::milliseconds(10000));
  EXPECT_EQ(l.check_tun, std::chrono::milliseconds(18000));
  EXPECT_EQ(l.check_limits.pace, std::chrono::milliseconds(500));
  EXPECT_EQ(l.check_limits.tun_lookup, std::chrono::milliseconds(3000));
  EXPECT_EQ(l.prepare.server_lookup, std::chrono::milliseconds(3000));
  EXPECT_EQ(l.prepare.check_lookup, std::chrono::milliseconds(2000));
  EXPECT_EQ(CoreEnvironment{}.watch_period, std::chrono::milliseconds(400));
}

// The core is the file zelvik-core beside the client's own executable. Without an absolute client
// path there is no answer at all, since a bare or relative name would depend on the working
// directory or the search path.
TEST(CoreLocation, NeverABareName) {
  EXPECT_EQ(core_executable_path(std::nullopt), std::nullopt);
  EXPECT_EQ(core_executable_path(std::filesystem::path("relative/client")), std::nullopt);
  EXPECT_EQ(core_executable_path(std::filesystem::path("/opt/zelvik/zelvik-vpn")),
            std::filesystem::path("/opt/zelvik/zelvik-core"));
}

} // namespace
