// The Linux install step: the verified .tar.gz is unpacked beside the installed tree under entry
// checks and swapped in; any failure leaves the old tree as it was and nothing beside it. After a
// success the old tree waits beside the new one until the new program runs.
#include "support/package_builder.h"
#include "support/temp_dir.h"
#include "update/prefix_install.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace zelvik;
using namespace zelvik::update;
using test::TarEntry;
namespace fs = std::filesystem;

namespace {

struct Installed {
  Installed() {
    fs::create_directories(app);
    test::write_file(app / "zelvik-vpn", "old client");
    fs::permissions(app / "zelvik-vpn", fs::perms(0755));
    test::write_file(app / kInstallMarkerName, "prefix\n");
  }
  std::vector<std::string> siblings() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root.path()))
      out.push_back(e.path().filename().string());
    return out;
  }
  test::TempDir root{"zelvik-prefix"};
  fs::path app = root / "zelvik-vpn";
};

std::vector<TarEntry> good_tree() {
  return {{TarEntry::Dir, "resources", "", 0755},
          {TarEntry::File, "zelvik-vpn", "new client", 0755},
          {TarEntry::File, "zelvik-core", "core", 0755},
          {TarEntry::File, "resources/geoip.dat", "geo", 0644},
          {TarEntry::Symlink, "resources/core-link", "../zelvik-core", 0777}};
}

} // namespace

TEST(PrefixInstall, EntryRules) {
  for (const char* ok : {"a", "a/b", "a/b/", "bin/zelvik-vpn"})
    EXPECT_TRUE(safe_entry_path(ok)) << ok;
  for (const char* bad : {"/etc/passwd", "../x", "a/../../x", "a/..", "a//b", "", "a/./b"})
    EXPECT_FALSE(safe_entry_path(bad)) << bad;
  const std::pair<const char*, const char*> inside[] = {
      {"a/link", "../b"}, {"a/b/link", "../../c"}, {"a/link", "./../b/./c"}, {"link", "b/c"}};
  for (auto [entry, target] : inside)
    EXPECT_TRUE(safe_link_target(entry, target)) << entry << " -> " << target;
  // A ".." after a name climbs from wherever that name leads, which may be a link.
  const std::pair<const char*, const char*> outside[] = {
      {"link", "../b"},   {"a/link", "../../b"}, {"a/link", "/etc/passwd"},
      {"link", "a/../b"}, {"a/link", "../b/.."}, {"link", ""}};
  for (auto [entry, target] : outside)
    EXPECT_FALSE(safe_link_target(entry, target)) << entry << " -> " << target;
}

TEST(PrefixInstall, SwapsTheNewTreeInAndKeepsTheOldOneUntilTheNewProgramRuns) {
  Installed inst;
  auto old_tree = install_package_tree(test::make_tar_gz(good_tree()), inst.app, "zelvik-vpn");
  ASSERT_TRUE(old_tree) << old_tree.error();
  EXPECT_EQ(test::read_file(inst.app / "zelvik-vpn"), "new client");
  EXPECT_EQ(test::read_file(inst.app / "resources/geoip.dat"), "geo");
  EXPECT_EQ(fs::read_symlink(inst.app / "resources/core-link"), "../zelvik-core");
  EXPECT_EQ(installation_kind(inst.app / "zelvik-vpn"), "prefix");
  EXPECT_EQ(test::read_file(*old_tree / "zelvik-vpn"), "old client");
  EXPECT_EQ(inst.siblings().size(), 2u);

  fs::create_directory(inst.root / ".zelvik-vpn.new-unpacking"); // another install's, left alone
  remove_old_trees(inst.app); // what the new program does once it runs
  auto left = inst.siblings();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".zelvik-vpn.new-unpacking", "zelvik-vpn"}));
}

TEST(PrefixInstall, ARestartThatFailsPutsTheOldTreeBack) {
  Installed inst;
  auto old_tree = install_package_tree(test::make_tar_gz(good_tree()), inst.app, "zelvik-vpn");
  ASSERT_TRUE(old_tree) << old_tree.error();
  ASSERT_TRUE(restore_old_tree(*old_tree, inst.app));
  EXPECT_EQ(test::read_file(inst.app / "zelvik-vpn"), "old client");
  EXPECT_FALSE(fs::exists(inst.app / "resources"));
  EXPECT_EQ(inst.siblings(), std::vector<std::string>{"zelvik-vpn"}); // the new tree is gone
}

TEST(PrefixInstall, RefusedPackagesLeaveTheOldTree) {
  auto with_all = [](const std::vector<TarEntry>& extra) {
    auto t = good_tree();
    t.insert(t.end(), extra.begin(), extra.end());
    return test::make_tar_gz(t);
  };
  auto with = [&](const TarEntry& extra) { return with_all({extra}); };
  struct Case {
    const char* what;
    std::string package;
  };
  const Case cases[] = {
      {"absolute path", with({TarEntry::File, "/tmp/zelvik-evil", "x", 0644})},
      {"dot-dot", with({TarEntry::File, "resources/../../evil", "x", 0644})},
      {"escaping link", with({TarEntry::Symlink, "resources/out", "../../x", 0777})},
      // Each link alone stays inside; together they lead out, and the file is written through.
      {"chained links", with_all({{TarEntry::Symlink, "resources/up", "..", 0777},
                                  {TarEntry::Symlink, "out", "resources/up/..", 0777},
                                  {TarEntry::File, "out/escaped", "x", 0644}})},
      {"entry behind a link", with_all({{TarEntry::Symlink, "res", "resources", 0777},
                                        {TarEntry::File, "res/extra", "x", 0644}})},
      {"absolute link", with({TarEntry::Symlink, "out", "/etc", 0777})},
      {"hard link", with({TarEntry::Hardlink, "hard", "zelvik-vpn", 0644})},
      {"no client", test::make_tar_gz({{TarEntry::File, "zelvik-core", "core", 0755}})},
      {"client not executable", test::make_tar_gz({{TarEntry::File, "zelvik-vpn", "c", 0644}})},
      {"not an archive", std::string("not a tar.gz")},
      {"cut short", test::make_tar_gz(good_tree()).substr(0, 60)},
  };
  for (const auto& c : cases) {
    Installed inst;
    EXPECT_FALSE(install_package_tree(c.package, inst.app, "zelvik-vpn")) << c.what;
    EXPECT_EQ(test::read_file(inst.app / "zelvik-vpn"), "old client") << c.what;
    // Nothing beside the tree either: what the chained links aimed at would lie here.
    EXPECT_EQ(inst.siblings(), std::vector<std::string>{"zelvik-vpn"}) << c.what;
  }
  EXPECT_FALSE(fs::exists("/tmp/zelvik-evil"));
}

TEST(PrefixInstall, MarkerNamesTheKind) {
  test::TempDir dir;
  EXPECT_EQ(installation_kind(dir / "zelvik-vpn"), "");
  test::write_file(dir / kInstallMarkerName, "prefix\nmore");
  EXPECT_EQ(installation_kind(dir / "zelvik-vpn"), "prefix");
}
