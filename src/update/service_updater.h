#pragma once
// The program's updater backend: the feed and the package from the service's release host
// (release_client), installed over this installation's tree (prefix_install) and restarted by
// exec.
#include "framework/application.h"
#include "update/release_client.h"
#include "update/updater_backend.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvik::update {

class ServiceUpdater : public UpdaterBackend {
public:
  // `client` is the installed program (inside the tree that an install replaces); `args` are the
  // arguments it restarts with (args[0] included).
  ServiceUpdater(ReleaseSource source, std::filesystem::path client, std::vector<std::string> args);

  Result<std::optional<Release>> check(const CheckSettings& settings) override;
  Result<std::string> download(const Release& release, const ChunkHook& on_chunk,
                               const std::function<bool()>& keep_going) override;
  Status install(const std::string& package, const Release& release) override;
  void restart() override;

private:
  ReleaseSource source_;
  std::filesystem::path client_;
  std::vector<std::string> args_;
  // Where the last install kept the tree it replaced; install and restart run one after the
  // other on the same thread.
  std::optional<std::filesystem::path> old_tree_;
};

// The backend for this application: its configured endpoints and key, the system's proxy, the
// trusted CA and test routing of the network settings.
std::shared_ptr<UpdaterBackend> make_service_updater(const fw::Application& app);

} // namespace zelvik::update
