// The set-up decisions: window shown or hidden, admin at launch, the updater condition, probe-file
// names, core.pid handling, and the sequence with its tray and deep-link steps.
#include "lib/deep_links.h"
#include "lib/setup.h"
#include "framework/app_flags.h"
#include "lib/shell_events.h"
#include "lib/tray_icons.h"
#include "update/prefix_install.h"
#include "update/updates_record.h"
#include "support/shell_rig.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace zelvik;
using namespace zelvik::lib;
namespace fs = std::filesystem;

namespace {

const std::string kExe = "/opt/zelvik/zelvik-vpn";
const std::string kLink = "rirezudiz://add/https://127.0.0.1/abc";

TEST(Setup, WindowIsHiddenOnlyForALoginStartThatDoesNotFollowAnUpdate) {
  struct Case {
    std::vector<std::string> args;
    bool marker;
    bool shown;
  };
  const Case cases[] = {
      {{kExe}, false, true},
      {{kExe}, true, true},
      {{kExe, "--minimized"}, false, false},
      {{kExe, "--minimized"}, true, true},
      {{"--minimized"}, false, false}, // the program path is scanned too
      {{kExe, "--minimized=1"}, false, true},
  };
  for (const auto& c : cases) {
    test::ShellRig rig(c.args);
    auto marker = rig.data / "update.restart";
    if (c.marker)
      test::write_file(marker, "");
    ASSERT_TRUE(run_setup(*rig.app));
    EXPECT_EQ(rig.window->visible, c.shown) << c.args.back() << " marker " << c.marker;
    EXPECT_FALSE(fs::exists(marker));
  }
}

TEST(Setup, ProbeFileNames) {
  struct Case {
    const char* name;
    bool stale;
  };
  const Case cases[] = {
      {"probe-80.json", true},   {"probe-+80.json", true},    {"probe-65535.json", true},
      {"probe-0008.json", true}, {"probe-65536.json", false}, {"probe-.json", false},
      {"probe-+.json", false},   {"probe-80.txt", false},     {"probe-80.json.bak", false},
      {"probe--1.json", false},  {"probe-8 0.json", false},   {"probe-++80.json", false},
      {"config.json", false},    {"probe-\xff.json", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_probe_file_name(c.name), c.stale) << c.name;
}

TEST(Setup, StaleRuntimeFilesGoOthersStay) {
  test::TempDir data;
  fs::create_directories(data / "runtime" / "probe");
  for (auto n : {"probe-+80.json", "probe-65535.json", "probe-65536.json", "keep.json"})
    test::write_file(data / "runtime" / "probe" / n, "{}");
  test::write_file(data / "runtime" / "config.json", "{}");
  remove_stale_runtime_files(data.path());
  std::set<std::string> left;
  for (auto& e : fs::directory_iterator(data / "runtime" / "probe"))
    left.insert(e.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"probe-65536.json", "keep.json"}));
  EXPECT_FALSE(fs::exists(data / "runtime" / "config.json"));
}

TEST(Setup, CorePidFileIsTrimmedDeletedAndOnlyDigitsAreLookedUp) {
  struct Case {
    std::optional<std::string> content;
    std::vector<std::uint32_t> asked;
  };
  const Case cases[] = {
      {" 1234\r\n", {1234}}, {"12a4", {}},        {"   ", {}}, {"", {}},
      {"+12", {}},           {"99999999999", {}}, // not a process identifier at all
      {std::nullopt, {}},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    auto pid_file = dir / "core.pid";
    if (c.content)
      test::write_file(pid_file, *c.content);
    fakes::ScriptedProcessTools tools;
    remove_orphaned_core(pid_file, tools);
    EXPECT_EQ(tools.asked, c.asked) << c.content.value_or("(none)");
    EXPECT_FALSE(fs::exists(pid_file));
  }
}

