// Tray, window, notification and exit events; deep-link queueing and later starts.
#include "lib/deep_links.h"
#include "framework/app_flags.h"
#include "lib/shell_events.h"
#include "support/shell_rig.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>

using namespace zelvik;
using namespace zelvik::lib;

namespace {

const std::string kExe = "/opt/zelvik/zelvik-vpn";
const std::string kLink = "rirezudiz://add/https://127.0.0.1/abc";
const std::vector<std::string> kShown = {"show", "unminimize", "focus"};

TEST(TrayEvents, MenuItems) {
  struct Case {
    std::string id;
    std::vector<std::string> window_calls, events;
    bool quits;
  };
  const Case cases[] = {
      {"show", kShown, {}, false},
      {"quit", {}, {}, true},
      {"toggle", {}, {"tray-toggle"}, false},
      {"other", {}, {}, false},
  };
  for (const auto& c : cases) {
    test::ShellRig rig;
    on_tray_menu_event(*rig.app, c.id);
    EXPECT_EQ(rig.window->calls, c.window_calls) << c.id;
    EXPECT_EQ(rig.events(), c.events) << c.id;
    EXPECT_EQ(rig.app->state<fw::Flags>().quitting.load(), c.quits) << c.id;
    EXPECT_EQ(rig.exit_code(), c.quits ? std::optional<int>(0) : std::nullopt) << c.id;
  }
}

TEST(TrayEvents, OnlyAReleasedLeftClickShowsTheWindow) {
  using platform::ButtonState;
  using platform::MouseButton;
  using platform::TrayEventKind;
  struct Case {
    platform::TrayIconEvent e;
    bool shows;
  };
  const Case cases[] = {
      {{TrayEventKind::Click, MouseButton::Left, ButtonState::Up}, true},
      {{TrayEventKind::Click, MouseButton::Left, ButtonState::Down}, false},
      {{TrayEventKind::Click, MouseButton::Right, ButtonState::Up}, false},
      {{TrayEventKind::Click, MouseButton::Middle, ButtonState::Up}, false},
      {{TrayEventKind::DoubleClick, MouseButton::Left, ButtonState::Up}, false},
      {{TrayEventKind::Enter, MouseButton::Left, ButtonState::Up}, false},
      {{TrayEventKind::Move, MouseButton::Left, ButtonState::Up}, false},
      {{TrayEventKind::Leave, MouseButton::Left, ButtonState::Up}, false},
  };
  for (const auto& c : cases) {
    test::ShellRig rig;
    on_tray_icon_event(*rig.app, c.e);
    EXPECT_EQ(rig.window->calls, c.shows ? kShown : std::vector<std::string>{});
  }
}

TEST(WindowEvents, CloseRequestHidesOnlyWithCloseToTrayAndNotQuitting) {
  struct Case {
    bool close_to_tray, quitting, hides;
  };
  const Case cases[] = {
      {true, false, true}, {true, true, false}, {false, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    test::ShellRig rig;
    auto& flags = rig.app->state<fw::Flags>();
    flags.close_to_tray = c.close_to_tray;
    flags.quitting = c.quitting;
    on_close_requested(*rig.app);
    EXPECT_EQ(rig.window->calls,
              c.hides ? std::vector<std::string>{"hide"} : std::vector<std::string>{});
    // Closing the only window ends the loop; hiding leaves the application (and its core) alone.
    EXPECT_EQ(rig.exit_code(), c.hides ? std::nullopt : std::optional<int>(0));
  }
}

TEST(WindowEvents, NotificationClickShowsTheWindowAndTellsThePage) {
  test::ShellRig rig;
  on_notification_click(*rig.app);
  EXPECT_EQ(rig.window->calls, kShown);
  EXPECT_EQ(rig.events(), std::vector<std::string>{"notification-click"});
}

TEST(ExitEvents, RelayFirstThenCoreUnlessRelaunching) {
  for (bool relaunching : {false, true}) {
    fw::Flags flags;
    flags.relaunching = relaunching;
    std::mutex m;
    std::vector<std::string> order;
    ExitSteps steps{[&] {
                      std::lock_guard lk(m);
                      order.push_back("relay");
                    },
                    [&] {
                      std::lock_guard lk(m);
                      order.push_back("core");
                    }};
    run_exit(flags, steps, std::chrono::seconds(5));
    const std::vector<std::string> expected =
        relaunching ? std::vector<std::string>{"relay"} : std::vector<std::string>{"relay", "core"};
    EXPECT_EQ(order, expected);
  }
}

// The step left behind fails once it is let go, as a wait on a runtime that the exit has torn down
// does: the failure stays in its thread instead of ending the process.
TEST(ExitEvents, AHungStepDoesNotHangTheExit) {
  struct Ended {
    std::promise<void> p;
    ~Ended() { p.set_value(); }
  };
  fw::Flags flags;
  auto gate = std::make_shared<std::promise<void>>();
  auto opened = gate->get_future().share();
  auto ended = std::make_shared<Ended>();
  auto step_gone = ended->p.get_future();
  auto core_ran = std::make_shared<std::atomic<bool>>(false);
  ExitSteps steps{[opened, ended] {
                    opened.wait();
                    throw std::future_error(std::future_errc::broken_promise);
                  },
                  [core_ran] { core_ran->store(true); }};
  ended.reset();
  run_exit(flags, steps, std::chrono::milliseconds(20));
  EXPECT_TRUE(core_ran->load()); // the core still stops after the relay overran its bound
  steps = {};                    // the left-behind thread now holds the step's only copy
  gate->set_value();             // let it end
  EXPECT_EQ(step_gone.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(ExitEvents, RelaunchingKeepsTheRunFilesOfTheEarlierRun) {
  test::ShellRig rig;
  auto pid_file = rig.data / "runtime" / "core.pid";
  std::filesystem::create_directories(pid_file.parent_path());
  test::write_file(pid_file, "1234");
  rig.app->state<fw::Flags>().relaunching = true;
  on_exit(*rig.app);
  EXPECT_TRUE(std::filesystem::exists(pid_file));
}

TEST(DeepLinks, QueueKeepsTheNewestShortLink) {
  const std::string long_link(8193, 'x');
  struct Case {
    std::vector<std::string> links;
    std::vector<std::string> pending;
  };
  const Case cases[] = {
      {{"short1", "short2"}, {"short2"}},
      {{"short", long_link}, {"short"}},
      {{long_link}, {}},
      {{}, {}},
      {{std::string(8192, 'y')}, {std::string(8192, 'y')}},
  };
  for (const auto& c : cases) {
    test::ShellRig rig;
    queue_pending_link(*rig.app, c.links);
    bool queued = !c.pending.empty();
    EXPECT_EQ(rig.events(),
              queued ? std::vector<std::string>{"deep-link"} : std::vector<std::string>{});
    EXPECT_EQ(rig.window->calls, queued ? kShown : std::vector<std::string>{});
    EXPECT_EQ(rig.call("take_pending_links").second, OJson(c.pending));
    EXPECT_EQ(rig.call("take_pending_links").second, OJson::array());
  }
}

TEST(DeepLinks, LaterStarts) {
  struct Case {
    std::vector<std::string> argv;
    bool queued;
  };
  const Case cases[] = {
      {{kExe, kLink, "--zelvik-elevation-parent=42"}, true},
      {{kExe, kLink, "--zelvik-elevation-parent=+"}, false},
      {{kExe, kLink, "--zelvik-elevation-parent=4294967296"}, false},
      {{kExe, "rirezudiz://add/https://evil.example/abc", "--zelvik-elevation-parent=42"}, false},
      {{kExe}, false},
      {{kExe, "--minimized"}, false},
      {{kExe, kLink}, true}, // through the plug-in's new-URL event
      {{kExe, "https://127.0.0.1/abc"}, false},
  };
  for (const auto& c : cases) {
    test::ShellRig rig;
    on_open_url(*rig.app);
    on_second_instance(*rig.app, c.argv, "/");
    auto pending = rig.app->state<fw::Flags>().take_pending_links();
    EXPECT_EQ(pending, c.queued ? std::vector<std::string>{kLink} : std::vector<std::string>{})
        << c.argv.size() << " " << c.argv.back();
    // The window always comes to the front.
    ASSERT_GE(rig.window->calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(rig.window->calls.end() - 3, rig.window->calls.end()),
              kShown);
  }
}

TEST(DeepLinks, NewUrlPayloads) {
  struct Case {
    const char* payload;
    std::vector<std::string> pending;
  };
  const Case cases[] = {
      {R"(["a","b"])", {"b"}}, {R"(not json)", {}}, {R"({"url":"a"})", {}},
      {R"([1])", {}},          {R"([])", {}},
  };
  for (const auto& c : cases) {
    test::ShellRig rig;
    handle_new_url_payload(*rig.app, c.payload);
    EXPECT_EQ(rig.app->state<fw::Flags>().take_pending_links(), c.pending) << c.payload;
  }
}

TEST(DeepLinks, CurrentLinkCommand) {
  test::ShellRig with({kExe, kLink});
  EXPECT_EQ(with.call("plugin:deep-link|get_current").second, OJson::array({kLink}));
  test::ShellRig without;
  EXPECT_EQ(without.call("plugin:deep-link|get_current").second, OJson(nullptr));
}

} // namespace
