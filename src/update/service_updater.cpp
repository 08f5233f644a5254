#include "update/service_updater.h"

#include "net/net_settings.h"
#include "update/prefix_install.h"

#include <utility>

namespace zelvik::update {

namespace fs = std::filesystem;

ServiceUpdater::ServiceUpdater(ReleaseSource source, fs::path client,
                               std::vector<std::string> args)
    : source_(std::move(source)), client_(std::move(client)), args_(std::move(args)) {}

Result<std::optional<Release>> ServiceUpdater::check(const CheckSettings& settings) {
  return check_feed(source_, settings);
}

Result<std::string> ServiceUpdater::download(const Release& release, const ChunkHook& on_chunk,
                                             const std::function<bool()>& keep_going) {
  return download_package(source_, release, on_chunk, keep_going);
}

Status ServiceUpdater::install(const std::string& package, const Release&) {
  ZV_TRY(auto old_tree,
         install_package_tree(package, client_.parent_path(), client_.filename().string()));
  old_tree_ = std::move(old_tree);
  return {};
}

void ServiceUpdater::restart() {
  auto args = args_;
  if (args.empty())
    args.push_back(client_.string());
  else
    args.front() = client_.string();
  (void)exec_program(client_, args);
  // The new program did not start: this one goes on, on its own tree.
  if (auto old_tree = std::exchange(old_tree_, std::nullopt))
    (void)restore_old_tree(*old_tree, client_.parent_path());
}

std::shared_ptr<UpdaterBackend> make_service_updater(const fw::Application& app) {
  const auto settings = net::net_settings(app);
  ReleaseSource source;
  source.endpoints = app.config().updater_endpoints;
  source.pubkey = std::string(app.config().updater_pubkey);
  const auto proxy = settings.system_proxy ? settings.system_proxy() : net::SystemProxy{};
  source.policy.proxy = proxy.proxy;
  source.policy.no_proxy = proxy.no_proxy;
  source.policy.ca_file = net::trusted_ca_file(app);
  source.policy.ca_stores = net::trusted_ca_stores(app);
  source.policy.connect_to = settings.connect_to;
  source.policy.connect_timeout = std::chrono::seconds(10);
  return std::make_shared<ServiceUpdater>(std::move(source), app.paths().executable, app.args);
}

} // namespace zelvik::update
