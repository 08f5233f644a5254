/*
 * Builds the folder layout and environment that give a client process its own home; the result of
 * env() is meant for Child, which resolves repeated and bare names.
 */
#include "client_home.h"

#include "child_process.h"

#include <sys/stat.h>

namespace zelvik::test {

namespace fs = std::filesystem;

fs::path shell_client_program() {
  return support_program("shell_client", "zelvik-shell-client");
}

ClientHome::ClientHome(const std::string& prefix) : dir_(prefix) {
  // Creates the home folder too if needed; the mode is set separately because creation is subject
  // to the umask.
  fs::create_directories(dir_ / "run");
  ::chmod((dir_ / "run").c_str(), 0700);
}

std::vector<std::string> ClientHome::env(const std::vector<std::string>& extra) const {
  std::vector<std::string> out = {
      "HOME=" + path().string(),
      "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
      "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
      "XDG_DATA_HOME=" + (dir_ / "data").string(),
      "XDG_CACHE_HOME=" + (dir_ / "cache").string(),
      "GSETTINGS_BACKEND=memory",
  };
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

} // namespace zelvik::test
