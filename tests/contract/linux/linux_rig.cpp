// The contract rig on Linux (the native run): helpers are started with posix_spawn, the GNOME
// proxy settings live in a keyfile of the test's folder, and the desktop files in XDG folders
// under it.
#define G_SETTINGS_ENABLE_BACKEND
#include "contract/contract_rig.h"

#include <csignal>
#include <fstream>
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zelvik::contract {

namespace fs = std::filesystem;

namespace {

class PosixHelper final : public Helper {
public:
  explicit PosixHelper(pid_t pid) : pid_(pid) {}
  ~PosixHelper() override {
    if (!wait(0ms)) {
      kill();
      wait(10s);
    }
  }
  std::uint32_t pid() const override { return static_cast<std::uint32_t>(pid_); }
  void kill() override {
    if (!code_)
      ::kill(pid_, SIGKILL);
  }
  std::optional<int> wait(std::chrono::milliseconds timeout) override {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!code_) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_)
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      else if (std::chrono::steady_clock::now() >= deadline)
        break;
      else
        std::this_thread::sleep_for(10ms);
    }
    return code_;
  }

private:
  pid_t pid_;
  std::optional<int> code_;
};

fs::path keyfile(const fs::path& dir) {
  return dir / "gsettings-keyfile";
}

platform::XdgDirs xdg(const fs::path& dir) {
  return {dir / "data-home", dir / "config-home"};
}

std::optional<std::string> exec_line(const fs::path& file) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Exec=", 0) == 0)
      return line.substr(5);
  return std::nullopt;
}

} // namespace

std::string wine_version() {
  return "";
}

const char* system_name() {
  return "Linux";
}

std::string program_file(const std::string& name) {
  return name;
}

fs::path helper_program() {
  return fs::path(ZELVIK_BINARY_DIR) / "tests" / "contract-helper";
}

std::unique_ptr<Helper> start_helper(const fs::path& program,
                                     const std::vector<std::string>& args) {
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (auto& a : argv)
    raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, raw[0], nullptr, nullptr, raw.data(), environ) != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return nullptr;
  }
  return std::make_unique<PosixHelper>(pid);
}

ProxyRig proxy_rig(const fs::path& dir, platform::ProxyWriteProbe probe) {
  auto store = platform::make_system_proxy_store(keyfile(dir), std::move(probe));
  auto on = store->read_enabled();
  if (!on && on.error() == "unsupported")
    return {nullptr, "", "org.gnome.system.proxy schema not installed"};
  return {store, "mode", ""};
}

void plant_foreign_proxy(const fs::path& dir, const std::string& host, std::uint16_t port) {
  GSettingsBackend* backend = g_keyfile_settings_backend_new(keyfile(dir).c_str(), "/", nullptr);
  GSettings* root = g_settings_new_with_backend("org.gnome.system.proxy", backend);
  GSettings* http = g_settings_new_with_backend("org.gnome.system.proxy.http", backend);
  EXPECT_TRUE(g_settings_set_string(root, "mode", "none"));
  EXPECT_TRUE(g_settings_set_string(http, "host", host.c_str()));
  EXPECT_TRUE(g_settings_set_int(http, "port", port));
  g_settings_sync();
  g_object_unref(http);
  g_object_unref(root);
  g_object_unref(backend);
}

std::shared_ptr<platform::ProtectedData> sealing(const fs::path& dir) {
  return platform::key_file_protected_data(dir);
}

std::shared_ptr<platform::DesktopIntegration>
desktop(const fs::path& dir, const std::string& identifier, const std::string& product,
        const std::string& executable, std::vector<std::string> login_args) {
  return platform::make_desktop_integration(identifier, product, executable, xdg(dir),
                                            std::move(login_args));
}

std::optional<std::string> stored_scheme_command(const fs::path& dir, const std::string& identifier,
                                                 const std::string& scheme) {
  auto file = xdg(dir).data_home / "applications" / (identifier + ".desktop");
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.find("x-scheme-handler/" + scheme) == std::string::npos)
    return std::nullopt;
  return exec_line(file);
}

std::optional<std::string> stored_login_command(const fs::path& dir, const std::string& identifier,
                                                const std::string&) {
  return exec_line(xdg(dir).config_home / "autostart" / (identifier + ".desktop"));
}

std::string loopback_interface() {
  return "lo";
}

} // namespace zelvik::contract
