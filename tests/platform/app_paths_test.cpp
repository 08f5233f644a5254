#include "platform/app_paths.h"

#include <gtest/gtest.h>
#include <map>

namespace zelvik {
namespace {

struct Row {
  const char* name;
  std::map<std::string, std::string> env;
  const char* data; // nullptr: failure
  const char* cache;
};

TEST(AppPaths, ResolveTable) {
  const Row rows[] = {
      {"home fallbacks", {{"HOME", "/home/u"}}, "/home/u/.config/id", "/home/u/.cache/id"},
      {"XDG folders",
       {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/x/conf"}, {"XDG_CACHE_HOME", "/x/cache"}},
       "/x/conf/id",
       "/x/cache/id"},
      {"relative XDG folders are ignored",
       {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "conf"}, {"XDG_CACHE_HOME", ""}},
       "/home/u/.config/id",
       "/home/u/.cache/id"},
      {"no HOME: passwd of the own user", {}, "/home/own/.config/id", "/home/own/.cache/id"},
      {"relative HOME: passwd of the own user",
       {{"HOME", "rel"}},
       "/home/own/.config/id",
       "/home/own/.cache/id"},
      {"pkexec: the invoking user's home, not root's",
       {{"HOME", "/root"}, {"PKEXEC_UID", "1000"}},
       "/home/invoker/.config/id",
       "/home/invoker/.cache/id"},
      {"pkexec keeps forwarded XDG folders",
       {{"HOME", "/root"}, {"PKEXEC_UID", "1000"}, {"XDG_CONFIG_HOME", "/home/invoker/c"}},
       "/home/invoker/c/id",
       "/home/invoker/.cache/id"},
      {"pkexec with an unknown user", {{"PKEXEC_UID", "4242"}}, nullptr, nullptr},
      {"pkexec with a bad user id", {{"PKEXEC_UID", "10a"}}, nullptr, nullptr},
      {"pkexec with an empty user id", {{"PKEXEC_UID", ""}}, nullptr, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    platform::PathInputs in;
    in.identifier = "id";
    in.env = [&](const std::string& k) -> std::optional<std::string> {
      auto it = row.env.find(k);
      return it == row.env.end() ? std::nullopt : std::optional(it->second);
    };
    in.home_of = [](unsigned uid) -> std::optional<std::string> {
      if (uid == 7)
        return "/home/own";
      if (uid == 1000)
        return "/home/invoker";
      return std::nullopt;
    };
    in.own_uid = 7;
    in.executable = "/opt/z/bin/zelvik-vpn";
    in.is_dir = [](const std::filesystem::path&) { return false; };
    auto r = platform::resolve_app_locations(in);
    ASSERT_EQ(r.has_value(), row.data != nullptr);
    if (!r)
      continue;
    EXPECT_EQ(r->data, row.data);
    EXPECT_EQ(r->cache, row.cache);
  }
}

TEST(AppPaths, ResourcesBesideOrInstalled) {
  for (bool installed : {false, true}) {
    platform::PathInputs in;
    in.identifier = "id";
    in.env = [](const std::string& k) {
      return k == "HOME" ? std::optional<std::string>("/h") : std::nullopt;
    };
    in.home_of = [](unsigned) { return std::optional<std::string>(); };
    in.executable = "/usr/bin/zelvik-vpn";
    in.is_dir = [&](const std::filesystem::path& p) {
      return installed && p == "/usr/share/zelvik-vpn";
    };
    auto r = platform::resolve_app_locations(in);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->resources, installed ? "/usr/share/zelvik-vpn" : "/usr/bin");
    EXPECT_EQ(r->executable, "/usr/bin/zelvik-vpn");
  }
}

TEST(AppPaths, IdentifierMustBeAFolderName) {
  for (const char* id : {"", "a/b", "..", "."}) {
    platform::PathInputs in;
    in.identifier = id;
    in.env = [](const std::string& k) {
      return k == "HOME" ? std::optional<std::string>("/h") : std::nullopt;
    };
    in.home_of = [](unsigned) { return std::optional<std::string>(); };
    in.is_dir = [](const std::filesystem::path&) { return false; };
    EXPECT_FALSE(platform::resolve_app_locations(in)) << id;
  }
}

TEST(AppPaths, SystemLocationsOfThisProcess) {
  auto r = platform::system_app_locations("test.zelvik.paths");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->executable.filename(), "platform_tests");
  EXPECT_EQ(r->data.filename(), "test.zelvik.paths");
  EXPECT_TRUE(r->data.is_absolute());
}

} // namespace
} // namespace zelvik
