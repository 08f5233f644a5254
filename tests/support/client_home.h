#pragma once
// The test client (tests/support/shell_client) started as a real child process with a home of
// its own: HOME and the XDG folders inside one temporary folder, the runtime folder private as a
// session's is.
#include "temp_dir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace zelvik::test {

// The test client program, built beside the test programs.
std::filesystem::path shell_client_program();

class ClientHome {
public:
  explicit ClientHome(const std::string& prefix);

  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

  // The child's environment: HOME and XDG_RUNTIME_DIR, XDG_CONFIG_HOME, XDG_DATA_HOME and
  // XDG_CACHE_HOME in this folder, GSETTINGS_BACKEND=memory, then `extra` (a later entry wins, a
  // bare "NAME" removes one; see Child).
  std::vector<std::string> env(const std::vector<std::string>& extra = {}) const;

private:
  TempDir dir_;
};

} // namespace zelvik::test
