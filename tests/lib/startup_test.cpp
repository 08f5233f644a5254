#include "fakes/fake_startup_os.h"
#include "import_windows/handoff.h"
#include "lib/startup.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdexcept>

using namespace zelvik;
using namespace zelvik::lib;
using import_windows::HandOff;

namespace {

fw::AppConfig config() {
  fw::AppConfig c;
  c.identifier = "invalid.zelvik.test";
  c.deep_link_scheme = "rirezudiz";
  c.subscription_host = "sub.zelvik.invalid";
  return c;
}

const std::string kLink = "rirezudiz://add/https://sub.zelvik.invalid/Tok_en-1";
const std::string kExe = "/opt/Zelvik/zelvik-vpn";

struct Os {
  fakes::FakeElevation elevation;
  fakes::FakeProcesses processes;
  fakes::FakeDialogs dialogs;
  fakes::FakeDiscovery discovery;
  bool with_discovery = true;
  platform::StartupPlatform platform() {
    return {elevation, processes, dialogs, with_discovery ? &discovery : nullptr};
  }
};

} // namespace

TEST(HandOff, DecisionTable) {
  enum class Want { Normal, Launched, MessageAndExit };
  struct Case {
    const char* name;
    std::vector<std::string> args = {kExe, kLink};
    bool elevated = false;
    bool discovery = true;
    std::optional<std::uint32_t> primary = 900u;
    std::optional<std::string> their_image = "/OPT/zelvik/ZELVIK-VPN";
    std::vector<std::string> own_exe = {kExe};
    std::optional<bool> primary_elevated = true;
    bool launch_ok = true;
    Want want = Want::Launched;
  };
  const Case cases[] = {
      {.name = "link to an elevated instance of this program"},
      {.name = "link and --minimized", .args = {kExe, kLink, "--minimized"}, .want = Want::Normal},
      {.name = "no argument", .args = {kExe}, .want = Want::Normal},
      {.name = "not an import link",
       .args = {kExe, "rirezudiz://add/https://other.invalid/t"},
       .want = Want::Normal},
      {.name = "not valid text", .args = {kExe, kLink + "\xFF"}, .want = Want::Normal},
      {.name = "this process elevated", .elevated = true, .want = Want::Normal},
      {.name = "no discovery in this build", .discovery = false, .want = Want::Normal},
      {.name = "no running instance", .primary = std::nullopt, .want = Want::Normal},
      {.name = "their image unreadable", .their_image = std::nullopt, .want = Want::Normal},
      {.name = "own path unreadable", .own_exe = {""}, .want = Want::Normal},
      {.name = "another program", .their_image = "/opt/other/zelvik-vpn", .want = Want::Normal},
      {.name = "paths differ in a non-ASCII letter's case",
       .args = {"/opt/\xC3\x89/zelvik-vpn", kLink},
       .their_image = "/opt/\xC3\xA9/zelvik-vpn",
       .own_exe = {"/opt/\xC3\x89/zelvik-vpn"},
       .want = Want::Normal},
      {.name = "paths differ in length", .their_image = kExe + " ", .want = Want::Normal},
      {.name = "running instance not elevated", .primary_elevated = false, .want = Want::Normal},
      {.name = "running instance's elevation unknown",
       .primary_elevated = std::nullopt,
       .want = Want::Normal},
      {.name = "own path unreadable the second time",
       .own_exe = {kExe, ""},
       .want = Want::MessageAndExit},
      {.name = "elevation declined", .launch_ok = false, .want = Want::MessageAndExit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Os os;
    os.elevation.elevated = c.elevated;
    os.elevation.launch_ok = c.launch_ok;
    os.with_discovery = c.discovery;
    os.discovery.primary = c.primary;
    if (c.their_image)
      os.processes.images[900] = *c.their_image;
    if (c.primary_elevated)
      os.processes.elevated[900] = *c.primary_elevated;
    os.processes.own_exe = c.own_exe;
    auto platform = os.platform();

    auto decision = decide_startup(c.args, config(), platform);

    EXPECT_EQ(decision, c.want == Want::Normal ? StartupDecision::Continue : StartupDecision::Exit);
    if (c.want == Want::MessageAndExit) {
      ASSERT_EQ(os.dialogs.shown.size(), 1u);
      EXPECT_EQ(os.dialogs.shown[0].first,
                "Импорт отменён. Откройте Zelvik VPN и вставьте ссылку вручную или повторите "
                "импорт с подтверждением Windows.");
      EXPECT_EQ(os.dialogs.shown[0].second, "Zelvik VPN");
    } else {
      EXPECT_TRUE(os.dialogs.shown.empty());
    }
    if (c.want == Want::Launched) {
      ASSERT_EQ(os.elevation.launches.size(), 1u);
      EXPECT_EQ(os.elevation.launches[0].exe, kExe);
      EXPECT_EQ(os.elevation.launches[0].args,
                (std::vector<std::string>{kLink, "--zelvik-elevation-parent=4242"}));
      EXPECT_EQ(os.discovery.asked, std::vector<std::string>{"invalid.zelvik.test"});
    }
    if (c.want == Want::Normal) {
      EXPECT_TRUE(os.elevation.launches.empty());
    }
  }
}

TEST(HandOff, PathComparisonFoldsAsciiOnly) {
  EXPECT_TRUE(import_windows::same_executable_path("C:\\App\\X.exe", "c:\\app\\x.exe"));
  EXPECT_FALSE(import_windows::same_executable_path("C:\\\xC3\x89.exe", "c:\\\xC3\xA9.exe"));
  EXPECT_FALSE(import_windows::same_executable_path("C:\\App\\X.exe", "C:\\App\\X.exe2"));
  // Invalid text is compared after replacement: two different invalid bytes read the same.
  EXPECT_TRUE(import_windows::same_executable_path("/a/\xFF", "/A/\xFE"));
}

TEST(ElevationParentWait, WaitsOnlyForAValidParentWhenElevated) {
  const std::string opt = "--zelvik-elevation-parent=";
  struct Case {
    bool elevated;
    std::vector<std::string> args;
    bool waits;
  };
  const Case cases[] = {
      {true, {kExe, opt + "31"}, true},
      {true, {kExe, kLink, opt + "31"}, true},
      {false, {kExe, opt + "31"}, false},
      {true, {kExe, opt + "4242"}, false}, // the own identifier
      {true, {kExe, opt + "+"}, false},
      {true, {kExe, opt + "-5"}, false},
      {true, {kExe, opt + "4294967296"}, false},
      {true, {kExe, opt + "31", "--minimized"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    Os os;
    os.elevation.elevated = c.elevated;
    auto platform = os.platform();
    wait_for_elevation_parent(c.args, platform);
    if (c.waits) {
      ASSERT_EQ(os.processes.waits.size(), 1u);
      EXPECT_EQ(os.processes.waits[0].first, 31u);
      EXPECT_EQ(os.processes.waits[0].second, std::chrono::milliseconds(10'000));
    } else {
      EXPECT_TRUE(os.processes.waits.empty());
    }
  }
}

TEST(ElevationParentWait, ElevatedRelaunchWithTheLinkStartsNormally) {
  // The elevated copy waits for its parent, then goes on: it never hands off again.
  Os os;
  os.elevation.elevated = true;
  os.discovery.primary = 900;
  os.processes.images[900] = kExe;
  os.processes.elevated[900] = true;
  auto platform = os.platform();
  std::vector<std::string> args = {kExe, kLink, "--zelvik-elevation-parent=31"};
  EXPECT_EQ(decide_startup(args, config(), platform), StartupDecision::Continue);
  EXPECT_EQ(os.processes.waits.size(), 1u);
  EXPECT_TRUE(os.elevation.launches.empty());
}

namespace {
std::string run_and_capture(const std::function<Status()>& build, int& code) {
  std::FILE* err = std::tmpfile();
  code = build_context_on_large_stack(build, err);
  std::rewind(err);
  std::string text;
  for (int ch; (ch = std::fgetc(err)) != EOF;)
    text += static_cast<char>(ch);
  std::fclose(err);
  return text;
}
} // namespace

TEST(ContextThread, BuildsOnAnEightMebibyteStackAndMapsFailureTo101) {
  struct Case {
    const char* name;
    std::function<Status()> build;
    int code;
  };
  const Case cases[] = {
      {"success", [] { return Status{}; }, 0},
      {"failure", []() -> Status { return fail("assets missing\nsecond line"); }, 101},
      {"throw", []() -> Status { throw std::runtime_error("boom"); }, 101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int code = -1;
    auto text = run_and_capture(c.build, code);
    EXPECT_EQ(code, c.code);
    if (c.code == 0) {
      EXPECT_EQ(text, "");
    } else {
      EXPECT_NE(text.find("failed during creation"), std::string::npos) << text;
      EXPECT_EQ(text.find('\n'), text.size() - 1) << "exactly one line: " << text;
    }
  }
}

TEST(ContextThread, TheBuilderRunsOnItsOwnNamedThreadWithTheStackSize) {
  std::size_t stack = 0;
  std::string name;
  int code = -1;
  run_and_capture(
      [&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        char buf[16] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        name = buf;
        return Status{};
      },
      code);
  EXPECT_EQ(code, 0);
  EXPECT_GE(stack, kContextStackBytes);
  EXPECT_EQ(name, "zelvik-context");
}

TEST(ContextThreadDeathTest, ThreadThatCannotStartAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(build_context_on_large_stack([] { return Status{}; }, stderr, std::size_t(1) << 62),
               "unable to create thread with 8MiB stack");
}

TEST(ContextThreadDeathTest, MainEndsWith101) {
  EXPECT_EXIT(build_context_or_exit([]() -> Status { return fail("no context"); }),
              ::testing::ExitedWithCode(101), "failed during creation: no context");
}
