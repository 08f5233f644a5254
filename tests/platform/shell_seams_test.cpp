// The Linux shell seams with real parts: the single-instance socket between real processes (and
// what it refuses), the .desktop files in temporary XDG folders, and /proc process tools with
// real children; plus the Windows tool rules as text.
#include "platform/desktop_integration.h"
#include "platform/instance_channel.h"
#include "platform/process_tools.h"
#include "support/child_process.h"
#include "support/engine_rig.h"
#include "support/second_starts.h"
#include "support/temp_dir.h"

#include <condition_variable>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelvik;
namespace fs = std::filesystem;

namespace {

const std::string kId = "invalid.zelvik.vpn.test";

std::string probe_program() {
  return test::support_program("instance_probe", "zelvik-instance-probe").string();
}

using test::Inbox;

TEST(SingleInstance, ALaterProcessHandsItsArgumentsToThePrimaryAndEnds) {
  test::TempDir run;
  Inbox inbox;
  auto primary =
      platform::claim_single_instance(kId, run.path(), {{"/x/zelvik-vpn"}, "/"}, inbox.sink());
  ASSERT_TRUE(primary) << primary.error();
  ASSERT_TRUE(primary->primary);
  struct stat st;
  ASSERT_EQ(::stat((run / (kId + "-sic")).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::exists(run / (kId + "-sic") / (kId + "-siw.sock")));

  // Two real later starts, one with a link and one with blanks and non-ASCII text.
  const std::vector<std::vector<std::string>> starts = {{"rirezudiz://add/https://127.0.0.1/abc"},
                                                        {"a b", "ünï"}};
  for (const auto& extra : starts) {
    std::vector<std::string> argv = {probe_program(), run.path().string(), kId};
    argv.insert(argv.end(), extra.begin(), extra.end());
    test::Child later(argv);
    EXPECT_EQ(later.read_all(), "forwarded\n");
    EXPECT_EQ(WEXITSTATUS(later.wait()), 0);
  }
  ASSERT_TRUE(inbox.wait_for(2));
  EXPECT_EQ(inbox.got[0].args,
            (std::vector<std::string>{probe_program(), "rirezudiz://add/https://127.0.0.1/abc"}));
  EXPECT_EQ(inbox.got[1].args, (std::vector<std::string>{probe_program(), "a b", "ünï"}));
  EXPECT_EQ(inbox.got[1].cwd, fs::current_path().string());

  // Once the primary is gone the next process becomes the primary (the stale socket is replaced).
  primary->primary.reset();
  test::Child next({probe_program(), run.path().string(), kId});
  EXPECT_EQ(next.read(8), "primary\n");
  next.kill(SIGTERM);
  next.wait();
}

// Writes raw bytes to the primary's socket and answers whether it confirmed.
bool raw_send(const fs::path& sock, const std::string& bytes) {
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, sock.c_str());
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  for (std::size_t off = 0; ok && off < bytes.size();) {
    ssize_t n = ::send(s, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0)
      break;
    off += std::size_t(n);
  }
  ::shutdown(s, SHUT_WR);
  char ack = 0;
  bool confirmed = ok && ::recv(s, &ack, 1, 0) == 1;
  ::close(s);
  return confirmed;
}

TEST(SingleInstance, RefusesOversizedAndMalformedMessages) {
  test::TempDir run;
  Inbox inbox;
  auto primary = platform::claim_single_instance(kId, run.path(), {{"/x"}, "/"}, inbox.sink());
  ASSERT_TRUE(primary && primary->primary);
  auto sock = run / (kId + "-sic") / (kId + "-siw.sock");

  const std::string big =
      R"({"args":[")" + std::string(platform::kMaxForwardedBytes, 'a') + R"("],"cwd":"/"})";
  EXPECT_FALSE(raw_send(sock, big));
  EXPECT_FALSE(raw_send(sock, "not json"));
  EXPECT_FALSE(raw_send(sock, R"({"args":[1],"cwd":"/"})"));
  EXPECT_TRUE(raw_send(sock, R"({"args":["/x"],"cwd":"/"})"));
  ASSERT_TRUE(inbox.wait_for(1));

  std::lock_guard lk(inbox.m);
  EXPECT_EQ(inbox.got.size(), 1u);
}

TEST(SingleInstance, IgnoresAnotherUsersMessage) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to send as another user";
  test::TempDir run;
  Inbox inbox;
  auto primary = platform::claim_single_instance(kId, run.path(), {{"/x"}, "/"}, inbox.sink());
  ASSERT_TRUE(primary && primary->primary);
  auto sock = run / (kId + "-sic") / (kId + "-siw.sock");
  // Let a process of another user reach the socket, then see the primary ignore it.
  ::chmod((run / (kId + "-sic")).c_str(), 0711);
  ::chmod(sock.c_str(), 0666);
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
      ::_exit(3);
    ::_exit(raw_send(sock, R"({"args":["/x","other"],"cwd":"/"})") ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0); // reached the socket, got no confirmation
  // A message of our own afterwards is the only one delivered.
  EXPECT_TRUE(raw_send(sock, R"({"args":["/x"],"cwd":"/"})"));
  ASSERT_TRUE(inbox.wait_for(1));
  std::lock_guard lk(inbox.m);
  EXPECT_EQ(inbox.got.size(), 1u);
}

