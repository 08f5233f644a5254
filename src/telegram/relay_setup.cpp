#include "telegram/relay_setup.h"

#include "platform/services.h"
#include "telegram/tls_roots.h"

#include <fstream>
#include <sstream>

namespace zelvik::telegram {

RelayEnvironment relay_environment(fw::Application& app, std::shared_ptr<core::CoreManager> core,
                                   std::uint16_t upstream_port) {
  RelayEnvironment env;
  fw::Application* a = &app; // the application owns the relay and outlives it
  env.data_dir = [a]() -> std::optional<std::filesystem::path> {
    const auto& d = a->paths().data;
    if (d.empty())
      return std::nullopt;
    return d;
  };
  env.sealing = [a]() -> std::shared_ptr<platform::ProtectedData> {
    auto s = a->services();
    return s ? s->protected_data : nullptr;
  };
  env.opener = [a]() -> std::shared_ptr<platform::Opener> {
    auto s = a->services();
    return s ? s->opener : nullptr;
  };
  std::weak_ptr<core::CoreManager> weak = core;
  env.active_proxy = [weak]() -> std::optional<core::ActiveProxy> {
    auto c = weak.lock();
    return c ? c->active_proxy() : std::nullopt;
  };
  auto upstream = std::make_shared<UpstreamConfig>();
  const fw::AppConfig& config = app.config();
  upstream->ws_suffix = config.telegram_ws_domain_suffix;
  for (auto& dc : upstream->data_centres)
    if (auto it = config.telegram_dc_addresses.find(dc.number);
        it != config.telegram_dc_addresses.end())
      dc.tcp_address = it->second;
  if (!config.telegram_ws_fallback_address.empty())
    upstream->ws_fallback = config.telegram_ws_fallback_address;
  boost::system::error_code ec;
  const auto pinned = boost::asio::ip::make_address(config.telegram_ws_host_address, ec);
  if (!config.telegram_ws_host_address.empty() && !ec)
    upstream->resolve = [pinned](const std::string&) {
      return std::vector<boost::asio::ip::address>{pinned};
    };
  if (upstream_port != 0)
    upstream->port = upstream_port;
  // A host that stands test servers in for the outside (the dev host's --ca-file) trusts their CA
  // here too; the client never sets one and keeps the built-in roots.
  if (!app.paths().ca_file.empty()) {
    std::ifstream in(app.paths().ca_file);
    std::stringstream pem;
    pem << in.rdbuf();
    upstream->trust = store_from_pem(pem.str());
  }
  env.upstream = std::move(upstream);
  return env;
}

} // namespace zelvik::telegram
