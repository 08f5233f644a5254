// Two real client processes under Xvfb: the second start, carrying an import link, hands it to
// the first and ends; the first one's page receives "deep-link" and gets the link from
// take_pending_links.
#include "support/child_process.h"
#include "support/client_home.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace zelvik;

namespace {

TEST(DeepLinkTwoProcesses, TheSecondStartHandsItsLinkToTheFirstOnesPage) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (run under xvfb-run)";
  test::ClientHome home{"zelvik-shell-home"};
  const auto env = home.env();
  const std::string client = test::shell_client_program().string();
  const std::string link = "rirezudiz://add/https://127.0.0.1/api/sub/tok_en-1/json";

  test::Child first({client}, env);
  std::string line = first.read_line_until([](const std::string& l) { return l == "ready"; });
  ASSERT_EQ(line, "ready");

  test::Child second({client, link}, env);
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
