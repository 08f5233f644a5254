/*
 * Looks up proxy variables in the environment, and settings and CA data in the application,
 * falling back to defaults where no settings are registered.
 */
#include "net/net_settings.h"

#include "net/ca_store.h"

#include <cstdlib>

namespace zelvik::net {

namespace {
// An empty variable counts as unset: with https_proxy set to "" and HTTPS_PROXY filled, the
// latter's value is returned.
std::string first_env(std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (const char* v = std::getenv(n); v && *v)
      return v;
  return {};
}
} // namespace

SystemProxy environment_proxy() {
  return {first_env({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}),
          first_env({"no_proxy", "NO_PROXY"})};
}

NetSettings net_settings(const fw::Application& app) {
  if (auto s = app.try_state<NetSettings>())
    return *s;
  return {};
}

std::string trusted_ca_file(const fw::Application& app) {
  return app.paths().ca_file.string();
}

std::shared_ptr<CaStores> trusted_ca_stores(const fw::Application& app) {
  return app.try_state<CaStores>();
}

} // namespace zelvik::net
