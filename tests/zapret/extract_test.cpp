// Unpacking the package: which entries are admitted, skipped or refused, byte-exact output, the
// modes of what is written, links and special files never made, and the user lists.
#include "support/temp_dir.h"
#include "zapret/batch.h"
#include "zapret/extract.h"
#include "zapret/package.h"
#include "zapret/profiles.h"
#include "zapret_package_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zelvik;
using namespace zelvik::zapret;
using test::TarEntry;
using test::tar_file;
using test::tar_special;
using test::top;
namespace fs = std::filesystem;

namespace {

TEST(ZapretExtract, EntryPlanTable) {
  struct Case {
    std::string path;
    EntryVerdict verdict;
    std::string rest;
  };
  const std::vector<Case> cases = {
      {top("bin/winws.exe"), EntryVerdict::Admit, "bin/winws.exe"},
      {top("lists/list-general.txt"), EntryVerdict::Admit, "lists/list-general.txt"},
      {top("lua/a.lua"), EntryVerdict::Admit, "lua/a.lua"},
      {top("general (ALT).bat"), EntryVerdict::Admit, "general (ALT).bat"},
      {"zapret-discord-youtube-2.0.0\\bin\\x.dll", EntryVerdict::Admit, "bin/x.dll"},
      {top("README.md"), EntryVerdict::Skip, ""},
      {top("service.BAT"), EntryVerdict::Skip, ""},
      {top(".bat"), EntryVerdict::Skip, ""},
      {top("utils/x.exe"), EntryVerdict::Skip, ""},
      {top("BIN/x"), EntryVerdict::Skip, ""},
      {top("bin"), EntryVerdict::Skip, ""},
      {top("lists/sub/general.bat"), EntryVerdict::Admit, "lists/sub/general.bat"},
      {"other/general.bat", EntryVerdict::Skip, ""},
      {"general.bat", EntryVerdict::Skip, ""},
      {top("bin/../../x"), EntryVerdict::Unsafe, ""},
      {top("bin\\..\\..\\x"), EntryVerdict::Unsafe, ""},
      {top("./bin/x"), EntryVerdict::Unsafe, ""},
      {top("bin//x"), EntryVerdict::Unsafe, ""},
      {"/" + top("bin/x"), EntryVerdict::Unsafe, ""},
      {"\\\\server\\share\\x", EntryVerdict::Unsafe, ""},
      {"C:/x/general.bat", EntryVerdict::Unsafe, ""},
      {top("bin/x:stream"), EntryVerdict::Unsafe, ""},
      {top("bin/x."), EntryVerdict::Unsafe, ""},
      {top("bin/x "), EntryVerdict::Unsafe, ""},
      {top("bin/CON"), EntryVerdict::Unsafe, ""},
      {top("bin/nul.txt"), EntryVerdict::Unsafe, ""},
      {top("bin/COM1.log"), EntryVerdict::Unsafe, ""},
      {top("bin/COM10"), EntryVerdict::Admit, "bin/COM10"},
      {top("bin/\xff.exe"), EntryVerdict::Unsafe, ""},
      {std::string(top("bin/a")) + std::string(1, '\0') + "b", EntryVerdict::Unsafe, ""},
      {"../" + top("bin/x"), EntryVerdict::Unsafe, ""},
  };
  for (const auto& c : cases) {
    auto plan = plan_entry(c.path, kTopFolder);
    EXPECT_EQ(plan.verdict, c.verdict) << c.path;
    EXPECT_EQ(plan.rest, c.rest) << c.path;
  }
}

std::string read(const fs::path& p) {
  return test::read_file(p);
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(ZapretExtract, UnpacksTheAdmittedEntriesByteExact) {
  auto entries = test::package_entries();
  entries.push_back(tar_special(top("lua/escape"), TarEntry::Kind::Symlink, "/etc/passwd"));
  entries.push_back(tar_special(top("bin/hard"), TarEntry::Kind::Hardlink, top("bin/winws.exe")));
  entries.push_back(tar_special(top("bin/pipe"), TarEntry::Kind::Fifo));
  entries.push_back(tar_special(top("bin/null"), TarEntry::Kind::CharDevice));
  entries.push_back(tar_special(top("lists/unsafe-link"), TarEntry::Kind::Symlink, "../../../x"));
  test::TempDir dir;
  ASSERT_TRUE(extract_package(test::make_tar_gz(entries), dir.path(), kTopFolder));

  EXPECT_EQ(read(dir / "bin/winws.exe"), test::stand_in_engine_bytes());
  EXPECT_EQ(read(dir / "lists/list-general.txt"), "discord.com\n");
  EXPECT_EQ(read(dir / "lua/wssize-compensate.lua"), "-- lua\n");
  EXPECT_EQ(read(dir / "general (ALT).bat"), test::profile_batch());
  EXPECT_EQ(mode_of(dir / "bin/winws.exe"), 0700u);
  EXPECT_EQ(mode_of(dir / "bin/WinDivert64.sys"), 0600u);
  EXPECT_EQ(mode_of(dir / "general.bat"), 0600u);
  EXPECT_EQ(read(dir / "service.bat"), "@echo off\r\n"); // a top-level batch file
  for (const char* skipped : {"README.md", "utils", "other", "lua/escape",
                              "bin/hard", "bin/pipe", "bin/null", "lists/unsafe-link"}) {
    std::error_code ec;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / skipped, ec))) << skipped;
  }
  // Every profile's batch file is there and reads as a launch of the stand-in engine.
  for (auto name : profile_names()) {
    auto parsed = parse_profile_batch(read(dir / (std::string(name) + ".bat")), "m.example");
    ASSERT_TRUE(parsed) << name;
    EXPECT_EQ(parsed->engine, "winws.exe");
  }
}

