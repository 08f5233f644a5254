#pragma once
// A relay on loopback with fake sealing, a recording opener, a switchable active proxy, shrunk
// time limits and an upstream that reaches the fake data centres on 127.0.0.x.
#include "core/network_transition.h"
#include "fakes/fake_protected_data.h"
#include "fakes/recording_opener.h"
#include "support/proxy_servers.h"
#include "support/telegram_peers.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"
#include "telegram/relay.h"
#include "telegram/tls_roots.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <map>
#include <mutex>
#include <thread>

namespace zelvik::telegram {

// The certificate names of the fake data centres.
inline const test::TestCa& dc_ca() {
  static const test::TestCa ca({"kws1.test", "kws2.test", "kws2-1.test", "kws3.test"});
  return ca;
}

// A port nobody listens on right now (for the default port, so parallel runs never meet on 1443).
std::uint16_t free_port();

class RelayRig {
public:
  explicit RelayRig(std::function<void(RelayEnvironment&)> tweak = {});
  ~RelayRig();

  template <class T> T run(fw::Task<T> task) {
    return boost::asio::co_spawn(runtime.executor(), std::move(task), boost::asio::use_future).get();
  }
  Result<RelayStatus, std::string> start() { return run(relay->start(transition)); }
  void stop() { run(relay->stop()); }
  RelayStatus status() { return run(relay->status()); }
  RelayKey key() const; // the secret in telegram.key
  void set_proxy(std::optional<core::ActiveProxy> p) {
    std::lock_guard lk(m);
    proxy = p;
  }
  // Host names the upstream resolves, to loopback addresses.
  void map_host(const std::string& host, const std::string& address) {
    std::lock_guard lk(m);
    hosts[host] = address;
  }

  test::TempDir dir{"zelvik-relay"};
  std::shared_ptr<fakes::FakeProtectedData> sealing = std::make_shared<fakes::FakeProtectedData>();
  std::shared_ptr<fakes::RecordingOpener> opener = std::make_shared<fakes::RecordingOpener>();
  fw::Runtime runtime{4, 2};
  core::NetworkTransition transition;
  std::shared_ptr<UpstreamConfig> upstream = std::make_shared<UpstreamConfig>();
  std::unique_ptr<Relay> relay;
  std::atomic<int> spawns{0};
  std::uint16_t default_port = free_port();

private:
  std::mutex m;
  std::optional<core::ActiveProxy> proxy;
  std::map<std::string, std::string> hosts;
};

// Fake data centres sharing one port number: WebSocket on 127.0.0.2 (when wanted) and TCP on
// 127.0.0.3, which the rig's data-centre table names for 1, 2 and 203.
struct DataCentres {
  explicit DataCentres(RelayRig& rig, bool with_ws, test::DcMode ws_mode = test::DcMode::Echo,
                       test::DcMode tcp_mode = test::DcMode::Echo);
  std::unique_ptr<test::FakeTcpDc> tcp;
  std::unique_ptr<test::FakeWsDc> ws;
};

} // namespace zelvik::telegram
