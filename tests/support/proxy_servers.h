#pragma once
// Proxies on 127.0.0.1 for tests: a SOCKS5 server (no authentication, CONNECT only) and an HTTP
// CONNECT proxy. Both record what they were asked to reach, exactly as asked (the SOCKS server
// keeps a domain name as a name: proof that the client let the proxy resolve it), and relay only
// to loopback targets (see LoopbackTargets). A delay can be injected before the tunnel opens.
#include "loopback_server.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace zelvik::test {

class ProxyServerBase {
public:
  std::uint16_t port() const { return server_->port(); }
  // "host:port" of every tunnel asked for, in order; a SOCKS IPv4/IPv6 address is written as text.
  std::vector<std::string> targets() const;
  LoopbackTargets& routes() { return state_->routes; }
  void set_delay(std::chrono::milliseconds d) { state_->delay_ms = d.count(); }
  std::size_t connections() const { return server_->connections(); }

protected:
  struct State {
    LoopbackTargets routes;
    std::atomic<long long> delay_ms{0};
    mutable std::mutex m;
    std::vector<std::string> targets;
    void record(const std::string& t) {
      std::lock_guard lock(m);
      targets.push_back(t);
    }
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::unique_ptr<LoopbackServer> server_;
};

class Socks5Server : public ProxyServerBase {
public:
  explicit Socks5Server(int threads = 2);
  ~Socks5Server() { server_->stop(); }
};

class ConnectProxy : public ProxyServerBase {
public:
  explicit ConnectProxy(int threads = 2);
  ~ConnectProxy() { server_->stop(); }
};

} // namespace zelvik::test