TEST(SingleInstance, AFolderThatIsNotPrivateIsRefused) {
  test::TempDir run;
  fs::create_directory(run / (kId + "-sic"));
  ::chmod((run / (kId + "-sic")).c_str(), 0755);
  auto claim = platform::claim_single_instance(kId, run.path(), {{"/x"}, "/"}, [](auto) {});
  ASSERT_FALSE(claim);
  EXPECT_NE(claim.error().find("not a private folder"), std::string::npos);
}

TEST(DesktopEntries, ExecArgumentsAreQuotedAndEscaped) {
  struct Case {
    const char* arg;
    const char* exec;  // desktop_exec_arg
    const char* value; // as written in the file
  };
  const Case cases[] = {
      {"/opt/zelvik/zelvik-vpn", R"("/opt/zelvik/zelvik-vpn")", R"("/opt/zelvik/zelvik-vpn")"},
      {"/opt/my app/z", R"("/opt/my app/z")", R"("/opt/my app/z")"},
      {R"(/a"b)", R"("/a\"b")", R"("/a\\"b")"},
      {R"(/a\b)", R"("/a\\b")", R"("/a\\\\b")"},
      {"/a$HOME`x`", R"("/a\$HOME\`x\`")", R"("/a\\$HOME\\`x\\`")"},
      {"/100%", R"("/100%%")", R"("/100%%")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::desktop_exec_arg(c.arg), c.exec) << c.arg;
    EXPECT_EQ(platform::desktop_string_value(platform::desktop_exec_arg(c.arg)), c.value) << c.arg;
  }
  EXPECT_FALSE(platform::desktop_entry_text({"Z", "/a\nExec=evil", {}, "%u", "", false}));
  EXPECT_FALSE(platform::desktop_entry_text({"Z", "relative/z", {}, "%u", "", false}));
}

TEST(DesktopEntries, SchemeHandlerAndLoginStartInTheUsersFolders) {
  test::TempDir xdg;
  platform::XdgDirs dirs{xdg / "data", xdg / "config"};
  fs::create_directories(dirs.config_home);
  test::write_file(dirs.config_home / "mimeapps.list",
                   "[Default Applications]\ntext/html=browser.desktop\n");
  auto desktop = platform::make_desktop_integration(kId, "Zelvik VPN", "/opt/my app/zelvik-vpn",
                                                    dirs, {"--minimized"});
  ASSERT_TRUE(desktop->register_scheme("rirezudiz"));
  auto entry = test::read_file(dirs.data_home / "applications" / (kId + ".desktop"));
  EXPECT_NE(entry.find("Exec=\"/opt/my app/zelvik-vpn\" %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/rirezudiz;\n"), std::string::npos);
  auto list = test::read_file(dirs.config_home / "mimeapps.list");
  EXPECT_NE(list.find("x-scheme-handler/rirezudiz=" + kId + ".desktop"), std::string::npos);
  EXPECT_NE(list.find("text/html=browser.desktop"), std::string::npos);

  auto on = desktop->autostart_enabled();
  ASSERT_TRUE(on);
  EXPECT_FALSE(*on);
  ASSERT_TRUE(desktop->enable_autostart());
  EXPECT_TRUE(*desktop->autostart_enabled());
  auto login = test::read_file(dirs.config_home / "autostart" / (kId + ".desktop"));
  EXPECT_NE(login.find("Exec=\"/opt/my app/zelvik-vpn\" \"--minimized\"\n"), std::string::npos)
      << login;
  ASSERT_TRUE(desktop->disable_autostart());
  ASSERT_TRUE(desktop->disable_autostart()); // already off
  EXPECT_FALSE(*desktop->autostart_enabled());
}

TEST(DesktopEntries, TheDesktopsOwnToolSeesTheSchemeHandler) {
  if (!test::on_path("xdg-mime"))
    GTEST_SKIP() << "xdg-mime (xdg-utils) is not installed";
  test::TempDir xdg;
  platform::XdgDirs dirs{xdg / "data", xdg / "config"};
  auto desktop = platform::make_desktop_integration(kId, "Zelvik VPN", "/opt/my app/zelvik-vpn",
                                                    dirs, {"--minimized"});
  ASSERT_TRUE(desktop->register_scheme("rirezudiz"));
  test::Child q({"xdg-mime", "query", "default", "x-scheme-handler/rirezudiz"},
                {"XDG_CONFIG_HOME=" + dirs.config_home.string(),
                 "XDG_DATA_HOME=" + dirs.data_home.string(), "XDG_CURRENT_DESKTOP"});
  EXPECT_EQ(q.read_all(), kId + ".desktop\n");
  q.wait();
}

TEST(ProcessTools, OnlyACoreIsEnded) {
  test::TempDir dir;
  fs::copy_file("/bin/sleep", dir / "zelvik-core");
  fs::permissions(dir / "zelvik-core", fs::perms::owner_all);
  test::Child core({(dir / "zelvik-core").string(), "600"});
  test::Child other({"sleep", "600"});
  auto tools = platform::make_system_process_tools();
  EXPECT_FALSE(tools->kill_if_core(static_cast<std::uint32_t>(other.pid())));
  EXPECT_FALSE(test::process_gone(static_cast<std::uint32_t>(other.pid())));
  EXPECT_TRUE(tools->kill_if_core(static_cast<std::uint32_t>(core.pid())));
  EXPECT_TRUE(WIFSIGNALED(core.wait()));
  EXPECT_FALSE(tools->kill_if_core(0));
  EXPECT_FALSE(tools->kill_if_core(4000000000u));

  auto snap = tools->snapshot();
  ASSERT_TRUE(snap);
  bool seen = false;
  for (const auto& e : snap->entries)
    seen |= e.pid == static_cast<std::uint32_t>(other.pid()) && e.name == "sleep";
  EXPECT_TRUE(seen);
  other.kill(SIGKILL);
  other.wait();
}

TEST(ProcessTools, WindowsToolRules) {
  EXPECT_EQ(platform::windows_system_tool("C:\\Windows", "tasklist.exe"),
            "C:\\Windows\\System32\\tasklist.exe");
  EXPECT_EQ(platform::windows_system_tool("C:\\Windows\\", "taskkill.exe"),
            "C:\\Windows\\System32\\taskkill.exe");
  EXPECT_EQ(platform::tasklist_arguments("1234"),
            (std::vector<std::string>{"/FI", "PID eq 1234", "/NH"}));
  EXPECT_EQ(platform::taskkill_arguments("1234"), (std::vector<std::string>{"/PID", "1234", "/F"}));
  struct Case {
    std::string out;
    bool core;
  };
  const Case cases[] = {
      {"\r\nzelvik-core.exe              1234 Console                    1     20 480 K\r\n", true},
      {"\r\nnotepad.exe                  1234 Console                    1      9 120 K\r\n",
       false},
      {"INFO: No tasks are running which match the specified criteria.\r\n", false},
      {std::string("\xff\xfe") + "zelvik-core.exe 1234", true}, // invalid bytes are replaced
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::tasklist_names_core(c.out), c.core) << c.out;
}

} // namespace
