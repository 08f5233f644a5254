// The system proxy store, whatever keeps the setting (Internet Settings, GNOME settings): the
// setting written reads back, and a write that fails at any step never leaves a proxy on at a
// server this program did not set. Switching on writes the switch last, switching off first.
#include "contract/contract_rig.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace zelvik::contract {
namespace {

// Records the values a write stores and refuses the one at `fail_at` (none: refuses nothing).
struct Recorder {
  std::vector<std::string> seen;
  std::optional<std::size_t> fail_at;
  platform::ProxyWriteProbe probe() {
    return {[this](std::string_view value) {
              seen.emplace_back(value);
              return !fail_at || seen.size() - 1 != *fail_at;
            },
            {}};
  }
};

// The only proxy that may be on: ours, at 127.0.0.1:<port>.
void expect_off_or_ours(platform::SystemProxyStore& store, std::uint16_t port,
                        const std::string& when) {
  auto s = store.read();
  ASSERT_TRUE(s) << when << ": " << s.error();
  if (s->enabled) {
    EXPECT_EQ(s->host, "127.0.0.1") << when;
    EXPECT_EQ(s->port, port) << when;
  }
}

TEST(SystemProxyContract, WrittenSettingReadsBack) {
  TempDir dir;
  auto rig = proxy_rig(dir.path());
  if (!rig.skip.empty())
    GTEST_SKIP() << rig.skip;
  plant_foreign_proxy(dir.path(), "10.9.8.7", 3128);
  ASSERT_TRUE(rig.store->write_on(10809));
  auto on = rig.store->read();
  ASSERT_TRUE(on) << on.error();
  EXPECT_TRUE(on->enabled);
  EXPECT_EQ(on->host, "127.0.0.1");
  EXPECT_EQ(on->port, 10809);
  EXPECT_TRUE(*rig.store->read_enabled());
  // A second store on the same setting (as another process would) sees the same.
  auto other = proxy_rig(dir.path()).store->read();
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->enabled);
  EXPECT_EQ(other->port, 10809);

  ASSERT_TRUE(rig.store->write_off());
  auto off = rig.store->read();
  ASSERT_TRUE(off) << off.error();
  EXPECT_FALSE(off->enabled);
  EXPECT_FALSE(*rig.store->read_enabled());
}

TEST(SystemProxyContract, SwitchIsWrittenLastWhenOnAndFirstWhenOff) {
  TempDir dir;
  Recorder on, off;
  auto store_on = proxy_rig(dir.path(), on.probe());
  if (!store_on.skip.empty())
    GTEST_SKIP() << store_on.skip;
  ASSERT_TRUE(store_on.store->write_on(10809));
  ASSERT_FALSE(on.seen.empty());
  EXPECT_EQ(on.seen.back(), store_on.switch_value);
  EXPECT_EQ(std::count(on.seen.begin(), on.seen.end(), store_on.switch_value), 1);

  ASSERT_TRUE(proxy_rig(dir.path(), off.probe()).store->write_off());
  ASSERT_FALSE(off.seen.empty());
  EXPECT_EQ(off.seen.front(), store_on.switch_value);
}

// The number of values a whole write stores.
std::size_t steps_of(const std::filesystem::path& dir, bool on) {
  Recorder all;
  auto store = proxy_rig(dir, all.probe()).store;
  bool ok = on ? bool(store->write_on(10809)) : bool(store->write_off());
  EXPECT_TRUE(ok);
  return all.seen.size();
}

TEST(SystemProxyContract, AWriteFailingAtAnyStepLeavesNoForeignProxyOn) {
  TempDir dir;
  auto rig = proxy_rig(dir.path());
  if (!rig.skip.empty())
    GTEST_SKIP() << rig.skip;
  const std::size_t on_steps = steps_of(dir.path(), true);
  const std::size_t off_steps = steps_of(dir.path(), false);
  for (std::size_t k = 0; k < on_steps; ++k) {
    // Switching on over another program's switched-off server.
    plant_foreign_proxy(dir.path(), "10.9.8.7", 3128);
    Recorder on{{}, k};
    auto store = proxy_rig(dir.path(), on.probe()).store;
    EXPECT_FALSE(store->write_on(10809)) << "step " << k;
    expect_off_or_ours(*store, 10809, "on, refused at " + on.seen.back());
  }
  for (std::size_t k = 0; k < off_steps; ++k) {
    // Switching our own proxy off.
    ASSERT_TRUE(rig.store->write_on(10809));
    Recorder off{{}, k};
    auto store = proxy_rig(dir.path(), off.probe()).store;
    EXPECT_FALSE(store->write_off()) << "step " << k;
    expect_off_or_ours(*store, 10809, "off, refused at " + off.seen.back());
  }
}

} // namespace
} // namespace zelvik::contract
