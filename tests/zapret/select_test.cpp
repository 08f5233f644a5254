// The start body over scripted launches and scores: candidate order, the early stop, the budget,
// ties, engines that die, cancellation by a stop from elsewhere, registration and the folder.
#include "platform/protected_folder.h"
#include "util/random_text.h"
#include "support/temp_dir.h"
#include "zapret/profiles.h"
#include "zapret/select.h"
#include "zapret/zapret_errors.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <thread>

using namespace zelvik;
using namespace zelvik::zapret;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct EngineState {
  std::atomic<bool> alive{true};
  std::atomic<bool> killed{false};
};

class ScriptedEngine final : public platform::ChildProcess {
public:
  explicit ScriptedEngine(std::shared_ptr<EngineState> s) : s_(std::move(s)) {}
  ~ScriptedEngine() override { kill_and_wait(); }
  std::uint32_t pid() const override { return 1; }
  Status write_stdin(std::string_view) override { return {}; }
  void close_stdin() override {}
  platform::ChildState state() override {
    return s_->alive ? platform::ChildState::Running : platform::ChildState::Exited;
  }
  void kill_and_wait() override {
    s_->killed = true;
    s_->alive = false;
  }

private:
  std::shared_ptr<EngineState> s_;
};

struct Selection : ::testing::Test {
  Selection() {
    core::CoreEnvironment env;
    env.unix_millis = [] { return std::uint64_t(1700000000123); };
    env.watch_period = 20ms;
    env.emit_core_exit = [this] { ++exits; };
    manager = std::make_unique<core::CoreManager>(std::move(env));
    seams.now = [this] { return t0 + elapsed; };
    seams.launch = [this](const fs::path& folder, std::string_view profile) -> LaunchResult {
      EXPECT_EQ(folder, folder_path);
      launches.emplace_back(profile);
      if (on_launch)
        on_launch(std::string(profile));
      if (fails_to_launch.contains(std::string(profile)))
        return fail(errors::failed());
      auto s = std::make_shared<EngineState>();
      engines.push_back(s);
      return std::unique_ptr<platform::ChildProcess>(std::make_unique<ScriptedEngine>(s));
    };
    seams.score = [this](std::chrono::milliseconds per_request) {
      limits.push_back(per_request);
      elapsed += cost;
      const std::string& p = launches.back();
      if (dies_during_checks.contains(p))
        engines.back()->alive = false;
      auto it = scores.find(p);
      return it == scores.end() ? 0 : it->second;
    };
  }

  platform::ProtectedFolder folder() {
    auto dirs = platform::make_system_protected_dirs(base.path());
    auto f = platform::create_protected_folder(*dirs, "zelvik-zapret-",
                                               [] { return util::random_alnum(18); });
    EXPECT_TRUE(f);
    folder_path = f->path();
    return std::move(*f);
  }
  Result<core::CoreStatus, core::CommandError> start(std::string_view profile) {
    return start_zapret(*manager, profile, folder(), remembered, seams);
  }
  int live_engines() const {
    int n = 0;
    for (const auto& e : engines)
      n += e->alive ? 1 : 0;
    return n;
  }

  test::TempDir base;
  fs::path folder_path;
  std::unique_ptr<core::CoreManager> manager;
  RememberedProfile remembered;
  StartSeams seams;
  std::chrono::steady_clock::time_point t0{};
  std::chrono::milliseconds elapsed{0};
  std::chrono::milliseconds cost{1000}; // clock time one scoring takes
  std::map<std::string, int> scores;
  std::set<std::string> fails_to_launch, dies_during_checks;
  std::function<void(const std::string&)> on_launch;
  std::vector<std::string> launches;
  std::vector<std::chrono::milliseconds> limits;
  std::vector<std::shared_ptr<EngineState>> engines;
  std::atomic<int> exits{0};
};

TEST(ZapretCandidates, RememberedFirstThenPreferredThenTableEachOnce) {
  auto none = candidate_list(std::nullopt);
  ASSERT_EQ(none.size(), 24u);
  EXPECT_EQ(std::vector<std::string>(none.begin(), none.begin() + 9),
            (std::vector<std::string>{"general", "general (ALT)", "general (ALT3)", "general (ALT5)",
                                      "general (ALT8)", "general (ALT13)", "general (FAKE TLS AUTO)",
                                      "general (SIMPLE FAKE)", "general (ALT2)"}));
  EXPECT_EQ(none.back(), "general (SIMPLE FAKE ALT2)");
  auto alt8 = candidate_list("general (ALT8)");
  ASSERT_EQ(alt8.size(), 24u);
  EXPECT_EQ(alt8[0], "general (ALT8)");
  EXPECT_EQ(std::count(alt8.begin(), alt8.end(), "general (ALT8)"), 1);
  EXPECT_EQ(alt8[1], "general");
  auto stray = candidate_list("not a profile");
  EXPECT_EQ(stray, none);
}

TEST_F(Selection, RememberedProfileAtFullScoreIsTheOnlyLaunch) {
  remembered.set("general (ALT9)");
  scores["general (ALT9)"] = 17;
  auto r = start("zelvik-auto");
  ASSERT_TRUE(r) << r.error().code;
  EXPECT_EQ(launches, std::vector<std::string>{"general (ALT9)"});
  EXPECT_FALSE(r->warning);
  EXPECT_TRUE(r->running);
  EXPECT_EQ(r->mode, "dpi");
  EXPECT_EQ(remembered.get(), "general (ALT9)");
  EXPECT_EQ(limits, std::vector<std::chrono::milliseconds>{3000ms});
}