TEST(ZapretExtract, LongNamesInPaxAndGnuForm) {
  const std::string long_rest = "lua/" + std::string(150, 'n') + ".lua";
  for (auto format : {test::TarFormat::Pax, test::TarFormat::Gnu}) {
    test::TempDir dir;
    auto bytes = test::make_tar_gz({tar_file(top(long_rest), "long", 0644),
                                    tar_file(top("lists/\xD1\x81\xD0\xBF.txt"), "ru", 0644)},
                                   format);
    ASSERT_TRUE(extract_package(bytes, dir.path(), kTopFolder));
    EXPECT_EQ(read(dir / long_rest), "long");
    EXPECT_EQ(read(dir / "lists/\xD1\x81\xD0\xBF.txt"), "ru");
  }
}

TEST(ZapretExtract, HostileEntriesFailTheWholeExtraction) {
  const std::vector<std::string> hostile = {
      top("bin/../../x"), top("bin\\..\\..\\x"), "/" + top("bin/x"), top("./general.bat"),
      top("lists/a:b"),   top("bin/\xC3(.exe"),  "../outside.bat"};
  for (const auto& name : hostile) {
    test::TempDir parent;
    fs::path dir = parent / "folder";
    fs::create_directory(dir);
    auto entries = test::package_entries();
    entries.insert(entries.begin() + 3, tar_file(name, "evil", 0755));
    EXPECT_FALSE(extract_package(test::make_tar_gz(entries), dir, kTopFolder)) << name;
    EXPECT_FALSE(fs::exists(parent / "x")) << name;
    EXPECT_FALSE(fs::exists(parent.path().parent_path() / "x")) << name;
  }
}

TEST(ZapretExtract, BrokenArchivesFail) {
  test::TempDir dir;
  EXPECT_FALSE(extract_package("not an archive", dir.path(), kTopFolder));
  auto bytes = test::make_tar_gz(test::package_entries());
  EXPECT_FALSE(extract_package(std::string_view(bytes).substr(0, bytes.size() / 2), dir.path(),
                               kTopFolder));
}

TEST(ZapretExtract, UserListsAreWrittenOnlyWhenMissing) {
  const auto& lists = default_user_lists();
  EXPECT_EQ(lists[0].content, "203.0.113.113/32\n");
  EXPECT_EQ(lists[0].content.size(), 17u);
  EXPECT_EQ(lists[1].content.size(), 19u);
  EXPECT_EQ(lists[2].content.size(), 198u);
  EXPECT_EQ(std::count(lists[2].content.begin(), lists[2].content.end(), '\n'), 20);
  for (const auto& l : lists)
    for (unsigned char c : l.content)
      EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << l.name;

  test::TempDir dir;
  auto entries = test::package_entries();
  entries.push_back(tar_file(top("lists/list-general-user.txt"), "mine.example\n"));
  ASSERT_TRUE(extract_package(test::make_tar_gz(entries), dir.path(), kTopFolder));
  EXPECT_EQ(read(dir / "lists/list-general-user.txt"), "mine.example\n");
  EXPECT_EQ(read(dir / "lists/ipset-exclude-user.txt"), lists[0].content);
  EXPECT_EQ(read(dir / "lists/list-exclude-user.txt"), lists[1].content);

  test::TempDir bare; // a package without a lists folder still gets the three lists
  ASSERT_TRUE(extract_package(test::make_tar_gz({tar_file(top("general.bat"), "x")}), bare.path(),
                              kTopFolder));
  EXPECT_EQ(read(bare / "lists/list-general-user.txt"), lists[2].content);
}

} // namespace
