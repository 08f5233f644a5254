#include "engine_rig.h"

#include "net/ports.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/file.h>
#include <unistd.h>

namespace zelvik::test {

std::filesystem::path stand_in_core() {
  return ZELVIK_STAND_IN_CORE; // set by the stand-in's build (tests/support/fakecore)
}

namespace {

// The first port the kernel hands out for a bind to port 0; listeners other tests open that way
// land at or above it.
int ephemeral_low() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 0, high = 0;
  if (range >> low >> high && low > 0)
    return low;
  return 32768;
}

// Claims block number `block` for this process until it ends: two test processes never share
// one, whichever started first.
bool claim_block(int block) {
  auto dir = std::filesystem::temp_directory_path() / "zelvik-test-ports";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  auto file = dir / ("block-" + std::to_string(block));
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0)
    return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  return true; // the descriptor stays open: the lock goes with the process
}

} // namespace

std::uint16_t free_port_block() {
  // Blocks of eight ports below the ephemeral range, so no port-0 listener of a test running
  // beside this one can take a port between this check and the core's bind.
  constexpr int first = 10240, size = 8;
  int last = std::max(first + size, ephemeral_low()) - size;
  std::random_device rd;
  std::uniform_int_distribution<int> pick(first / size, last / size);
  for (;;) {
    int block = pick(rd);
    int p = block * size;
    if (net::is_port_free(p) && net::is_port_free(p + 1) && net::is_port_free(p + 5) &&
        claim_block(block))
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