TEST_F(Selection, GoodScoreAfterThreeTriesEndsTheSearch) {
  scores = {{"general", 11}, {"general (ALT)", 12}, {"general (ALT3)", 10}};
  auto r = start("zelvik-auto");
  ASSERT_TRUE(r);
  EXPECT_EQ(launches, (std::vector<std::string>{"general", "general (ALT)", "general (ALT3)",
                                                "general (ALT)"}));
  EXPECT_EQ(r->warning, "limited_services");
  EXPECT_EQ(remembered.get(), "general (ALT)");
  EXPECT_EQ(live_engines(), 1);
  EXPECT_FALSE(engines.back()->killed);
}

TEST_F(Selection, SpentBudgetRelaunchesTheBestWithoutRememberingIt) {
  cost = 8000ms; // four scorings use up the 32 s
  scores = {{"general", 5}, {"general (ALT)", 5}, {"general (ALT3)", 5}, {"general (ALT5)", 9}};
  auto r = start("zelvik-auto");
  ASSERT_TRUE(r);
  EXPECT_EQ(launches.size(), 5u);
  EXPECT_EQ(launches.back(), "general (ALT5)");
  EXPECT_EQ(r->warning, "limited_services");
  EXPECT_FALSE(remembered.get());
  // The per-request limit is the smaller of 3 s and what is left.
  EXPECT_EQ(limits.front(), 3000ms);
}

TEST_F(Selection, TimeLeftBoundsTheCheckLimit) {
  cost = 30500ms; // after the first try 1.5 s are left
  auto r = start("zelvik-auto");
  ASSERT_TRUE(r);
  ASSERT_EQ(limits.size(), 2u);
  EXPECT_EQ(limits[0], 3000ms);
  EXPECT_EQ(limits[1], 1500ms);
}

TEST_F(Selection, EqualScoresKeepTheEarlierProfile) {
  cost = 16000ms;
  scores = {{"general", 7}, {"general (ALT)", 7}};
  auto r = start("zelvik-auto");
  ASSERT_TRUE(r);
  EXPECT_EQ(launches.back(), "general");
}

TEST_F(Selection, AnEngineThatDiesDuringTheChecksIsNeverChosen) {
  cost = 16000ms;
  scores = {{"general", 17}, {"general (ALT)", 3}};
  dies_during_checks = {"general"};
  auto r = start("zelvik-auto");
  ASSERT_TRUE(r);
  EXPECT_EQ(launches.back(), "general (ALT)");
  EXPECT_NE(remembered.get(), "general");
}

TEST_F(Selection, FailedLaunchesAreTriesAndNoLiveEngineFails) {
  for (auto n : profile_names())
    fails_to_launch.insert(std::string(n));
  auto r = start("zelvik-auto");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), errors::failed());
  EXPECT_EQ(launches.size(), 24u);
  EXPECT_FALSE(fs::exists(folder_path));
  EXPECT_FALSE(manager->status().running);
}

TEST_F(Selection, AStopDuringTheSearchCancelsBeforeTheNextLaunch) {
  on_launch = [this](const std::string& p) {
    if (p == "general (ALT)")
      manager->stop(); // the update install or the exit path, without the transition lock
  };
  auto r = start("zelvik-auto");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), core::errors::cancelled());
  EXPECT_EQ(launches, (std::vector<std::string>{"general", "general (ALT)"}));
  EXPECT_EQ(live_engines(), 0);
  EXPECT_FALSE(fs::exists(folder_path));
}

TEST_F(Selection, AStopJustBeforeRegistrationEndsTheEngine) {
  on_launch = [this](const std::string&) { manager->stop(); };
  auto r = start("general (ALT2)");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), core::errors::cancelled());
  EXPECT_EQ(live_engines(), 0);
  EXPECT_FALSE(fs::exists(folder_path));
  EXPECT_FALSE(manager->status().running);
}

TEST_F(Selection, ManualProfileRegistersWithoutChecksAndTheWatcherOwnsTheRun) {
  auto r = start("general (EXP)");
  ASSERT_TRUE(r);
  EXPECT_TRUE(limits.empty());
  EXPECT_FALSE(r->warning);
  EXPECT_EQ(r->started_at, 1700000000123u);
  EXPECT_EQ(r->port, 0);
  EXPECT_TRUE(fs::exists(folder_path)); // now the run's zapret_dir
  EXPECT_FALSE(manager->active_proxy());

  auto busy = start("general");
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), errors::mode_busy());
  EXPECT_FALSE(fs::exists(folder_path)); // the refused start's own folder
  EXPECT_EQ(live_engines(), 1);

  engines.front()->alive = false; // the engine dies on its own
  for (int i = 0; i < 500 && exits == 0; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(manager->status().running);
  std::error_code ec;
  EXPECT_EQ(std::distance(fs::directory_iterator(base.path(), ec), fs::directory_iterator()), 0);
}

TEST_F(Selection, ManualLaunchErrorIsTheAnswerAndTheFolderGoes) {
  fails_to_launch = {"general"};
  auto r = start("general");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), errors::failed());
  EXPECT_FALSE(fs::exists(folder_path));
}

} // namespace
