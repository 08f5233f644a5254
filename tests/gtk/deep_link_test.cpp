// Two real client processes under Xvfb: the second start, carrying an import link, hands it to
// the first and ends; the first one's page receives "deep-link" and gets the link from
// take_pending_links.
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace zelvik;
namespace fs = std::filesystem;

namespace {

std::string client_program() {
  return (fs::read_symlink("/proc/self/exe").parent_path() / "support" / "shell_client" /
          "zelvik-shell-client")
      .string();
}

TEST(DeepLinkTwoProcesses, TheSecondStartHandsItsLinkToTheFirstOnesPage) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (run under xvfb-run)";
  test::TempDir home{"zelvik-shell-home"};
  fs::create_directories(home / "run");
  ::chmod((home / "run").c_str(), 0700);
  const std::vector<std::string> env = {
      "HOME=" + home.path().string(),
      "XDG_RUNTIME_DIR=" + (home / "run").string(),
      "XDG_CONFIG_HOME=" + (home / "config").string(),
      "XDG_DATA_HOME=" + (home / "data").string(),
      "XDG_CACHE_HOME=" + (home / "cache").string(),
      "GSETTINGS_BACKEND=memory",
  };
  const std::string link = "rirezudiz://add/https://127.0.0.1/api/sub/tok_en-1/json";

  test::Child first({client_program()}, env);
  std::string line;
  do
    line = first.read_line();
  while (!line.empty() && line != "ready");
  ASSERT_EQ(line, "ready");

  test::Child second({client_program(), link}, env);
  EXPECT_EQ(second.read_all(), ""); // it never reached a window of its own
  int status = second.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  bool got_event = false, got_link = false;
  while (!got_link) {
    line = first.read_line();
    if (line.empty())
      break;
    got_event |= line == "event deep-link";
    got_link |= line == "links [\"" + link + "\"]";
  }
  EXPECT_TRUE(got_event);
  EXPECT_TRUE(got_link);
  first.kill(SIGTERM);
  first.wait();
}

} // namespace
