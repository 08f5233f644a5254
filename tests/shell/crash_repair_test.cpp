// The next start's set-up repairs what a crash left, with real processes: a stand-in core still
// running with its pid in core.pid, a system proxy still on (GSettings keyfile backend in a
// temporary folder) with its marker, and stale runtime files. A core.pid naming some other live
// process kills nothing.
#include "lib/setup.h"
#include "platform/process_job.h"
#include "platform/system_proxy.h"
#include "support/child_process.h"
#include "support/engine_rig.h"
#include "support/shell_rig.h"

#include <gtest/gtest.h>

using namespace zelvik;
namespace fs = std::filesystem;

namespace {

struct CrashLeftovers {
  test::ShellRig rig;
  test::TempDir settings{"zelvik-shell-settings"};
  std::shared_ptr<platform::SystemProxyStore> store =
      platform::make_system_proxy_store(settings / "keyfile");

  CrashLeftovers() {
    rig.shell->process_tools = platform::make_system_process_tools();
    rig.shell->proxy_store = store;
    fs::create_directories(rig.data / "runtime" / "probe");
  }
  void write_pid(std::uint32_t pid) {
    test::write_file(rig.data / "runtime" / "core.pid", std::to_string(pid) + "\n");
  }
};

TEST(CrashRepair, AnOrphanedCoreAProxyAndStaleFilesAreCleanedUp) {
  CrashLeftovers left;
  // The stand-in core, waiting on its configuration as a real core would.
  auto launcher = platform::make_system_launcher();
  platform::ProcessSpec spec{test::stand_in_core(),
                             {"run", "-c", "stdin:"},
                             {{"XRAY_LOCATION_ASSET", left.settings.path().string()}},
                             {}};
  auto core = launcher->spawn(spec);
  ASSERT_TRUE(core) << core.error().detail;
  left.write_pid((*core)->pid());

  ASSERT_TRUE(left.store->write_on(18081));
  test::write_file(left.rig.data / "sysproxy.on", "18081");
  test::write_file(left.rig.data / "runtime" / "config.json", "{}");
  test::write_file(left.rig.data / "runtime" / "probe" / "probe-+80.json", "{}");
  test::write_file(left.rig.data / "runtime" / "probe" / "notes.txt", "kept");

  ASSERT_TRUE(lib::run_setup(*left.rig.app));

  EXPECT_TRUE(test::process_gone((*core)->pid()));
  EXPECT_FALSE(fs::exists(left.rig.data / "runtime" / "core.pid"));
  auto proxy = left.store->read_enabled();
  ASSERT_TRUE(proxy) << proxy.error();
  EXPECT_FALSE(*proxy);
  EXPECT_FALSE(fs::exists(left.rig.data / "sysproxy.on"));
  EXPECT_FALSE(fs::exists(left.rig.data / "runtime" / "config.json"));
  EXPECT_FALSE(fs::exists(left.rig.data / "runtime" / "probe" / "probe-+80.json"));
  EXPECT_TRUE(fs::exists(left.rig.data / "runtime" / "probe" / "notes.txt"));
  (*core)->kill_and_wait();
}

TEST(CrashRepair, ACorePidOfAnUnrelatedProcessKillsNothing) {
  CrashLeftovers left;
  test::Child other({"sleep", "600"});
  ASSERT_TRUE(other.started());
  auto pid = static_cast<std::uint32_t>(other.pid());
  ASSERT_NE(pid, 0u);
  left.write_pid(pid);

  ASSERT_TRUE(lib::run_setup(*left.rig.app));

  EXPECT_FALSE(test::process_gone(pid));
  EXPECT_FALSE(fs::exists(left.rig.data / "runtime" / "core.pid"));
  other.kill(SIGKILL);
  other.wait();
}

} // namespace
