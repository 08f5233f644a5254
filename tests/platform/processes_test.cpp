#include "platform/linux/processes.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace zelvik;
using namespace zelvik::platform::linux_impl;
using namespace std::chrono_literals;

namespace {

pid_t spawn(std::vector<std::string> argv) {
  std::vector<char*> c;
  for (auto& a : argv)
    c.push_back(a.data());
  c.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, c[0], nullptr, nullptr, c.data(), environ), 0);
  return pid;
}

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "zv-proc-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

void write(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

} // namespace

TEST(ProcProcesses, WaitsForARealChildWithinTheBound) {
  ProcProcesses procs;
  pid_t child = spawn({"/bin/sleep", "1000"});
  ASSERT_GT(child, 0);

  // Still running: the wait gives up at the (short) bound.
  EXPECT_EQ(procs.wait_for_exit(child, 20ms), Result<bool>(false));
  EXPECT_EQ(procs.image_path(child), std::filesystem::canonical("/bin/sleep").string());

  kill(child, SIGKILL);
  EXPECT_EQ(procs.wait_for_exit(child, 60s), Result<bool>(true));
  waitpid(child, nullptr, 0);

  pid_t quick = spawn({"/bin/true"});
  EXPECT_EQ(procs.wait_for_exit(quick, 60s), Result<bool>(true));
  waitpid(quick, nullptr, 0);

  // No such process (above any pid_max): a failure, never a wait.
  EXPECT_FALSE(procs.wait_for_exit(4'194'304, 60s));
  EXPECT_FALSE(procs.wait_for_exit(0, 60s));
}

TEST(ProcProcesses, OwnIdentity) {
  ProcProcesses procs;
  EXPECT_EQ(procs.current_pid(), static_cast<std::uint32_t>(getpid()));
  EXPECT_EQ(procs.current_executable(), std::filesystem::canonical("/proc/self/exe").string());
}

TEST(ProcProcesses, ImagePathFallsBackToTheCommandLine) {
  TempDir proc;
  std::filesystem::create_directories(proc.path / "10");
  std::filesystem::create_symlink("/opt/zelvik/zelvik-vpn", proc.path / "10" / "exe");
  write(proc.path / "10" / "cmdline", std::string("ignored\0", 8));
  write(proc.path / "11" / "cmdline", std::string("/opt/zelvik/zelvik-vpn\0--minimized\0", 35));
  write(proc.path / "12" / "cmdline", "");
  ProcProcesses procs(proc.path);
  EXPECT_EQ(procs.image_path(10), "/opt/zelvik/zelvik-vpn");
  EXPECT_EQ(procs.image_path(11), "/opt/zelvik/zelvik-vpn");
  EXPECT_FALSE(procs.image_path(12));
  EXPECT_FALSE(procs.image_path(13));
}

TEST(ProcProcesses, ElevationIsTheEffectiveUid) {
  struct Case {
    std::string status;
    std::optional<bool> elevated;
  };
  const Case cases[] = {
      {"Name:\tx\nUid:\t1000\t0\t0\t0\nGid:\t1000\t1000\t1000\t1000\n", true},
      {"Uid:\t0\t1000\t1000\t1000\n", false},
      {"Uid:\t1000\t1000\t1000\t1000", false},
      {"Uid:\t0\n", std::nullopt},
      {"Uid:\t0\t+0\t0\t0\n", std::nullopt},
      {"Name:\tx\n", std::nullopt},
  };
  TempDir proc;
  int pid = 20;
  for (const auto& c : cases) {
    write(proc.path / std::to_string(pid) / "status", c.status);
    auto r = ProcProcesses(proc.path).is_process_elevated(pid);
    if (c.elevated) {
      EXPECT_EQ(r, Result<bool>(*c.elevated)) << c.status;
    } else {
      EXPECT_FALSE(r) << c.status;
    }
    ++pid;
  }
  EXPECT_FALSE(ProcProcesses(proc.path).is_process_elevated(99));
}
