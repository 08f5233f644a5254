// The command table against the manifest the page is built and tested with
// (frontend/src/bridge/manifest.json): the same names, and each command reads exactly the argument
// keys the manifest gives it.
#include "framework/application.h"
#include "framework/commands.h"
#include "lib/assembly.h"
#include "lib/command_table.h"
#include "lib/shell_events.h"
#include "update/updates_record.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

using namespace zelvik;
namespace fs = std::filesystem;

namespace {

Json manifest() {
  std::ifstream in(fs::path(ZELVIK_SOURCE_DIR) / "frontend" / "src" / "bridge" / "manifest.json");
  return Json::parse(in, nullptr, false);
}

// Keys a command may go without (their absence has a meaning of its own): set_presence without
// `enabled` only reads the consent.
const std::set<std::pair<std::string, std::string>> kOptionalKeys = {{"set_presence", "enabled"}};

TEST(CommandManifest, TheTableHoldsExactlyTheManifestsCommands) {
  const Json m = manifest();
  ASSERT_TRUE(m.is_object() && m["commands"].is_object());
  std::set<std::string> listed;
  for (const auto& [name, args] : m["commands"].items())
    listed.insert(name);
  const auto names = lib::build_command_table().names();
  const std::set<std::string> native(names.begin(), names.end());
  EXPECT_EQ(native, listed);
}

// Every key of the example is read (leaving it out is refused naming that key) and no other key
// is required (the whole example passes the argument checks). The bodies never run.
TEST(CommandManifest, EachCommandReadsTheManifestsKeys) {
  fw::Runtime runtime(1, 1);
  fw::Application app(fw::AppConfig{}, fw::AppPaths{}, runtime);
  lib::assemble(app, lib::AssemblyOptions{.gui = false, .shell = nullptr, .telegram_upstream_port = 0, .core_executable = std::nullopt});
  app.manage(std::make_shared<lib::TrayHandles>());
  app.manage(std::make_shared<update::Updates>(false));
  const auto table = lib::build_command_table();
  const Json m = manifest();
  ASSERT_TRUE(m.is_object() && m["commands"].is_object());
  int checked = 0;
  for (const auto& [name, example] : m["commands"].items()) {
    const auto* spec = table.find(name);
    if (!spec)
      continue; // the names test reports it
    SCOPED_TRACE(name);
    ++checked;
    auto prepare = [&](const Json& args) {
      return spec->prepare(fw::CommandInput(app, args, name, "main"));
    };
    auto whole = prepare(example);
    if (!whole) {
      EXPECT_EQ(whole.error().find("invalid args"), std::string::npos) << whole.error();
    }
    for (const auto& [key, value] : example.items()) {
      Json without = example;
      without.erase(key);
      auto r = prepare(without);
      if (kOptionalKeys.contains({name, key})) {
        EXPECT_TRUE(r) << "`" << key << "` may be left out";
        continue;
      }
      ASSERT_FALSE(r) << "the command does not read `" << key << "`";
      EXPECT_NE(r.error().find("`" + key + "`"), std::string::npos) << r.error();
    }
  }
  EXPECT_EQ(checked, int(table.names().size())); // every native command was looked at
}

} // namespace
