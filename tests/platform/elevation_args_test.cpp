#include "platform/elevation_args.h"
#include "util/text.h"

#include <gtest/gtest.h>

using namespace zelvik;
using namespace zelvik::platform;

namespace {
std::u16string quote_after_prefix(std::u16string_view arg) {
  std::u16string out = u"pre|";
  quote_windows_arg(arg, out);
  return out;
}
} // namespace

TEST(QuoteWindowsArg, FollowsTheCRuntimeRules) {
  struct Case {
    std::u16string arg, written;
  };
  const Case cases[] = {
      {u"abc", u"\"abc\""},
      {u"", u"\"\""},
      {u"a\"b", u"\"a\\\"b\""},
      {u"a\\b", u"\"a\\b\""},
      {u"a\\", u"\"a\\\\\""},
      {u"a\\\"b", u"\"a\\\\\\\"b\""},
      {u"x\\\\\\", u"\"x\\\\\\\\\\\\\""}, // three trailing backslashes become six
      {u"a b\tc", u"\"a b\tc\""},
      {u"\U0001F600\\\"", u"\"\U0001F600\\\\\\\"\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quote_after_prefix(c.arg), u"pre|" + c.written) << *util::utf16_to_utf8(c.arg);
}

TEST(ParseElevationParent, ReadsOnlyAValidLastOption) {
  const std::uint32_t own = 777;
  const std::string opt = "--zelvik-elevation-parent=";
  struct Case {
    std::vector<std::string> args;
    std::optional<std::uint32_t> pid;
  };
  const Case cases[] = {
      {{"exe", opt + "+42"}, 42u},
      {{"exe", opt + "4294967295"}, 4294967295u},
      {{"exe", opt + "4294967296"}, {}},
      {{"exe", opt + "0042"}, 42u},
      {{"exe", "link", opt + "9"}, 9u},
      {{"exe", opt}, {}},
      {{"exe", opt + "+"}, {}},
      {{"exe", opt + "-"}, {}},
      {{"exe", opt + "-1"}, {}},
      {{"exe", opt + "-5"}, {}},
      {{"exe", opt + "4a"}, {}},
      {{"exe", opt + "777"}, {}},               // the own identifier
      {{"exe", opt + "12", "--minimized"}, {}}, // not last
      {{"exe", opt + "12\xFF"}, {}},            // not valid text
      {{"exe", "--zelvik-elevation-parenT=12"}, {}},
      {{"exe"}, {}},
      {{}, {}},
      {{opt + "12"}, {}}, // the program path is never an option
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args.back());
    EXPECT_EQ(parse_elevation_parent(c.args, own), c.pid);
  }
}

TEST(ElevationParameters, EachCallerBuildsItsRow) {
  const std::uint32_t pid = 1234;
  const std::u16string option = u"--zelvik-elevation-parent=1234";
  std::u16string link_quoted;
  quote_windows_arg(u"rirezudiz://add/x\"y", link_quoted);
  const std::vector<std::string> launch_args = {"exe", "--minimized", "a b"};

  struct Case {
    const char* caller;
    std::vector<std::string> arguments;
    std::vector<std::string> expected_arguments;
    std::u16string expected_text;
  };
  const Case cases[] = {
      {"hand-off",
       handoff_arguments("rirezudiz://add/x\"y", pid),
       {"rirezudiz://add/x\"y", "--zelvik-elevation-parent=1234"},
       link_quoted + u" " + option},
      {"admin at launch",
       admin_at_launch_arguments(launch_args, pid),
       {"--minimized", "a b", "--zelvik-elevation-parent=1234"},
       u"\"--minimized\" \"a b\" " + option},
      {"admin at launch, no arguments",
       admin_at_launch_arguments(std::vector<std::string>{"exe"}, pid),
       {"--zelvik-elevation-parent=1234"},
       option},
      {"relaunch_as_admin", relaunch_arguments(pid), {"--zelvik-elevation-parent=1234"}, option},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller);
    EXPECT_EQ(c.arguments, c.expected_arguments);
    EXPECT_EQ(windows_parameters(c.arguments), c.expected_text);
  }
}
