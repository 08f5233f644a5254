// The real client under Xvfb, connected with the system proxy in GNOME's settings (the keyfile
// backend, as a desktop without dconf has): a signal that ends the session (SIGTERM at logout,
// SIGINT, SIGHUP) runs the exit steps as the tray's quit does, so no proxy is left pointing at a
// dead port.
#include "platform/system_proxy.h"
#include "support/child_process.h"
#include "support/client_home.h"
#include "support/engine_rig.h"
#include "support/temp_dir.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace zelvik;
namespace fs = std::filesystem;

namespace {

// The client in a folder of its own, with the stand-in core and the rule files beside it where
// the client looks.
fs::path install_client(const fs::path& dir) {
  fs::create_directories(dir);
  auto exe = dir / "zelvik-shell-client";
  std::error_code ec;
  fs::create_hard_link(test::shell_client_program(), exe, ec);
  if (ec)
    fs::copy_file(test::shell_client_program(), exe);
  fs::create_symlink(test::stand_in_core(), dir / "zelvik-core");
  for (const char* name : {"geoip.dat", "geosite.dat"})
    test::write_file(dir / name, "");
  return exe;
}

class ExitSignals : public ::testing::TestWithParam<int> {};

TEST_P(ExitSignals, StopTheCoreAndRestoreTheKeyfileProxy) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (run under xvfb-run)";
  const int sig = GetParam();
  test::ClientHome home{"zelvik-signal-home"};
  const auto exe = install_client(home / "app");
  const auto keyfile = home / "config" / "glib-2.0" / "settings" / "keyfile";

  test::EngineRig rig;
  const std::uint16_t port = test::free_port_block();
  Json call = {{"id", 1},
               {"cmd", "core_start"},
               {"args",
                {{"config", rig.config(port)},
                 {"socksPort", port},
                 {"mode", "proxy"},
                 {"systemProxy", true},
                 {"skipCheck", true}}}};
  // A GLib critical (an object used after it was freed shows as one first) ends the client.
  test::Child client({exe.string()}, home.env({"GSETTINGS_BACKEND=keyfile", "G_DEBUG=fatal-criticals",
                                               "ZELVIK_SHELL_CALL=" + call.dump()}));
  std::string line =
      client.read_line_until([](const std::string& l) { return l.starts_with("answer "); });
  ASSERT_TRUE(line.starts_with("answer ")) << "the client ended before it connected";
  auto answer = Json::parse(line.substr(7));
  ASSERT_EQ(answer["ok"], true) << answer.dump();

  auto store = platform::make_system_proxy_store(keyfile);
  auto on = store->read();
  ASSERT_TRUE(on && on->enabled && on->port == port + 1) << "the connection set no proxy";

  client.kill(sig);
  int status = client.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  auto off = store->read();
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->enabled);
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(home.path(), ec)) {
    const auto name = e.path().filename().string();
    EXPECT_NE(name, "sysproxy.on") << e.path();
    EXPECT_NE(name, "core.pid") << e.path();
    EXPECT_FALSE(name.ends_with(".sock")) << "the instance socket is left: " << e.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, ExitSignals, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) {
                           return std::string(info.param == SIGTERM  ? "SIGTERM"
                                              : info.param == SIGINT ? "SIGINT"
                                                                     : "SIGHUP");
                         });

} // namespace
