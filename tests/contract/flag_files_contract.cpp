// Flag files: existence is the whole value; creating makes the folders, and both creating an
// existing flag and removing a missing one succeed.
#include "contract/contract_rig.h"
#include "platform/flag_file.h"

#include <fstream>
#include <gtest/gtest.h>

namespace zelvik::contract {
namespace {

TEST(FlagFilesContract, CreateExistsRemove) {
  TempDir dir;
  auto flags = platform::make_system_flag_files();
  auto flag = dir / "data" / "nested" / "admin-at-launch";
  EXPECT_EQ(flags->exists(flag), Result<bool>(false)); // a parent is missing
  ASSERT_TRUE(flags->create(flag));
  EXPECT_EQ(flags->exists(flag), Result<bool>(true));
  ASSERT_TRUE(flags->create(flag));                           // already there
  EXPECT_EQ(flags->exists(dir / "data"), Result<bool>(true)); // a folder counts too
  ASSERT_TRUE(flags->remove(flag));
  EXPECT_EQ(flags->exists(flag), Result<bool>(false));
  EXPECT_TRUE(flags->remove(flag));                  // already gone
  EXPECT_TRUE(flags->remove(dir / "none" / "flag")); // its folder too
}

TEST(FlagFilesContract, CreateKeepsAnExistingFilesContent) {
  TempDir dir;
  auto flag = dir / "online.consent";
  std::ofstream(flag) << "1";
  ASSERT_TRUE(platform::make_system_flag_files()->create(flag));
  std::ifstream in(flag);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "1");
}

} // namespace
} // namespace zelvik::contract
