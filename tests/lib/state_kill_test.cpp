// state.json under SIGKILL: a writer process storing texts in a loop is killed at random moments;
// every time, the file opens and holds one complete text the writer stored.
#include "lib/state_store.h"
#include "platform/protected_data.h"
#include "support/child_process.h"
#include "support/state_tools/writer_text.h"
#include "support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>

namespace zelvik {
namespace {

namespace fs = std::filesystem;

TEST(StateUnderSigkill, FileAlwaysHoldsOneCompleteText) {
  const std::string writer = ZELVIK_BINARY_DIR "/tests/support/state_tools/zelvik-state-writer";
  ASSERT_TRUE(fs::exists(writer)) << "build the zelvik-state-writer target";
  test::TempDir dir;
  const auto data = dir / "app";
  auto sealing = platform::key_file_protected_data(data);
  lib::StateStorage storage{data, *sealing};
  std::mt19937 rng(std::random_device{}());
  bool stored = false;

  for (std::uint64_t round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    const std::uint64_t first = round * 1000000;
    test::Child child({writer, data.string(), std::to_string(first)});
    ASSERT_TRUE(child.started());
    const auto acked = std::uniform_int_distribution<std::size_t>(0, 12)(rng);
    ASSERT_EQ(child.read(acked).size(), acked) << "the writer stopped";
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
    child.kill(SIGKILL);
    const int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own";

    auto r = lib::read_state(storage);
    ASSERT_TRUE(r) << r.error();
    stored = stored || acked > 0;
    if (!*r) {
      EXPECT_FALSE(stored);
      continue;
    }
    auto n = test::writer_number(**r);
    ASSERT_TRUE(n) << "not a writer text";
    EXPECT_EQ(**r, test::writer_text(*n));
    if (acked > 0) {
      EXPECT_GE(*n, first + acked - 1); // never older than the last write the writer reported
    }
    EXPECT_LE(*n, first + 1000000);
    stored = true;
  }

  // The next successful write sweeps what the killed writers left behind.
  ASSERT_TRUE(lib::write_state(storage, "{}"));
  for (const auto& e : fs::directory_iterator(data))
    EXPECT_FALSE(e.path().filename().string().starts_with(util::kTempPrefix)) << e.path();
}

} // namespace
} // namespace zelvik
