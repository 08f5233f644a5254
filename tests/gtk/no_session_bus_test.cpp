// The real client under Xvfb with no session bus: it shows its page and starts no bus of its own
// (no dbus-launch, no dbus-daemon), and leaves nothing running when it ends.
#include "support/child_process.h"
#include "support/client_home.h"
#include "support/eventually.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelvik;
namespace fs = std::filesystem;

namespace {

// The names of the processes whose environment carries `mark`, other than `except`.
std::vector<std::string> marked_processes(const std::string& mark, pid_t except) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos || std::stol(pid) == except)
      continue;
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(environ)), {});
    if (text.find(mark) == std::string::npos)
      continue;
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  return names;
}

bool any_bus(const std::vector<std::string>& names) {
  for (const auto& n : names)
    if (n.starts_with("dbus"))
      return true;
  return false;
}

TEST(NoSessionBus, TheClientStartsNoBusOfItsOwnAndLeavesNothingBehind) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (run under xvfb-run)";
  test::ClientHome home{"zelvik-nobus-home"};
  const std::string mark = "ZELVIK_NO_BUS_MARK=" + std::to_string(::getpid());
  const auto env = home.env({
      "DBUS_SESSION_BUS_ADDRESS", // no bus in the environment, none in the runtime folder
      mark,
  });

  test::Child client({test::shell_client_program().string()}, env);
  std::string line = client.read_line_until([](const std::string& l) { return l == "ready"; });
  ASSERT_EQ(line, "ready") << "the page never loaded";
  // The window, the tray and the page are all up: whatever would look for a bus has done so.
  const auto while_running = marked_processes(mark, ::getpid());
  EXPECT_FALSE(any_bus(while_running)) << testing::PrintToString(while_running);

  client.kill(SIGTERM);
  client.wait();
  EXPECT_TRUE(test::eventually([&] { return marked_processes(mark, ::getpid()).empty(); },
                               std::chrono::seconds(20), std::chrono::milliseconds(50)))
      << testing::PrintToString(marked_processes(mark, ::getpid()));
}

} // namespace
