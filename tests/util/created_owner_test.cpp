// What a copy running as root for a user creates in that user's folders goes to the user.
#include "platform/flag_file.h"
#include "support/temp_dir.h"
#include "util/atomic_file.h"
#include "util/private_dirs.h"
#include "util/secure_buffer.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvik;
namespace fs = std::filesystem;

namespace {

constexpr unsigned kUser = 4242, kGroup = 4343;

class ActingFor final : public util::FileOps {
public:
  explicit ActingFor(std::optional<unsigned> uid) : uid_(uid) {}
  std::optional<util::FileOwner> owner_for(const fs::path& dir) const override {
    return util::created_owner_in(dir, uid_);
  }

private:
  std::optional<unsigned> uid_;
};

std::pair<unsigned, unsigned> owner_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return {st.st_uid, st.st_gid};
}

struct UserHome {
  test::TempDir home;
  UserHome() { EXPECT_EQ(::chown(home.path().c_str(), kUser, kGroup), 0); }
};

class CreatedOwner : public ::testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "handing files to another user needs root";
  }
};

TEST_F(CreatedOwner, FoldersAndFilesInTheUsersFolderGoToTheUser) {
  UserHome user;
  const ActingFor ops(kUser);
  const auto data = user.home / ".config" / "app";
  ASSERT_TRUE(util::create_private_dirs(data / "runtime", ops));
  for (const auto& dir : {user.home / ".config", data, data / "runtime"})
    EXPECT_EQ(owner_of(dir), std::make_pair(kUser, kGroup)) << dir;
  ASSERT_TRUE(util::write_file_replacing(data / "state.json", util::as_bytes("{}"), ops));
  ASSERT_TRUE(util::write_file_no_replace(data / "sealing.key", util::as_bytes("k"), ops));
  for (const auto& file : {data / "state.json", data / "sealing.key"}) {
    EXPECT_EQ(owner_of(file), std::make_pair(kUser, kGroup)) << file;
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST_F(CreatedOwner, NothingIsGivenAwayElsewhereOrWhenActingForNobody) {
  UserHome user;
  test::TempDir roots; // owned by root
  struct Row {
    const char* name;
    fs::path dir;
    std::optional<unsigned> acting_for;
  };
  const Row rows[] = {
      {"root's folder", roots / "a", kUser},
      {"another user's folder", user.home / "b", 999},
      {"acting for nobody", user.home / "c", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ActingFor ops(row.acting_for);
    ASSERT_TRUE(util::create_private_dirs(row.dir / "sub", ops));
    ASSERT_TRUE(util::write_file_replacing(row.dir / "f", util::as_bytes("x"), ops));
    for (const auto& p : {row.dir, row.dir / "sub", row.dir / "f"})
      EXPECT_EQ(owner_of(p), std::make_pair(0u, 0u)) << p;
  }
}

// The system's rule: as root, the user named by PKEXEC_UID.
TEST_F(CreatedOwner, SystemRuleFollowsThePkexecUser) {
  UserHome user;
  const char* before = std::getenv("PKEXEC_UID");
  if (before)
    GTEST_SKIP() << "the test itself runs under pkexec";
  ASSERT_TRUE(util::write_file_replacing(user.home / "plain", util::as_bytes("x")));
  ::setenv("PKEXEC_UID", std::to_string(kUser).c_str(), 1);
  auto written = util::write_file_replacing(user.home / "for-user", util::as_bytes("x"));
  auto made = util::create_private_dirs(user.home / "dir");
  auto flagged = platform::make_system_flag_files()->create(user.home / "data" / "flag");
  ::unsetenv("PKEXEC_UID");
  ASSERT_TRUE(written && made && flagged);
  EXPECT_EQ(owner_of(user.home / "plain"), std::make_pair(0u, 0u));
  EXPECT_EQ(owner_of(user.home / "for-user"), std::make_pair(kUser, kGroup));
  for (const auto& p : {user.home / "dir", user.home / "data", user.home / "data" / "flag"})
    EXPECT_EQ(owner_of(p), std::make_pair(kUser, kGroup)) << p;
}

} // namespace
