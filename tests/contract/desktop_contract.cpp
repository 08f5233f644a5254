// The desktop integration, wherever it is kept (HKCU on Windows, .desktop files on Linux): the
// link handler and the start at login name this program, read back, and the login start goes
// away again.
#include "contract/contract_rig.h"

#include <gtest/gtest.h>

namespace zelvik::contract {
namespace {

const std::string kId = "invalid.zelvik.contract";
const std::string kProduct = "Zelvik Contract";
const std::string kScheme = "zelvikcontract";

std::string executable(const TempDir& dir) {
  return (dir / "my app" / program_file("zelvik-vpn")).string();
}

TEST(DesktopContract, SchemeHandlerNamesThisProgram) {
  TempDir dir;
  auto d = desktop(dir.path(), kId, kProduct, executable(dir), {"--minimized"});
  EXPECT_FALSE(stored_scheme_command(dir.path(), kId, kScheme));
  ASSERT_TRUE(d->register_scheme(kScheme));
  ASSERT_TRUE(d->register_scheme(kScheme)); // again: the same handler
  auto command = stored_scheme_command(dir.path(), kId, kScheme);
  ASSERT_TRUE(command);
  EXPECT_NE(command->find(executable(dir)), std::string::npos) << *command;
}

TEST(DesktopContract, LoginStartIsWrittenReadBackAndRemoved) {
  TempDir dir;
  auto d = desktop(dir.path(), kId, kProduct, executable(dir), {"--minimized"});
  auto before = d->autostart_enabled();
  ASSERT_TRUE(before) << before.error();
  EXPECT_FALSE(*before);
  ASSERT_TRUE(d->enable_autostart());
  EXPECT_TRUE(*d->autostart_enabled());
  auto command = stored_login_command(dir.path(), kId, kProduct);
  ASSERT_TRUE(command);
  EXPECT_NE(command->find(executable(dir)), std::string::npos) << *command;
  EXPECT_NE(command->find("--minimized"), std::string::npos) << *command;
  ASSERT_TRUE(d->disable_autostart());
  EXPECT_FALSE(*d->autostart_enabled());
  EXPECT_FALSE(stored_login_command(dir.path(), kId, kProduct));
  EXPECT_TRUE(d->disable_autostart()); // already off
}

} // namespace
} // namespace zelvik::contract
