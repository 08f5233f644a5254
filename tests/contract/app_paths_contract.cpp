// The application's folders: absolute, named after the identifier, the executable this very
// program, and an identifier that is not one folder name refused.
#include "contract/contract_rig.h"
#include "platform/app_paths.h"
#include "platform/process.h"

#include <gtest/gtest.h>

namespace zelvik::contract {
namespace {

TEST(AppPathsContract, FoldersOfThisProgram) {
  auto l = platform::system_app_locations("invalid.zelvik.contract");
  ASSERT_TRUE(l) << l.error();
  for (const auto& p : {l->data, l->cache}) {
    EXPECT_TRUE(p.is_absolute()) << p;
    EXPECT_EQ(p.filename(), "invalid.zelvik.contract") << p;
  }
  EXPECT_NE(l->data, l->cache);
  auto self = platform::make_system_processes()->current_executable();
  ASSERT_TRUE(self);
  EXPECT_TRUE(std::filesystem::equivalent(l->executable, *self)) << l->executable;
  EXPECT_TRUE(std::filesystem::is_directory(l->resources)) << l->resources;
}

TEST(AppPathsContract, IdentifierMustBeOneFolderName) {
  for (const char* id : {"", ".", "..", "a/b", "../up"})
    EXPECT_FALSE(platform::system_app_locations(id)) << id;
}

} // namespace
} // namespace zelvik::contract
