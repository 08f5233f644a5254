// A client killed with SIGKILL while connected with the system proxy on: the core dies with it,
// sysproxy.on and core.pid stay behind, and the next start-up's repair switches the proxy off.
#include "proxy/system_proxy.h"
#include "support/child_process.h"
#include "support/engine_rig.h"

#include <csignal>
#include <gtest/gtest.h>

using namespace zelvik;
namespace fs = std::filesystem;

namespace {

fs::path engine_client() {
  return test::support_program("engineclient", "zelvik-engine-client");
}

TEST(CrashRepair, KilledClientLeavesMarkersAndTakesItsCore) {
  test::EngineRig rig;
  auto keyfile = rig.data / "gsettings.keyfile";
  auto store = platform::make_system_proxy_store(keyfile);
  auto on = store->read_enabled();
  if (!on && on.error() == "unsupported")
    GTEST_SKIP() << "org.gnome.system.proxy schema not installed";
  ASSERT_TRUE(on) << on.error();
  std::uint16_t port = test::free_port_block();
  auto core_pid_file = rig.data / "core-self.pid";
  test::write_file(rig.data / "config.json",
                   rig.config(port, {{"pidFile", core_pid_file.string()}}));

  // The child is killed on every way out of the test, a failed assertion included.
  test::Child client({engine_client().string(), rig.data.path().string(),
                      rig.assets.path().string(), test::stand_in_core().string(),
                      std::to_string(port), keyfile.string(), (rig.data / "config.json").string()});
  ASSERT_EQ(client.read_line(), "ready");
  auto core_pid = std::uint32_t(std::stoul(test::read_file(core_pid_file)));
  EXPECT_FALSE(test::process_gone(core_pid));

  client.kill(SIGKILL);
  client.wait();

  EXPECT_TRUE(fs::exists(rig.data / proxy::kMarkerName));
  EXPECT_TRUE(fs::exists(rig.data / "runtime" / "core.pid"));
  EXPECT_TRUE(*store->read_enabled());
  // The parent-death signal is delivered asynchronously; the core is gone once it lands.
  for (int i = 0; i < 500 && !test::process_gone(core_pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(test::process_gone(core_pid));

  proxy::restore_system_proxy_if_marked(rig.data.path(), *store);
  EXPECT_FALSE(*store->read_enabled());
  EXPECT_FALSE(fs::exists(rig.data / proxy::kMarkerName));
}

} // namespace
