#include "platform/process_job.h"
#include "support/temp_dir.h"
#include "support/eventually.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <thread>

using namespace zelvik;
namespace fs = std::filesystem;

namespace {

// Descriptors above 2 that lead to /dev/null, of this process (only those an exec keeps) or, as
// printed one number a line, of a child.
std::set<int> own_null_descriptors() {
  std::set<int> out;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(e.path().filename().string());
    std::error_code ec;
    if (fd > 2 && fs::read_symlink(e.path(), ec) == "/dev/null" &&
        !(::fcntl(fd, F_GETFD) & FD_CLOEXEC))
      out.insert(fd);
  }
  return out;
}

std::set<int> listed(const std::string& text) {
  std::set<int> out;
  std::istringstream in(text);
  for (int fd; in >> fd;)
    if (fd > 2)
      out.insert(fd);
  return out;
}

// The /dev/null a launched program gets on output and error reaches it on 1 and 2 only.
TEST(ProcessJob, ChildGetsNoExtraDescriptorForTheNullDevice) {
  test::TempDir dir;
  const auto out = dir / "fds";
  auto launcher = platform::make_system_launcher();
  platform::ProcessSpec spec;
  spec.executable = "/bin/sh";
  spec.args = {"-c",
               "exec >\"$1\"; exec find /proc/self/fd/ -mindepth 1 -lname /dev/null -printf "
               "'%f\\n'",
               "sh", out.string()};
  const auto inherited = own_null_descriptors(); // what the test itself was started with
  auto child = launcher->spawn(spec);
  ASSERT_TRUE(child) << child.error().detail;
  EXPECT_TRUE(test::eventually(
      [&] { return (*child)->state() != platform::ChildState::Running; }))
      << "the child never finished";
  (*child)->kill_and_wait();
  const auto text = test::read_file(out);
  EXPECT_NE(text.find("2\n"), std::string::npos) << text; // error output is the null device
  EXPECT_EQ(listed(text), inherited) << text;
}

} // namespace
