// The protected working folder: a fresh 0700 folder of the effective user with the prefix and 18
// random characters, a taken name never adopted, the owner object that deletes it, and the sweep
// of folders a crashed run left behind.
#include "platform/protected_folder.h"
#include "util/random_text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvik;
using namespace zelvik::platform;
namespace fs = std::filesystem;

namespace {

TEST(ProtectedFolder, FreshPrivateFolderOfTheRunningUser) {
  test::TempDir base;
  auto dirs = make_system_protected_dirs(base.path());
  ::umask(0022);
  auto folder = create_protected_folder(*dirs, "zelvik-zapret-", [] { return util::random_alnum(18); });
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder->path().parent_path(), base.path());
  EXPECT_TRUE(std::regex_match(folder->path().filename().string(),
                               std::regex("zelvik-zapret-[A-Za-z0-9]{18}")));
  struct stat st {};
  ASSERT_EQ(::lstat(folder->path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST(ProtectedFolder, RandomNamesUseTheWholeAlphabet) {
  std::string all;
  for (int i = 0; i < 200; ++i) {
    std::string s = util::random_alnum(18);
    ASSERT_EQ(s.size(), 18u);
    all += s;
  }
  EXPECT_EQ(all.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
            std::string::npos);
  for (char c : std::string("AZaz09"))
    EXPECT_NE(all.find(c), std::string::npos) << c;
}

TEST(ProtectedFolder, TakenNamesAreNeverAdopted) {
  test::TempDir base;
  fs::create_directory(base / "zelvik-zapret-taken");
  fs::create_symlink(base.path(), base / "zelvik-zapret-link");
  auto dirs = make_system_protected_dirs(base.path());
  std::vector<std::string> names = {"taken", "link", "fresh"};
  std::size_t next = 0;
  auto folder = create_protected_folder(*dirs, "zelvik-zapret-", [&] { return names[next++]; });
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->path(), base / "zelvik-zapret-fresh");
  EXPECT_EQ(next, 3u);

  int draws = 0;
  auto never = create_protected_folder(*dirs, "zelvik-zapret-", [&] {
    ++draws;
    return std::string("taken");
  });
  EXPECT_FALSE(never);
  EXPECT_EQ(draws, int(kMaxFolderNames));

  auto missing = make_system_protected_dirs(base / "no-such-base");
  EXPECT_FALSE(create_protected_folder(*missing, "zelvik-zapret-", [] { return util::random_alnum(18); }));
}

TEST(ProtectedFolder, OwnerDeletesUnlessReleased) {
  test::TempDir base;
  auto dirs = make_system_protected_dirs(base.path());
  fs::path kept;
  {
    auto a = create_protected_folder(*dirs, "p-", [] { return util::random_alnum(18); });
    auto b = create_protected_folder(*dirs, "p-", [] { return util::random_alnum(18); });
    ASSERT_TRUE(a && b);
    test::write_file(a->path() / "f", "x");
    fs::create_directory(b->path() / "sub");
    kept = b->release();
    EXPECT_TRUE(b->empty());
  }
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_EQ(std::distance(fs::directory_iterator(base.path()), fs::directory_iterator()), 1);
}

TEST(ProtectedFolder, StaleFoldersOfThisUserAreSwept) {
  test::TempDir base;
  auto dirs = make_system_protected_dirs(base.path());
  auto stale = create_protected_folder(*dirs, "zelvik-zapret-", [] { return util::random_alnum(18); });
  ASSERT_TRUE(stale);
  fs::path left = stale->release(); // as a crashed run leaves it
  test::write_file(left / "bin.exe", "x");
  fs::create_directory(base / "zelvik-zapret-open"); // not private: not ours to judge
  fs::permissions(base / "zelvik-zapret-open", fs::perms::all, fs::perm_options::replace);
  test::TempDir elsewhere;
  fs::create_symlink(elsewhere.path(), base / "zelvik-zapret-link");
  fs::create_directory(base / "other-folder");
  fs::permissions(base / "other-folder", fs::perms::owner_all, fs::perm_options::replace);

  dirs->remove_stale("zelvik-zapret-");
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(base / "zelvik-zapret-open"));
  EXPECT_TRUE(fs::is_symlink(base / "zelvik-zapret-link"));
  EXPECT_TRUE(fs::exists(elsewhere.path()));
  EXPECT_TRUE(fs::exists(base / "other-folder"));
}

} // namespace