TEST(Setup, UpdaterOnlyForAnNsisInstallWithKeyAndEndpoints) {
  struct Case {
    const char* config;
    const char* kind;
    bool allowed;
  };
  const Case cases[] = {
      {R"({"updater":{"pubkey":"k","endpoints":["https://u"]}})", "nsis", true},
      {R"({"updater":{"pubkey":" \t ","endpoints":["https://u"]}})", "nsis", false},
      {R"({"updater":{"pubkey":"k","endpoints":[]}})", "nsis", false},
      {R"({"updater":{"pubkey":"k"}})", "nsis", false},
      {R"({"updater":{"pubkey":5,"endpoints":["https://u"]}})", "nsis", false},
      {R"({"updater":[]})", "nsis", false},
      {R"({})", "nsis", false},
      {R"({"updater":{"pubkey":"k","endpoints":["https://u"]}})", "msi", false},
      {R"({"updater":{"pubkey":"k","endpoints":["https://u"]}})", "", false},
  };
  for (const auto& c : cases) {
    // The table names the Windows kind; this platform's own self-updating kind stands in for it.
    const std::string kind =
        std::string(c.kind) == "nsis" ? update::kSelfUpdatingInstallKind : std::string(c.kind);
    EXPECT_EQ(updater_allowed(Json::parse(c.config), kind), c.allowed) << c.config << kind;
  }

  // update::Updates is registered in every case, here with enabled false (a build tree has no
  // install marker).
  test::ShellRig rig;
  ASSERT_TRUE(run_setup(*rig.app));
  ASSERT_TRUE(rig.app->try_state<update::Updates>());
  EXPECT_FALSE(rig.app->state<update::Updates>().enabled);
}

TEST(Setup, AdminAtLaunch) {
  struct Case {
    bool flag, elevated, launch_ok;
    bool relaunched;
  };
  const Case cases[] = {
      {true, false, true, true},
      {true, false, false, false},
      {true, true, true, false},
      {false, false, true, false},
  };
  for (const auto& c : cases) {
    test::ShellRig rig({kExe, "a b", "--minimized"});
    if (c.flag)
      test::write_file(rig.data / "admin-at-launch", "");
    rig.elevation->elevated = c.elevated;
    rig.elevation->launch_ok = c.launch_ok;
    ASSERT_TRUE(run_setup(*rig.app));
    auto& flags = rig.app->state<fw::Flags>();
    SCOPED_TRACE(testing::Message() << c.flag << c.elevated << c.launch_ok);
    EXPECT_EQ(flags.relaunching.load(), c.relaunched);
    EXPECT_EQ(rig.exit_code(), c.relaunched ? std::optional<int>(0) : std::nullopt);
    // A relaunch ends the set-up at once: no tray; otherwise one normal start.
    EXPECT_EQ(rig.tray->spec.has_value(), !c.relaunched);
    std::size_t expected_launches = c.flag && !c.elevated ? 1 : 0;
    ASSERT_EQ(rig.elevation->launches.size(), expected_launches);
    if (expected_launches) {
      EXPECT_EQ(rig.elevation->launches[0].exe, "/opt/zelvik/zelvik-vpn");
      EXPECT_EQ(rig.elevation->launches[0].args,
                (std::vector<std::string>{"a b", "--minimized", "--zelvik-elevation-parent=4242"}));
    }
  }
}

TEST(Setup, TrayIsBuiltWithItsMenuAndAFailureFailsTheSetUp) {
  test::ShellRig rig;
  ASSERT_TRUE(run_setup(*rig.app));
  ASSERT_TRUE(rig.tray->spec);
  const auto& spec = *rig.tray->spec;
  EXPECT_EQ(spec.id, "main");
  EXPECT_EQ(spec.tooltip, "Zelvik VPN");
  EXPECT_FALSE(spec.menu_on_left_click);
  auto pale = tray_icon_png(false);
  EXPECT_EQ(spec.icon_png, std::vector<std::uint8_t>(pale.begin(), pale.end()));
  ASSERT_EQ(spec.menu.size(), 4u);
  EXPECT_EQ(spec.menu[0].id, "toggle");
  EXPECT_EQ(spec.menu[0].text, "Подключиться");
  EXPECT_EQ(spec.menu[1].id, "show");
  EXPECT_EQ(spec.menu[1].text, "Открыть Zelvik VPN");
  EXPECT_TRUE(spec.menu[2].separator);
  EXPECT_EQ(spec.menu[3].id, "quit");
  EXPECT_EQ(spec.menu[3].text, "Выход");
  EXPECT_TRUE(rig.app->try_state<TrayHandles>());
  EXPECT_EQ(rig.desktop->schemes, std::vector<std::string>{"rirezudiz"});

  test::ShellRig broken;
  broken.tray->fail = true;
  auto r = run_setup(*broken.app);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "tray cannot be built");
  EXPECT_FALSE(broken.app->try_state<TrayHandles>());
}

TEST(Setup, StartLinksReachThePage) {
  struct Case {
    std::vector<std::string> args;
    bool elevated;
    bool queued;
  };
  const Case cases[] = {
      {{kExe, kLink}, false, true},
      // An elevated relaunch: the plug-in sees the arguments without the trailing option.
      {{kExe, kLink, "--zelvik-elevation-parent=42"}, true, true},
      {{kExe, kLink, "--zelvik-elevation-parent=42"}, false, false},
      {{kExe, "https://example.org/x"}, false, false},
  };
  for (const auto& c : cases) {
    test::ShellRig rig(c.args);
    rig.elevation->elevated = c.elevated;
    ASSERT_TRUE(run_setup(*rig.app));
    auto pending = rig.app->state<fw::Flags>().take_pending_links();
    EXPECT_EQ(pending, c.queued ? std::vector<std::string>{kLink} : std::vector<std::string>{})
        << c.args.size() << c.elevated;
    auto events = rig.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "deep-link"), c.queued ? 1 : 0);
  }
}

} // namespace
