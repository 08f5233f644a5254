#include "relay_rig.h"

#include "util/secure_buffer.h"

#include <boost/asio/ip/tcp.hpp>
#include <fstream>
#include <sstream>

namespace zelvik::telegram {

std::uint16_t free_port() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::address_v4::loopback(), 0});
  return a.local_endpoint().port();
}

RelayRig::RelayRig(std::function<void(RelayEnvironment&)> tweak) {
  upstream->ws_suffix = "test";
  upstream->data_centres = {{1, 1, "127.0.0.3"}, {2, 2, "127.0.0.3"}, {203, 2, "127.0.0.3"}};
  upstream->ws_fallback = "127.0.0.4";
  upstream->resolve = [this](const std::string& host) {
    std::lock_guard lk(m);
    std::vector<boost::asio::ip::address> out;
    if (auto it = hosts.find(host); it != hosts.end())
      out.push_back(boost::asio::ip::make_address(it->second));
    return out;
  };
  std::ifstream in(dc_ca().ca_file());
  std::stringstream pem;
  pem << in.rdbuf();
  upstream->trust = store_from_pem(pem.str());
  // Host names the table forms resolve to addresses where nothing listens, unless a test maps them.
  hosts = {{"kws1.test", "127.0.0.5"}, {"kws2.test", "127.0.0.5"}, {"kws2-1.test", "127.0.0.5"}};

  RelayEnvironment env;
  env.data_dir = [this] { return std::optional(dir.path()); };
  env.sealing = [this]() -> std::shared_ptr<platform::ProtectedData> { return sealing; };
  env.opener = [this]() -> std::shared_ptr<platform::Opener> { return opener; };
  env.active_proxy = [this] {
    std::lock_guard lk(m);
    return proxy;
  };
  env.listener.default_port = default_port;
  env.upstream = upstream;
  env.timeouts.client_record = std::chrono::milliseconds(1500);
  env.timeouts.ws_media_attempt = std::chrono::milliseconds(1500);
  env.timeouts.ws_plain_attempt = std::chrono::milliseconds(1500);
  env.timeouts.fallback_start = std::chrono::milliseconds(300);
  env.on_accept_loop_spawned = [this] { spawns++; };
  if (tweak)
    tweak(env);
  relay = std::make_unique<Relay>(runtime, std::move(env));
}

RelayRig::~RelayRig() {
  stop();
  relay.reset();
  runtime.shutdown();
}

RelayKey RelayRig::key() const {
  auto blob = test::read_file(dir / "telegram.key");
  auto plain = sealing->unseal(util::as_bytes(blob));
  RelayKey k;
  if (plain && plain->size() == kSecretSize)
    k = RelayKey(std::span<const std::uint8_t, kSecretSize>(plain->data(), kSecretSize));
  return k;
}

DataCentres::DataCentres(RelayRig& rig, bool with_ws, test::DcMode ws_mode, test::DcMode tcp_mode) {
  tcp = std::make_unique<test::FakeTcpDc>("127.0.0.3", 0, tcp_mode);
  rig.upstream->port = tcp->port();
  if (with_ws) {
    ws = std::make_unique<test::FakeWsDc>("127.0.0.2", dc_ca(), tcp->port(), ws_mode);
    rig.map_host("kws2.test", "127.0.0.2");
    rig.map_host("kws1.test", "127.0.0.2");
  }
}

} // namespace zelvik::telegram
