#include "core/core_manager.h"
#include "core/network_transition.h"
#include "framework/app_flags.h"
#include "framework/application.h"
#include "lib/assembly.h"
#include "net/ca_store.h"
#include "presence/presence.h"
#include "telegram/relay.h"
#include "zapret/zapret_commands.h"

#include <gtest/gtest.h>

using namespace zelvik;
using namespace zelvik::lib;

TEST(Flags, PendingLinksKeepOnlyTheLatestAndTakeEmpties) {
  struct Case {
    std::vector<std::string> queued;
    std::vector<std::string> taken;
  };
  const Case cases[] = {
      {{}, {}},
      {{"a"}, {"a"}},
      {{"a", "b"}, {"b"}},
  };
  for (const auto& c : cases) {
    fw::Flags flags;
    for (const auto& l : c.queued)
      flags.queue_pending_link(l);
    EXPECT_EQ(flags.take_pending_links(), c.taken);
    EXPECT_TRUE(flags.take_pending_links().empty());
  }
}

TEST(Flags, SwitchesStartClearAndCanBeCleared) {
  fw::Flags flags;
  for (auto* sw : {&flags.close_to_tray, &flags.quitting, &flags.relaunching}) {
    EXPECT_FALSE(sw->load());
    EXPECT_FALSE(sw->exchange(true));
    EXPECT_TRUE(sw->load());
    sw->store(false);
    EXPECT_FALSE(sw->load());
  }
}

TEST(NetworkTransition, StartsUnlockedAndAdmitsOneHolder) {
  core::NetworkTransition t;
  EXPECT_FALSE(t.locked());
  auto first = t.try_lock();
  EXPECT_TRUE(first.owns());
  EXPECT_FALSE(t.try_lock().owns());
  first.release();
  EXPECT_FALSE(t.locked());
}

TEST(Assembly, RegistersTheShellRecordsInTheirPlaces) {
  fw::Runtime runtime(1, 1);
  fw::Application app(fw::AppConfig{}, fw::AppPaths{}, runtime);
  assemble(app, AssemblyOptions{.gui = false, .shell = nullptr, .telegram_upstream_port = 0, .core_executable = std::nullopt});
  // The whole list, in order: the engine's and the shell's records first, then each area's, then
  // the shell's system pieces and plug-ins.
  const std::vector<std::string> expected = {
      "CoreManager",   "NetworkTransition", "Flags",         "Presence",
      "Relay",         "Compact",           "Zapret",        "CaStores",
      "MetricsClient", "ShellPlatform",     "DeepLinkPlugin"};
  EXPECT_EQ(app.managed_names(), expected);
  // The engine's check and the Zapret download trust the bundle through the registered stores.
  const auto ca_stores = app.try_state<net::CaStores>();
  ASSERT_NE(ca_stores, nullptr);
  EXPECT_EQ(app.state<core::CoreManager>().environment().ca_stores, ca_stores);
  EXPECT_EQ(app.state<zapret::Zapret>().environment().download.ca_stores, ca_stores);
  EXPECT_EQ(app.state<zapret::Zapret>().environment().ca_stores, ca_stores);
  // The engine's route publishes reach the relay.
  auto relay = app.try_state<telegram::Relay>();
  ASSERT_NE(relay, nullptr);
  EXPECT_EQ(app.state<core::CoreManager>().relay_sink(), relay->route());
  EXPECT_NE(app.try_state<core::NetworkTransition>(), nullptr);
  EXPECT_NE(app.try_state<fw::Flags>(), nullptr);
  EXPECT_FALSE(app.state<core::NetworkTransition>().locked());
  EXPECT_TRUE(app.state<fw::Flags>().take_pending_links().empty());
  EXPECT_FALSE(app.state<presence::Presence>().task_running()); // no task before consent is read
}
