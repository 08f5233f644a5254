// The command line a child is started with reads back, through the system's own parser
// (CommandLineToArgvW), as the very arguments it was built from.
#include "platform/win32/win32_spawn.h"

#include <gtest/gtest.h>
#include <shellapi.h>
#include <windows.h>

namespace zelvik::platform::win32 {
namespace {

// CommandLineToArgvW returns one block holding both the pointers and the strings, so the words are
// copied out before the single LocalFree.
std::vector<std::wstring> parse(const std::wstring& line) {
  int n = 0;
  wchar_t** argv = ::CommandLineToArgvW(line.c_str(), &n);
  // A failed parse gives a null argv; the range is then empty whatever n holds.
  std::vector<std::wstring> out(argv, argv + (argv ? n : 0));
  ::LocalFree(argv);
  return out;
}

TEST(CommandLine, ArgumentsRoundTripThroughCommandLineToArgvW) {
  // An empty argument must be written as a pair of quotes or it vanishes. In a quoted argument
  // that ends in a backslash, that backslash must be doubled, or it escapes the closing quote and
  // the next argument runs into this one.
  const std::vector<std::wstring> args = {L"run",
                                          L"-c",
                                          L"stdin:",
                                          L"",
                                          L"with space",
                                          L"tab\there",
                                          L"quote\"inside",
                                          L"\"quoted\"",
                                          L"trailing\\",
                                          L"trailing space\\",
                                          L"back\\\\slashes\\\\\"q",
                                          L"C:\\Program Files\\Zelvik VPN\\zelvik-core.exe",
                                          L"rirezudiz://add/\u0436?a=1&b=\"2\"",
                                          L"%1",
                                          L"--zelvik-elevation-parent=1234"};
  StartRequest req;
  req.executable = L"C:\\Program Files\\Zelvik VPN\\zelvik-vpn.exe";
  req.args = args;
  auto back = parse(command_line(req));
  // The executable takes slot 0, so args[i] comes back at i + 1; the count is asserted first
  // because the loop indexes without a check.
  ASSERT_EQ(back.size(), args.size() + 1);
  EXPECT_EQ(back[0], req.executable);
  for (std::size_t i = 0; i < args.size(); ++i)
    EXPECT_EQ(back[i + 1], args[i]) << "argument " << i;
}

} // namespace
} // namespace zelvik::platform::win32
