#include "engine_rig.h"

#include "net/ports.h"

#include <csignal>
#include <fstream>
#include <random>

namespace zelvik::test {

std::filesystem::path stand_in_core() {
  return ZELVIK_STAND_IN_CORE; // set by the stand-in's build (tests/support/fakecore)
}

std::uint16_t free_port_block() {
  std::random_device rd;
  std::uniform_int_distribution<int> pick(20000, 60000);
  for (;;) {
    int p = pick(rd);
    if (net::is_port_free(p) && net::is_port_free(p + 1) && net::is_port_free(p + 5))
      return std::uint16_t(p);
  }
}

bool process_gone(std::uint32_t pid) {
  if (::kill(pid_t(pid), 0) != 0)
    return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

EngineRig::EngineRig() {
  upstream.on("/generate_204", Reply{204, {}, "", {}});
  write_file(assets / "geoip.dat", "");
  write_file(assets / "geosite.dat", "");
}

std::vector<std::string> EngineRig::endpoints() const {
  auto port = std::to_string(upstream.port());
  return {"https://static.probe.test:" + port + "/generate_204",
          "https://portal.probe.test:" + port + "/generate_204"};
}

core::CoreEnvironment EngineRig::environment() {
  core::CoreEnvironment env;
  env.data_dir = data.path();
  env.proxy_store = proxy_store;
  env.emit_core_exit = [this] {
    std::lock_guard lk(exit_m);
    ++core_exits;
    exit_cv.notify_all();
  };
  env.unix_millis = [] { return std::uint64_t(1700000000000); };
  env.watch_period = std::chrono::milliseconds(50);
  env.launcher = platform::make_system_launcher();
  env.is_elevated = [this] { return elevated.load(); };
  env.tun_device_present = [] { return true; };
  env.core_executable = stand_in_core();
  env.assets = assets.path();
  env.probe_endpoints = endpoints();
  env.routes = routes;
  env.resolver = resolver;
  auto& l = env.limits;
  // Limits a success path never reaches, even under the sanitizers on a busy machine; a test
  // about a limit shrinks it with tighten_limits().
  l.socks_wait.limit = l.socks_wait_tun.limit = std::chrono::seconds(15);
  l.http_wait.limit = std::chrono::seconds(15);
  l.route_deadline = std::chrono::seconds(15);
  l.check = l.check_tun = std::chrono::seconds(15);
  l.check_limits.pace = std::chrono::milliseconds(100);
  l.check_limits.tun_lookup = std::chrono::milliseconds(300);
  l.prepare.server_lookup = l.prepare.check_lookup = std::chrono::milliseconds(300);
  env.check_seams.ca_file = TestCa::shared().ca_file();
  return env;
}

std::string EngineRig::config(std::uint16_t socks, const Json& fake) const {
  std::string up = "127.0.0.1:" + std::to_string(upstream.port());
  Json f = {{"hosts", {{"static.probe.test", up}, {"portal.probe.test", up}}}};
  if (fake.is_object())
    f.update(fake);
  Json c = {
      {"inbounds",
       {{{"tag", "socks-in"}, {"protocol", "socks"}, {"listen", "127.0.0.1"}, {"port", socks}},
        {{"tag", "http-in"}, {"protocol", "http"}, {"listen", "127.0.0.1"}, {"port", socks + 1}}}},
      {"outbounds",
       {{{"tag", "proxy"}, {"protocol", "vless"}}, {{"tag", "direct"}, {"protocol", "freedom"}}}},
      {"metrics", {{"tag", "metrics"}, {"listen", "127.0.0.1:" + std::to_string(socks + 5)}}},
      {"routing",
       {{"rules", {{{"type", "field"}, {"ip", {"geoip:private"}}, {"outboundTag", "direct"}}}}}},
      {"zelvikFake", f}};
  return c.dump();
}

void tighten_limits(core::CoreEnvironment& env) {
  auto& l = env.limits;
  l.socks_wait.limit = l.socks_wait_tun.limit = std::chrono::seconds(2);
  l.http_wait.limit = std::chrono::seconds(1);
  l.route_deadline = std::chrono::milliseconds(600);
  l.check = l.check_tun = std::chrono::milliseconds(1500);
}

bool EngineRig::wait_core_exit(std::chrono::milliseconds bound) {
  std::unique_lock lk(exit_m);
  return exit_cv.wait_for(lk, bound, [this] { return core_exits.load() > 0; });
}

} // namespace zelvik::test
