// A left-over core is ended only when it runs as one of the allowed users.
#include "platform/process_tools.h"
#include "support/child_process.h"
#include "support/engine_rig.h"
#include "support/temp_dir.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelvik;
namespace fs = std::filesystem;

namespace {

constexpr unsigned kOtherUid = 4242;

TEST(ProcessTools, CoreOfAnotherUserIsLeftAlone) {
  if (::geteuid() != 0 || !test::on_path("setpriv"))
    GTEST_SKIP() << "needs root and setpriv to run a process as another user";
  test::TempDir dir;
  fs::permissions(dir.path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::copy_file("/bin/sleep", dir / "zelvik-core");
  fs::permissions(dir / "zelvik-core",
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const auto uid = std::to_string(kOtherUid);
  test::Child core({"setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups",
                    (dir / "zelvik-core").string(), "600"});
  const auto pid = static_cast<std::uint32_t>(core.pid());
  // setpriv replaces itself with the core; wait until it has.
  for (std::string exe; exe != (dir / "zelvik-core").string();) {
    std::error_code ec;
    exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
    ASSERT_FALSE(test::process_gone(pid));
  }
  EXPECT_FALSE(platform::make_process_tools_for({0})->kill_if_core(pid));
  EXPECT_FALSE(platform::make_system_process_tools()->kill_if_core(pid)); // root, no PKEXEC_UID
  EXPECT_FALSE(test::process_gone(pid));
  EXPECT_TRUE(platform::make_process_tools_for({0, kOtherUid})->kill_if_core(pid));
  EXPECT_TRUE(WIFSIGNALED(core.wait()));
}

} // namespace
