#pragma once
// The OS services the host hands to the logic through the application (Application::services()).
// Tests give fakes; the hosts give system_services().
#include "platform/opener.h"
#include "platform/protected_data.h"
#include "util/atomic_file.h"

#include <memory>
#include <string>

namespace zelvik::platform {

struct Services {
  std::shared_ptr<ProtectedData> protected_data;
  // The file system of atomic writes; the real one unless a test injects failures.
  const util::FileOps* files = &util::system_file_ops();
  // Where links leave the application (the relay's tg://proxy link); null: nowhere.
  std::shared_ptr<Opener> opener;
};

// The system's services for an application whose data folder is `data_dir`.
inline std::shared_ptr<const Services> system_services(const std::string& app_id,
                                                       const std::filesystem::path& data_dir) {
  auto s = std::make_shared<Services>();
  s->protected_data = system_protected_data(app_id, data_dir);
  s->opener = make_system_opener();
  return s;
}

} // namespace zelvik::platform
