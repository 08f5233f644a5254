// The shell commands through the dispatcher, and the application pickers' rules.
#include "app_picker/app_list.h"
#include "app_picker/chosen_path.h"
#include "core/core_manager.h"
#include "lib/setup.h"
#include "framework/app_flags.h"
#include "lib/tray_icons.h"
#include "support/shell_rig.h"

#include <gtest/gtest.h>

using namespace zelvik;
using namespace zelvik::lib;
namespace fs = std::filesystem;

namespace {

Json labels(bool connected) {
  return {{"labels",
           {{"connected", connected},
            {"tooltip", "T"},
            {"toggle", "Отключиться"},
            {"show", "Открыть"},
            {"quit", "Выйти"}}}};
}

std::vector<std::uint8_t> image(bool connected) {
  auto png = tray_icon_png(connected);
  return {png.begin(), png.end()};
}

TEST(ShellCommands, SetTraySwitchesTheImageAndTexts) {
  test::ShellRig rig;
  ASSERT_TRUE(run_setup(*rig.app));
  auto& icon = *rig.tray->icon;
  EXPECT_EQ(rig.call("set_tray", labels(true)), std::pair(true, OJson(nullptr)));
  EXPECT_EQ(icon.icon, image(true));
  EXPECT_EQ(icon.tooltip, "T");
  EXPECT_EQ(icon.texts["toggle"], "Отключиться");
  EXPECT_EQ(icon.texts["quit"], "Выйти");
  EXPECT_EQ(rig.call("set_tray", labels(false)).first, true);
  EXPECT_EQ(icon.icon, image(false));
  EXPECT_NE(image(true), image(false));
}

TEST(ShellCommands, SetTrayFailures) {
  struct Case {
    const char* name;
    std::function<void(fakes::FakeTrayIcon&, Json&)> arrange;
    bool framework_failure;
    std::vector<std::string> calls;
    std::string quit_text;
  };
  const Case cases[] = {
      {"show fails",
       [](auto& i, Json&) { i.failing_items = {"show"}; },
       false,
       {"icon", "tooltip", "text:toggle", "text:show"},
       "Выход"},
      {"icon fails", [](auto& i, Json&) { i.fail_icon = true; }, false, {"icon"}, "Выход"},
      {"labels without quit", [](auto&, Json& a) { a["labels"].erase("quit"); }, true, {}, "Выход"},
      {"connected not a boolean",
       [](auto&, Json& a) { a["labels"]["connected"] = "yes"; },
       true,
       {},
       "Выход"},
  };
  for (const auto& c : cases) {
    test::ShellRig rig;
    ASSERT_TRUE(run_setup(*rig.app));
    auto& icon = *rig.tray->icon;
    Json args = labels(true);
    c.arrange(icon, args);
    auto [ok, value] = rig.call("set_tray", args);
    EXPECT_FALSE(ok) << c.name;
    if (c.framework_failure)
      EXPECT_TRUE(value.get<std::string>().starts_with("invalid args `labels`")) << c.name;
    else
      EXPECT_EQ(value, "Не удалось выполнить действие.") << c.name;
    EXPECT_EQ(icon.calls, c.calls) << c.name;
    EXPECT_EQ(icon.texts["quit"], c.quit_text) << c.name;
  }
  // Without a tray (no TrayHandles) the framework's state failure answers.
  test::ShellRig headless({"/opt/zelvik/zelvik-vpn"}, false);
  auto [ok, value] = headless.call("set_tray", labels(true));
  EXPECT_FALSE(ok);
  EXPECT_TRUE(value.get<std::string>().starts_with("state not managed")) << value.dump();
}

TEST(ShellCommands, CloseToTrayAndQuit) {
  test::ShellRig rig;
  auto& flags = rig.app->state<fw::Flags>();
  EXPECT_EQ(rig.call("set_close_to_tray", {{"enabled", true}}).second, OJson(nullptr));
  EXPECT_TRUE(flags.close_to_tray.load());
  EXPECT_EQ(rig.call("set_close_to_tray", {{"enabled", false}}).second, OJson(nullptr));
  EXPECT_FALSE(flags.close_to_tray.load());
  EXPECT_EQ(rig.call("quit_app").second, OJson(nullptr));
  EXPECT_TRUE(flags.quitting.load());
  EXPECT_EQ(rig.exit_code(), 0);
}

TEST(ShellCommands, AdminAtLaunchFlag) {
  test::ShellRig rig;
  auto flag = rig.data / "admin-at-launch";
  using Step = std::pair<const char*, Json>;
  const std::pair<Step, std::pair<bool, OJson>> steps[] = {
      {{"admin_at_launch", Json::object()}, {true, false}},
      {{"set_admin_at_launch", {{"enabled", false}}}, {true, nullptr}}, // no file: fine
      {{"set_admin_at_launch", {{"enabled", true}}}, {true, nullptr}},
      {{"set_admin_at_launch", {{"enabled", true}}}, {true, nullptr}}, // again: fine
      {{"admin_at_launch", Json::object()}, {true, true}},
      {{"set_admin_at_launch", {{"enabled", false}}}, {true, nullptr}},
      {{"admin_at_launch", Json::object()}, {true, false}},
  };
  for (const auto& [step, answer] : steps)
    EXPECT_EQ(rig.call(step.first, step.second), answer) << step.first << step.second.dump();

  // A folder of that name counts as on.
  fs::create_directory(flag);
  EXPECT_EQ(rig.call("admin_at_launch"), std::pair(true, OJson(true)));
  fs::remove(flag);

  // Errors other than "not found" are failures (injected: root ignores chmod 000).
  auto failing = std::make_shared<fakes::FlagFilesWithError>(platform::make_system_flag_files());
  failing->exists_error = "Permission denied";
  failing->create_error = "Permission denied";
  rig.shell->flag_files = failing;
  EXPECT_EQ(rig.call("admin_at_launch"),
            std::pair(false, OJson("Не удалось прочитать настройки запуска.")));
  EXPECT_EQ(rig.call("set_admin_at_launch", {{"enabled", true}}),
            std::pair(false, OJson("Не удалось сохранить настройки запуска.")));
}

TEST(ShellCommands, RelaunchAsAdmin) {
  for (bool accepted : {false, true}) {
    test::ShellRig rig;
    rig.elevation->launch_ok = accepted;
    auto generation = rig.app->state<core::CoreManager>().generation();
    auto answer = rig.call("relaunch_as_admin");
    auto& flags = rig.app->state<fw::Flags>();
    ASSERT_EQ(rig.elevation->launches.size(), 1u);
    EXPECT_EQ(rig.elevation->launches[0].args,
              std::vector<std::string>{"--zelvik-elevation-parent=4242"});
    if (accepted) {
      EXPECT_EQ(answer, std::pair(true, OJson(nullptr)));
      EXPECT_TRUE(flags.quitting.load());
      EXPECT_GT(rig.app->state<core::CoreManager>().generation(), generation); // stopped
      EXPECT_EQ(rig.exit_code(), 0);
    } else {
      EXPECT_EQ(
          answer,
          std::pair(false, OJson("Не удалось запустить приложение от имени администратора.")));
      EXPECT_FALSE(flags.quitting.load());
      EXPECT_EQ(rig.app->state<core::CoreManager>().generation(), generation);
      EXPECT_EQ(rig.exit_code(), std::nullopt);
    }
  }
}

TEST(AppPicker, RunningApplicationList) {
  using platform::ProcessEntry;
  struct Case {
    const char* name;
    std::vector<ProcessEntry> entries;
    bool complete;
    std::optional<std::vector<std::string>> listed;
  };
  const Case cases[] = {
      {"duplicates once",
       {{10, "svchost.exe"}, {11, "svchost.exe"}},
       true,
       std::vector<std::string>{"svchost.exe"}},
      {"case twins both, upper first",
       {{10, "chrome.exe"}, {11, "Chrome.exe"}},
       true,
       std::vector<std::string>{"Chrome.exe", "chrome.exe"}},
      {"core and own process absent",
       {{10, "ZELVIK-CORE.EXE"}, {4242, "zelvik-vpn.exe"}},
       true,
       std::vector<std::string>{}},
      {"case kept", {{10, "tool.EXE"}}, true, std::vector<std::string>{"tool.EXE"}},
      {"ordered without regard to case",
       {{10, "b.exe"}, {11, "A.exe"}},
       true,
       std::vector<std::string>{"A.exe", "b.exe"}},
      {"separators and non-exe absent",
       {{10, "a\\b.exe"}, {11, "c/d.exe"}, {12, "e:f.exe"}, {13, "bash"}, {14, "x.exe.txt"}},
       true,
       std::vector<std::string>{}},
      {"invalid text absent", {{10, "bad.exe", false}}, true, std::vector<std::string>{}},
      {"unicode lower-case order",
       {{10, "Émile.exe"}, {11, "zeta.exe"}, {12, "éclair.exe"}},
       true,
       // compared as UTF-8 bytes: "z" before "é"; É sorts as é
       std::vector<std::string>{"zeta.exe", "éclair.exe", "Émile.exe"}},
      {"walk stopped early", {{10, "a.exe"}}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = app_picker::running_application_names({c.entries, c.complete}, 4242);
    if (!c.listed) {
      EXPECT_FALSE(r) << c.name;
      continue;
    }
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(*r, *c.listed) << c.name;
  }
  EXPECT_EQ(app_picker::unicode_lower("İ"), "i\xcc\x87");
  EXPECT_EQ(app_picker::unicode_lower("ΟΔΟΣ"), "οδος");
}

TEST(AppPicker, RunningApplicationsCommand) {
  test::ShellRig rig;
  rig.tools->snap = {{{1, "b.exe"}, {2, "a.exe"}}, true};
  EXPECT_EQ(rig.call("running_applications"), std::pair(true, OJson::array({"a.exe", "b.exe"})));
  rig.tools->snap.complete = false;
  EXPECT_EQ(rig.call("running_applications"), std::pair(false, OJson(nullptr)));
}

TEST(AppPicker, ChosenPathRules) {
  app_picker::PathQueries q;
  q.is_existing_file = [](const std::string& p) {
    return p != "C:\\missing.exe" && p != "C:\\dir\\x.exe";
  };
  q.final_path = [](const std::string& p) -> Result<std::string> {
    if (p == "Z:\\x.exe")
      return std::string("\\\\?\\UNC\\srv\\share\\x.exe");
    if (p == "C:\\link.exe")
      return std::string("\\\\?\\C:\\real\\target.txt");
    return "\\\\?\\" + p;
  };
  struct Case {
    const char* picked;
    std::optional<std::string> answer;
  };
  const Case cases[] = {
      {"D:\\Apps\\x.EXE", "D:/Apps/x.EXE"},
      {"Z:\\x.exe", std::nullopt}, // a network drive resolves to UNC
      {"C:\\a\\b.txt", std::nullopt},
      {"C:\\missing.exe", std::nullopt},
      {"C:\\dir\\x.exe", std::nullopt}, // a folder of that name
      {"x", std::nullopt},
      {"C:\\link.exe", std::nullopt}, // the final path is no .exe
  };
  for (const auto& c : cases) {
    auto r = app_picker::finish_chosen_path(c.picked, q);
    EXPECT_EQ(r ? std::optional<std::string>(*r) : std::nullopt, c.answer) << c.picked;
  }
}

class ScriptedDialog final : public platform::ExecutableDialog {
public:
  Result<std::optional<std::string>> answer = std::optional<std::string>();
  void choose(Done done) override {
    std::thread([done = std::move(done), a = answer] { done(a); }).detach();
  }
};

TEST(AppPicker, ChooseExecutableCommand) {
  struct Case {
    Result<std::optional<std::string>> picked;
    std::pair<bool, OJson> answer;
  };
  const Case cases[] = {
      {std::optional<std::string>(), {true, nullptr}},                // cancelled
      {fail("dialog error"), {false, nullptr}},                       // failed
      {std::optional<std::string>("/usr/bin/env"), {false, nullptr}}, // no drive letter here
  };
  for (const auto& c : cases) {
    test::ShellRig rig;
    auto dialog = std::make_shared<ScriptedDialog>();
    dialog->answer = c.picked;
    rig.shell->dialog = dialog;
    EXPECT_EQ(rig.call("choose_executable"), c.answer);
  }
  test::ShellRig none;
  EXPECT_EQ(none.call("choose_executable"), std::pair(false, OJson(nullptr)));
}

} // namespace
