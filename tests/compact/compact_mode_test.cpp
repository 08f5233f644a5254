#include "compact/compact_mode.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace zelvik::compact {
namespace {

// A window that only keeps its state and logs every operation; any operation can be told to fail.
class FakeWindow : public WindowOps {
public:
  Monitor monitor{0, 0, 1920, 1080, 1.0};
  std::vector<Monitor> monitors{monitor};
  bool maximized = false, maximizable = true, resizable = true;
  Size size{1040, 680}, min_size{900, 600};
  Position position{100, 50};
  std::vector<std::string> log;
  std::map<std::string, int> fail_at; // operation -> which call fails (1 = the next one)

  Result<Monitor> current_monitor() override { return step("current_monitor", monitor); }
  Result<std::vector<Monitor>> available_monitors() override {
    return step("available_monitors", monitors);
  }
  Result<double> scale() override { return step("scale", monitor.scale); }
  Result<bool> is_maximized() override { return step("is_maximized", maximized); }
  Status maximize() override {
    return act("maximize", [&] { maximized = true; });
  }
  Status unmaximize() override {
    return act("unmaximize", [&] { maximized = false; });
  }
  Result<Size> inner_size() override { return step("inner_size", size); }
  Result<Position> outer_position() override { return step("outer_position", position); }
  Status set_min_size(Size s) override {
    return act("set_min_size", [&] { min_size = s; });
  }
  Status set_size(Size s) override {
    return act("set_size", [&] { size = s; });
  }
  Status set_position(Position p) override {
    return act("set_position", [&] { position = p; });
  }
  Status set_maximizable(bool on) override {
    return act("set_maximizable", [&] { maximizable = on; });
  }
  Status set_resizable(bool on) override {
    return act("set_resizable", [&] { resizable = on; });
  }
  Status center() override {
    return act("center", [&] { position = centred(monitor, size); });
  }

private:
  bool fails(const std::string& op) {
    log.push_back(op);
    auto it = fail_at.find(op);
    return it != fail_at.end() && --it->second == 0;
  }
  template <class T> Result<T> step(const std::string& op, T value) {
    if (fails(op))
      return fail(op + " failed");
    return value;
  }
  template <class F> Status act(const std::string& op, F apply) {
    if (fails(op))
      return fail(op + " failed");
    apply();
    return {};
  }
};

struct SizeCase {
  Monitor monitor;
  Size expected;
  Position at;
};

class CompactSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CompactSize, IsScaledRoundedHalfAwayAndHeldToTheMonitor) {
  const auto& c = GetParam();
  EXPECT_EQ(compact_size(c.monitor), c.expected);
  EXPECT_EQ(centred(c.monitor, c.expected), c.at);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CompactSize,
    ::testing::Values(SizeCase{{0, 0, 1920, 1080, 1.0}, {384, 566}, {768, 257}},
                      SizeCase{{0, 0, 2880, 1620, 1.5}, {576, 849}, {1152, 385}},
                      SizeCase{{0, 0, 2400, 1350, 1.25}, {480, 708}, {960, 321}},
                      SizeCase{{0, 0, 1280, 800, 1.5}, {576, 800}, {352, 0}},
                      SizeCase{{-1920, -200, 1921, 1080, 1.0}, {384, 566}, {-1152, 57}}));

struct ScreenCase {
  const char* name;
  SavedGeometry saved;
  bool on;
};

class OnScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(OnScreen, NeedsEnoughOfTheWindowOnOneMonitor) {
  const std::vector<Monitor> monitors{{0, 0, 1920, 1080, 1.0}, {-1280, 0, 1280, 1024, 1.0}};
  EXPECT_EQ(on_screen(GetParam().saved, monitors), GetParam().on) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, OnScreen,
    ::testing::Values(
        ScreenCase{"20 px visible on the left", {420, 600, -1280 - 400, 10, false}, false},
        ScreenCase{"60 px visible on the left", {460, 600, -1280 - 400, 10, false}, true},
        ScreenCase{"top 20 px above", {1040, 680, 100, -20, false}, false},
        ScreenCase{"top 10 px above", {1040, 680, 100, -10, false}, true},
        ScreenCase{"on the left monitor", {1040, 680, -1200, 100, false}, true},
        ScreenCase{"right of every monitor", {1040, 680, 1920 - 48, 100, false}, false},
        ScreenCase{"below every monitor", {1040, 680, 100, 1080 - 32, false}, false}));

