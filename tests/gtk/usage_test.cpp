// The programs' --help: usage on standard output and exit 0, without a display or a running client.
#include "support/child_process.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

struct Program {
  const char* name;
  const char* usage_line;
  const char* option; // one option the text explains
};

TEST(ProgramUsage, HelpPrintsTheUsageAndExitsZero) {
  const Program programs[] = {
      {"zelvik-vpn", "usage: zelvik-vpn [--minimized] [rirezudiz://add/...]\n", "--minimized"},
      {"zelvik-devhost", "usage: zelvik-devhost [--port N]", "--core FILE"},
  };
  for (const auto& p : programs) {
    const auto exe = std::filesystem::path(ZELVIK_BINARY_DIR) / p.name;
    if (!std::filesystem::exists(exe)) {
      // Records the failure without ending the test, so the other program is still tried.
      ADD_FAILURE() << exe << " is not built";
      continue;
    }
    for (const char* flag : {"--help", "-h"}) {
      zelvik::test::Child child({exe.string(), flag}, {"DISPLAY", "WAYLAND_DISPLAY"});
      // The output is read before the wait: a child blocked on a full pipe would never exit.
      const std::string out = child.read_all();
      const int status = child.wait();
      // WEXITSTATUS means something only after a normal exit, so a child ended by a signal stops
      // the test here.
      ASSERT_TRUE(WIFEXITED(status)) << p.name << " " << flag;
      EXPECT_EQ(WEXITSTATUS(status), 0) << p.name << " " << flag;
      // Nothing may be printed ahead of the usage. The first program's line must match up to its
      // newline; the second's may go on with more options.
      EXPECT_TRUE(out.starts_with(p.usage_line)) << p.name << " " << flag << ": " << out;
      EXPECT_NE(out.find(p.option), std::string::npos) << p.name << ": " << out;
      EXPECT_NE(out.find("--help"), std::string::npos) << p.name << ": " << out;
    }
  }
}

} // namespace
