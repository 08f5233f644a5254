// The system proxy rules over a scripted store with a real marker file, and the GNOME store on a
// keyfile settings backend in a temporary folder (never the machine's settings).
#include "fakes/engine_fakes.h"
#include "proxy/system_proxy.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace zelvik;
using namespace zelvik::proxy;
namespace fs = std::filesystem;

namespace {

TEST(Marker, ParsesTrimmedPortsOnly) {
  EXPECT_EQ(parse_marker(" 10809\n"), 10809);
  EXPECT_EQ(parse_marker("+10809"), 10809);
  EXPECT_EQ(parse_marker("65536"), std::nullopt);
  EXPECT_EQ(parse_marker("10809x"), std::nullopt);
  EXPECT_EQ(parse_marker(""), std::nullopt);
  EXPECT_FALSE(is_ours({true, "::1", 10809}, 10809));
  EXPECT_TRUE(is_ours({true, "127.0.0.1", 10809}, 10809));
}

struct EnableCase {
  const char* name;
  platform::ProxyServerSetting before;
  bool readable;
  int fail_write_after;
  bool marker_dir_blocked;
  bool ok;
  bool proxy_on_after;
  bool marker_after;
};

TEST(EnableSystemProxy, Table) {
  EnableCase cases[] = {
      {"off: enabled", {false, "127.0.0.1", 0}, true, -1, false, true, true, true},
      {"another proxy on", {true, "10.0.0.1", 3128}, true, -1, false, false, true, false},
      {"another proxy unreadable", {true, "", 0}, false, -1, false, false, true, false},
      {"marker not writable", {false, "127.0.0.1", 0}, true, -1, true, false, false, false},
      {"store fails half-way", {false, "127.0.0.1", 0}, true, 1, false, false, false, false},
      {"store fails at once", {false, "127.0.0.1", 0}, true, 0, false, false, false, false},
  };
  for (const auto& c : cases) {
    test::TempDir root;
    fs::path data = c.marker_dir_blocked ? root / "file" / "data" : root.path();
    if (c.marker_dir_blocked)
      test::write_file(root / "file", "a file where the folder should be");
    fakes::FakeProxyStore store;
    store.setting = c.before;
    store.readable = c.readable;
    store.fail_write_after = c.fail_write_after;
    auto r = enable_system_proxy(data, store, 10809);
    EXPECT_EQ(bool(r), c.ok) << c.name;
    if (!c.ok && std::string(c.name).starts_with("another")) {
      EXPECT_EQ(r.error(), kOtherProxyOn);
    }
    EXPECT_EQ(store.setting.enabled, c.proxy_on_after) << c.name;
    EXPECT_EQ(fs::exists(data / kMarkerName), c.marker_after) << c.name;
  }
  fakes::FakeProxyStore store;
  EXPECT_EQ(enable_system_proxy(std::nullopt, store, 1).error(), kNoDataDir);
}

// The marker is replaced as a whole, never rewritten in place: a second name of an old marker
// keeps the old content.
TEST(EnableSystemProxy, MarkerIsReplacedNotRewritten) {
  test::TempDir data;
  test::write_file(data / "old", "1234567");
  fs::create_hard_link(data / "old", data / kMarkerName);
  fakes::FakeProxyStore store;
  ASSERT_TRUE(enable_system_proxy(data.path(), store, 10809));
  EXPECT_EQ(test::read_file(data / kMarkerName), "10809");
  EXPECT_EQ(test::read_file(data / "old"), "1234567");
}

struct RestoreCase {
  const char* name;
  std::optional<std::string> marker;
  platform::ProxyServerSetting setting;
  bool readable;
  int fail_write_after;
  bool ok;
  bool on_after;
  bool marker_after;
};

TEST(RestoreSystemProxy, Table) {
  RestoreCase cases[] = {
      {"ours: switched off", "10809", {true, "127.0.0.1", 10809}, true, -1, true, false, false},
      {"ours with spaces", " 10809\n", {true, "127.0.0.1", 10809}, true, -1, true, false, false},
      {"another app changed it", "10809", {true, "127.0.0.1", 8080}, true, -1, true, true, false},
      {"unreadable setting", "10809", {true, "proxy.lan", 10809}, false, -1, true, true, false},
      {"already off", "10809", {false, "127.0.0.1", 10809}, true, -1, true, false, false},
      {"write fails: marker kept", "10809", {true, "127.0.0.1", 10809}, true, 0, false, true, true},
      {"no marker: nothing", std::nullopt, {true, "127.0.0.1", 10809}, true, -1, true, true, false},
      {"garbage marker", "abc", {true, "127.0.0.1", 10809}, true, -1, true, true, false},
  };
  for (const auto& c : cases) {
    test::TempDir data;
    if (c.marker)
      test::write_file(data / kMarkerName, *c.marker);
    fakes::FakeProxyStore store;
    store.setting = c.setting;
    store.readable = c.readable;
    store.fail_write_after = c.fail_write_after;
    auto r = restore_system_proxy(data.path(), store);
    EXPECT_EQ(bool(r), c.ok) << c.name;
    EXPECT_EQ(store.setting.enabled, c.on_after) << c.name;
    EXPECT_EQ(fs::exists(data / kMarkerName), c.marker_after) << c.name;
    if (!c.on_after && c.setting.enabled) {
      EXPECT_EQ(store.setting.host, "127.0.0.1");
      EXPECT_EQ(store.setting.port, 0);
    }
  }
}

TEST(GnomeProxyStore, KeyfileRoundTripSeenByAFreshStore) {
  test::TempDir dir;
  auto keyfile = dir / "keyfile";
  auto store = platform::make_system_proxy_store(keyfile);
  auto on = store->read_enabled();
  if (!on && on.error() == "unsupported")
    GTEST_SKIP() << "org.gnome.system.proxy schema not installed";
  ASSERT_TRUE(on);
  EXPECT_FALSE(*on);
  ASSERT_TRUE(enable_system_proxy(dir.path(), *store, 10809));
  // A second store on the same file (as another process would) sees our setting as ours.
  auto other = platform::make_system_proxy_store(keyfile);
  auto s = other->read();
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->enabled);
  EXPECT_EQ(s->host, "127.0.0.1");
  EXPECT_EQ(s->port, 10809);
  auto text = test::read_file(keyfile);
  EXPECT_NE(text.find("'manual'"), std::string::npos);
  EXPECT_NE(text.find("192.168.0.0/16"), std::string::npos);
  EXPECT_FALSE(enable_system_proxy(dir.path(), *other, 10811)); // on now: refused
  restore_system_proxy_if_marked(dir.path(), *other);
  EXPECT_FALSE(*store->read_enabled());
  EXPECT_FALSE(fs::exists(dir / kMarkerName));
}

} // namespace