TEST(SetCompact, EntersCentredAndFixedAndRestoresWhereItWas) {
  Compact state;
  FakeWindow w;
  ASSERT_TRUE(set_compact(state, w, true));
  EXPECT_EQ(w.size, (Size{384, 566}));
  EXPECT_EQ(w.min_size, (Size{384, 566}));
  EXPECT_EQ(w.position, (Position{768, 257}));
  EXPECT_FALSE(w.resizable);
  EXPECT_FALSE(w.maximizable);
  ASSERT_TRUE(state.saved);
  EXPECT_EQ(*state.saved, (SavedGeometry{1040, 680, 100, 50, false}));

  ASSERT_TRUE(set_compact(state, w, false));
  EXPECT_EQ(w.size, (Size{1040, 680}));
  EXPECT_EQ(w.position, (Position{100, 50}));
  EXPECT_EQ(w.min_size, (Size{900, 600}));
  EXPECT_TRUE(w.resizable);
  EXPECT_TRUE(w.maximizable);
  EXPECT_FALSE(state.saved);
}

TEST(SetCompact, TwiceKeepsTheFirstGeometryAndRestoresOnce) {
  Compact state;
  FakeWindow w;
  ASSERT_TRUE(set_compact(state, w, true));
  const auto first = *state.saved;
  w.log.clear();
  ASSERT_TRUE(set_compact(state, w, true));
  EXPECT_TRUE(w.log.empty());
  EXPECT_EQ(*state.saved, first);
  ASSERT_TRUE(set_compact(state, w, false));
  w.log.clear();
  ASSERT_TRUE(set_compact(state, w, false));
  EXPECT_TRUE(w.log.empty());
}

TEST(SetCompact, AMaximisedWindowGoesCompactUnmaximisedAndComesBackMaximised) {
  Compact state;
  FakeWindow w;
  w.maximized = true;
  ASSERT_TRUE(set_compact(state, w, true));
  EXPECT_FALSE(w.maximized);
  EXPECT_TRUE(state.saved->was_maximized);
  ASSERT_TRUE(set_compact(state, w, false));
  EXPECT_TRUE(w.maximized);
}

TEST(SetCompact, AnOffScreenSavedPlaceIsCentredOnRestore) {
  Compact state;
  FakeWindow w;
  w.position = {100, -20};
  ASSERT_TRUE(set_compact(state, w, true));
  ASSERT_TRUE(set_compact(state, w, false));
  EXPECT_EQ(w.position, (Position{440, 200}));
}

class ApplyFailure : public ::testing::TestWithParam<const char*> {};

TEST_P(ApplyFailure, RollsTheWindowBackAndSavesNothing) {
  Compact state;
  FakeWindow w;
  w.fail_at[GetParam()] = 1;
  EXPECT_FALSE(set_compact(state, w, true));
  EXPECT_FALSE(state.saved);
  EXPECT_EQ(w.size, (Size{1040, 680}));
  EXPECT_EQ(w.position, (Position{100, 50}));
  EXPECT_TRUE(w.resizable);
  EXPECT_TRUE(w.maximizable);
  EXPECT_EQ(w.min_size, (Size{900, 600}));
}

INSTANTIATE_TEST_SUITE_P(EveryStep, ApplyFailure,
                         ::testing::Values("set_min_size", "set_size", "set_position",
                                           "set_maximizable", "set_resizable"));

class ReadFailure : public ::testing::TestWithParam<const char*> {};

TEST_P(ReadFailure, ReMaximisesAndChangesNothingElse) {
  Compact state;
  FakeWindow w;
  w.maximized = true;
  w.fail_at[GetParam()] = 1;
  EXPECT_FALSE(set_compact(state, w, true));
  EXPECT_TRUE(w.maximized);
  EXPECT_FALSE(state.saved);
  EXPECT_EQ(w.size, (Size{1040, 680}));
}

INSTANTIATE_TEST_SUITE_P(EachRead, ReadFailure, ::testing::Values("inner_size", "outer_position"));

TEST(SetCompact, NoMonitorChangesNothing) {
  Compact state;
  FakeWindow w;
  w.fail_at["current_monitor"] = 1;
  EXPECT_FALSE(set_compact(state, w, true));
  EXPECT_EQ(w.log, std::vector<std::string>{"current_monitor"});
}

TEST(SetCompact, AFailedRestoreKeepsTheGeometrySoARetryWorks) {
  Compact state;
  FakeWindow w;
  ASSERT_TRUE(set_compact(state, w, true));
  w.fail_at["set_size"] = 1;
  EXPECT_FALSE(set_compact(state, w, false));
  ASSERT_TRUE(state.saved);
  ASSERT_TRUE(set_compact(state, w, false));
  EXPECT_EQ(w.size, (Size{1040, 680}));
  EXPECT_FALSE(state.saved);
}

} // namespace
} // namespace zelvik::compact
