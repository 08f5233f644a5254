#pragma once
// What the contract tests need beyond the seam under test: a private folder, the helper program
// and a way to start and end it from outside the seam, and for each store where it keeps its
// values during a test and how another program's value is planted there. One implementation per
// system: linux/ for the native run, win32/ for the run under Wine.
#include "platform/desktop_integration.h"
#include "platform/protected_data.h"
#include "platform/system_proxy.h"
#include "support/temp_dir.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zelvik::contract {

using namespace std::chrono_literals;

using test::TempDir;

// Set when the Windows programs run under Wine: what Wine cannot show of Windows, as the reason
// a test gives for skipping it. Empty natively and on a real Windows machine.
std::string wine_version();

// Under Wine a process start now and then fails on a loaded machine (CreateProcessW answers
// ERROR_INTERNAL_ERROR when the new process dies in Wine's own start-up). There, and only there,
// `start` is tried again twice, 200 ms apart; a start that keeps failing still fails.
template <class Start> auto start_retried_under_wine(Start start) {
  auto started = start();
  for (int retry = 0; !started && retry < 2 && !wine_version().empty(); ++retry) {
    std::this_thread::sleep_for(200ms);
    started = start();
  }
  return started;
}

// "Linux" or "Windows": what Device::os answers here.
const char* system_name();
// The file name programs get here: "name" on Linux, "name.exe" on Windows.
std::string program_file(const std::string& name);
// The helper program (tests/contract/helper) built beside the test program.
std::filesystem::path helper_program();

// A helper started outside the seam, so in no kill-on-close job of ours.
class Helper {
public:
  virtual ~Helper() = default; // ends it when it still runs
  virtual std::uint32_t pid() const = 0;
  virtual void kill() = 0;
  // Its exit code once it ended within `timeout`; none on time-out.
  virtual std::optional<int> wait(std::chrono::milliseconds timeout) = 0;
};
std::unique_ptr<Helper> start_helper(const std::filesystem::path& program,
                                     const std::vector<std::string>& args);

// The proxy store under test with its values kept for this test only (a keyfile in `dir`; the
// registry of a fresh Wine prefix), or a reason to skip when this system has none.
struct ProxyRig {
  std::shared_ptr<platform::SystemProxyStore> store;
  std::string switch_value; // the value that switches the proxy on and off
  std::string skip;
};
ProxyRig proxy_rig(const std::filesystem::path& dir, platform::ProxyWriteProbe probe = {});
// Plants another program's setting: switched off, with the server host:port.
void plant_foreign_proxy(const std::filesystem::path& dir, const std::string& host,
                         std::uint16_t port);

// Sealing under test (its key, where it needs one, in `dir`).
std::shared_ptr<platform::ProtectedData> sealing(const std::filesystem::path& dir);

// The desktop integration under test, writing below `dir` where the system allows.
std::shared_ptr<platform::DesktopIntegration>
desktop(const std::filesystem::path& dir, const std::string& identifier, const std::string& product,
        const std::string& executable, std::vector<std::string> login_args);
// The command line the desktop stored for links of `scheme` and for the start at login, as
// stored; none when nothing is stored.
std::optional<std::string> stored_scheme_command(const std::filesystem::path& dir,
                                                 const std::string& identifier,
                                                 const std::string& scheme);
std::optional<std::string> stored_login_command(const std::filesystem::path& dir,
                                                const std::string& identifier,
                                                const std::string& product);

// The name of the loopback interface.
std::string loopback_interface();

} // namespace zelvik::contract
