#include "framework/application.h"
#include "lib/assembly.h"
#include "core/network_transition.h"
#include "framework/app_flags.h"

#include <algorithm>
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
  assemble(app, AssemblyOptions{.gui = false});
  const std::vector<std::string> order = {
      "CoreManager", "NetworkTransition", "Flags", "Presence", "Relay", "Compact"};
  std::vector<std::string> seen;
  for (const auto& n : app.managed_names())
    if (std::find(order.begin(), order.end(), n) != order.end())
      seen.push_back(n);
  std::vector<std::string> in_order;
  for (const auto& n : order)
    if (std::find(seen.begin(), seen.end(), n) != seen.end())
      in_order.push_back(n);
  EXPECT_EQ(seen, in_order);
  EXPECT_NE(app.try_state<core::NetworkTransition>(), nullptr);
  EXPECT_NE(app.try_state<fw::Flags>(), nullptr);
  EXPECT_FALSE(app.state<core::NetworkTransition>().locked());
  EXPECT_TRUE(app.state<fw::Flags>().take_pending_links().empty());
}
