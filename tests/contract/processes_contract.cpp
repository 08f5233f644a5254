// Child processes and the processes around them: a child of the kill-on-close launcher gets its
// standard input, is seen by a process snapshot and by identifier, and ends when its object goes
// away or when the parent that launched it is killed; the left-over core removal ends only a
// process of the core's name.
#include "contract/contract_rig.h"
#include "platform/process.h"
#include "platform/process_job.h"
#include "platform/process_tools.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>

namespace zelvik::contract {
namespace {

namespace fs = std::filesystem;

// One launcher for the whole run: on Linux its children die with its spawner thread.
platform::ProcessLauncher& launcher() {
  static const auto l = platform::make_system_launcher();
  return *l;
}

std::unique_ptr<platform::ChildProcess> spawn(const fs::path& program,
                                              const std::vector<std::string>& args) {
  auto child = start_retried_under_wine([&] { return launcher().spawn({program, args, {}, {}}); });
  EXPECT_TRUE(child) << (child ? "" : child.error().detail);
  return child ? std::move(*child) : nullptr;
}

// True once the process `pid` (not necessarily our child) has ended, within `limit`.
bool ends_within(std::uint32_t pid, std::chrono::milliseconds limit) {
  auto ended = platform::make_system_processes()->wait_for_exit(pid, limit);
  return !ended || *ended; // a process that cannot be opened any more is gone
}

std::optional<std::string> read_when_there(const fs::path& p, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(p, std::ios::binary);
    if (in)
      return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

TEST(ProcessJobContract, ChildReadsItsStandardInputToTheEnd) {
  TempDir dir;
  auto child = spawn(helper_program(), {"copy-stdin", (dir / "out").string()});
  ASSERT_TRUE(child);
  std::string config(200000, 'x');
  config += "{\"end\":true}";
  ASSERT_TRUE(child->write_stdin(config));
  child->close_stdin();
  EXPECT_EQ(read_when_there(dir / "out", 20s), config);
  EXPECT_FALSE(child->write_stdin("more")); // closed: a failure, never a crash
}

TEST(ProcessJobContract, ChildEndsWithItsObject) {
  auto child = spawn(helper_program(), {"sleep"});
  ASSERT_TRUE(child);
  const auto pid = child->pid();
  EXPECT_EQ(child->state(), platform::ChildState::Running);
  EXPECT_EQ(platform::make_system_processes()->wait_for_exit(pid, 100ms), Result<bool>(false));
  child.reset();
  EXPECT_TRUE(ends_within(pid, 20s));
}

TEST(ProcessJobContract, KillAndWaitEndsTheChild) {
  auto child = spawn(helper_program(), {"sleep"});
  ASSERT_TRUE(child);
  child->kill_and_wait();
  EXPECT_EQ(child->state(), platform::ChildState::Exited);
  child->kill_and_wait(); // again: nothing left to do
}

TEST(ProcessJobContract, ChildDiesWhenItsParentIsKilled) {
  TempDir dir;
  auto parent = start_helper(helper_program(), {"spawn-child", (dir / "child.pid").string()});
  ASSERT_TRUE(parent);
  auto text = read_when_there(dir / "child.pid", 20s);
  ASSERT_TRUE(text) << "the parent never started its child";
  const auto child = static_cast<std::uint32_t>(std::stoul(*text));
  EXPECT_EQ(platform::make_system_processes()->wait_for_exit(child, 100ms), Result<bool>(false));
  parent->kill();
  ASSERT_TRUE(parent->wait(20s));
  EXPECT_TRUE(ends_within(child, 20s)) << "the child outlived its killed parent";
}

TEST(ProcessJobContract, RelativeExecutableIsRefused) {
  auto child = launcher().spawn({"contract-helper", {"sleep"}, {}, {}});
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().kind, platform::SpawnErrorKind::Spawn);
}

TEST(ProcessesContract, OwnAndOtherProcesses) {
  auto processes = platform::make_system_processes();
  auto self = processes->current_executable();
  ASSERT_TRUE(self) << self.error();
  EXPECT_TRUE(fs::path(*self).is_absolute());
  auto child = spawn(helper_program(), {"sleep"});
  ASSERT_TRUE(child);
  auto image = processes->image_path(child->pid());
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(fs::equivalent(*image, helper_program())) << *image;
  auto elevated = processes->is_process_elevated(processes->current_pid());
  EXPECT_TRUE(elevated) << elevated.error(); // answered, whichever way
  EXPECT_NE(processes->current_pid(), child->pid());
}

TEST(ProcessToolsContract, SnapshotFindsTheChild) {
  auto child = spawn(helper_program(), {"sleep"});
  ASSERT_TRUE(child);
  auto snap = platform::make_system_process_tools()->snapshot();
  ASSERT_TRUE(snap) << snap.error();
  EXPECT_TRUE(snap->complete);
  bool seen = false;
  for (const auto& e : snap->entries)
    seen |= e.pid == child->pid() && e.name == program_file("contract-helper");
  EXPECT_TRUE(seen);
}

TEST(ProcessToolsContract, OnlyACoreIsEnded) {
  if (!wine_version().empty())
    GTEST_SKIP() << "Wine " << wine_version()
                 << "'s tasklist.exe lists no process, so the removal (tasklist names the core, "
                    "taskkill ends it) is left to a real Windows machine";
  TempDir dir;
  auto core_copy = dir / program_file("zelvik-core");
  fs::copy_file(helper_program(), core_copy);
  auto core = start_helper(core_copy, {"sleep"});
  auto other = start_helper(helper_program(), {"sleep"});
  ASSERT_TRUE(core && other);
  auto tools = platform::make_system_process_tools();
  EXPECT_FALSE(tools->kill_if_core(other->pid()));
  EXPECT_FALSE(other->wait(200ms)) << "a process of another name was ended";
  EXPECT_TRUE(tools->kill_if_core(core->pid()));
  EXPECT_TRUE(core->wait(20s)) << "the core still runs";
  EXPECT_FALSE(tools->kill_if_core(0));
  EXPECT_FALSE(tools->kill_if_core(platform::make_system_processes()->current_pid()));
}

} // namespace
} // namespace zelvik::contract
