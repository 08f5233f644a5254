// The real zelvik-devhost program on its socket: messages that once crashed or grew it, its exit
// steps on quit_app and on signals, the crash repair at its start, and GNOME's proxy settings read
// afresh under the keyfile backend, with the stand-in core and a settings file of its own.
#include "framework/page_json.h"
#include "page_client.h"
#include "platform/system_proxy.h"
#include "support/child_process.h"
#include "support/engine_rig.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace zelvik;
namespace fs = std::filesystem;

namespace {

// A peak resident size in bytes, from /proc/<pid>/status (VmHWM).
std::uint64_t peak_resident(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (in >> key) {
    if (key == "VmHWM:") {
      std::uint64_t kib = 0;
      in >> kib;
      return kib * 1024;
    }
    in.ignore(1 << 16, '\n');
  }
  return 0;
}

// One user's session: a data folder, GNOME's proxy settings in a keyfile under its own
// XDG_CONFIG_HOME (the default backend of every process started with `env`), and the rule files.
struct Session {
  test::TempDir home{"zelvik-devhost-home"};
  fs::path data = home / "data";
  fs::path resources = home / "resources";
  fs::path keyfile = home / "config" / "glib-2.0" / "settings" / "keyfile";
  std::vector<std::string> env = {"HOME=" + home.path().string(),
                                  "XDG_CONFIG_HOME=" + (home / "config").string(),
                                  "GSETTINGS_BACKEND=keyfile"};
  // The test reads the same file through a backend of its own, made for each read.
  std::shared_ptr<platform::SystemProxyStore> proxy = platform::make_system_proxy_store(keyfile);

  Session() {
    fs::create_directories(resources);
    for (const char* name : {"geoip.dat", "geosite.dat"})
      test::write_file(resources / name, "");
  }
  // What another program of the user does to the settings (the desktop's own dialog).
  void gsettings(const std::string& schema, const std::string& key, const std::string& value) {
    test::Child c({"gsettings", "set", schema, key, value}, env);
    c.read_all();
    ASSERT_EQ(c.wait(), 0) << "gsettings set " << schema << " " << key;
  }
  std::string gsettings_get(const std::string& schema, const std::string& key) {
    test::Child c({"gsettings", "get", schema, key}, env);
    auto out = c.read_all();
    c.wait();
    while (!out.empty() && out.back() == '\n')
      out.pop_back();
    return out;
  }
};

class Devhost {
public:
  explicit Devhost(Session& s)
      : child_({std::string(ZELVIK_BINARY_DIR) + "/zelvik-devhost", "--data-dir", s.data.string(),
                "--resources-dir", s.resources.string(), "--core", test::stand_in_core().string()},
               s.env) {
    url_ = child_.read_line();
    const std::string prefix = "http://127.0.0.1:";
    auto slash = url_.find('/', prefix.size());
    auto token = url_.find("token=");
    if (url_.rfind(prefix, 0) == 0 && slash != std::string::npos && token != std::string::npos) {
      port_ = std::uint16_t(std::stoi(url_.substr(prefix.size(), slash - prefix.size())));
      token_ = url_.substr(token + 6);
    }
  }
  ~Devhost() {
    if (!ended_) {
      child_.kill(SIGKILL);
      child_.wait();
    }
  }
  bool serving() const { return port_ != 0; }
  pid_t pid() const { return child_.pid(); }
  test::PageClient page() const {
    return test::PageClient(port_, "/bridge?token=" + token_,
                            "http://127.0.0.1:" + std::to_string(port_));
  }
  void kill(int sig) { child_.kill(sig); }
  // The exit status as waitpid reports it.
  int wait() {
    ended_ = true;
    return child_.wait();
  }

private:
  test::Child child_;
  std::string url_;
  std::string token_;
  std::uint16_t port_ = 0;
  bool ended_ = false;
};

Json connect_args(test::EngineRig& rig, std::uint16_t port, bool system_proxy) {
  return {{"config", rig.config(port)},
          {"socksPort", port},
          {"mode", "proxy"},
          {"systemProxy", system_proxy},
          {"skipCheck", true}};
}

std::optional<std::uint32_t> core_pid(const Session& s) {
  std::ifstream in(s.data / "runtime" / "core.pid");
  std::uint32_t pid = 0;
  if (in >> pid)
    return pid;
  return std::nullopt;
}

std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(DevhostProgram, DeeplyNestedMessagesAreRefusedAndTheHostServesOn) {
  Session s;
  Devhost host(s);
  ASSERT_TRUE(host.serving());
  auto page = host.page();
  ASSERT_TRUE(page.open());
  test::EngineRig rig;
  const std::uint16_t port = test::free_port_block();
  const std::string too_deep =
      " nested deeper than " + std::to_string(fw::kMaxPageJsonDepth) + " levels";

  // A probe configuration of 150 000 levels, as a message of 300 KB.
  page.send(R"({"id":1,"cmd":"probe_config","args":{"config":)" + nested(150000) + "}}");
  auto reply = page.read();
  ASSERT_TRUE(reply) << "the dev host closed the bridge (or died)";
  EXPECT_EQ(*reply, (Json{{"id", 1},
                          {"ok", false},
                          {"value", "invalid args `config` for command `probe_config`:" + too_deep}}));

  // Run configurations as texts, nested 200 000 levels deep inside: proxy mode with a direct-in
  // inbound to strip, and TUN mode.
  const std::string deep_config =
      R"({"inbounds":[{"tag":"direct-in","protocol":"socks"}],"x":)" + nested(200000) + "}";
  for (const char* mode : {"proxy", "tun"}) {
    SCOPED_TRACE(mode);
    auto args = connect_args(rig, port, false);
    args["config"] = deep_config;
    args["mode"] = mode;
    auto answer = page.call(2, "core_start", args);
    ASSERT_FALSE(answer.is_null()) << "the dev host closed the bridge (or died)";
    EXPECT_EQ(answer["value"], "invalid args `config` for command `core_start`:" + too_deep);
  }
  // Just within the bound, the message goes through to its command.
  auto within = page.call(3, "core_status", {{"x", Json::parse(nested(fw::kMaxPageJsonDepth - 2))}});
  EXPECT_EQ(within["ok"], true) << within.dump();
  EXPECT_EQ(within["value"]["running"], false);

  host.kill(SIGTERM);
  int status = host.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(DevhostProgram, RepliesAPageNeverReadsAreCappedPerConnection) {
  Session s;
  Devhost host(s);
  ASSERT_TRUE(host.serving());
  auto page = host.page();
  ASSERT_TRUE(page.open());
  const std::string state(900 * 1024, 's');
  ASSERT_EQ(page.call(1, "write_state", {{"data", state}})["ok"], true);
  const int calls = 400; // 350 MiB of answers
  for (int i = 0; i < calls; ++i)
    page.send(R"({"id":)" + std::to_string(100 + i) + R"(,"cmd":"read_state","args":{}})");
  // The host answers every call; a page that reads nothing fills the host's queue.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  int answered = 0;
  while (answered < calls) {
    auto reply = page.read();
    if (!reply)
      break;
    answered += reply->contains("id");
  }
  EXPECT_LT(answered, calls) << "the connection was never cut off";
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed blocks resident in its quarantine; the cut-off connection above
  // still shows the cap there.
  const std::uint64_t bound = std::uint64_t(2) << 30;
#else
  const std::uint64_t bound = 256u << 20;
#endif
  EXPECT_LT(peak_resident(host.pid()), bound);
  // Other pages are served as before.
  auto other = host.page();
  ASSERT_TRUE(other.open());
  EXPECT_EQ(other.call(2, "read_state")["value"].get<std::string>().size(), state.size());
}

// Each way the program can be asked to end runs the exit steps: the core stops and the proxy
// that the connection had switched on is switched off.
TEST(DevhostProgram, QuitAndSignalsStopTheCoreAndRestoreTheProxy) {
  test::EngineRig rig;
  for (const char* how : {"quit_app", "SIGTERM", "SIGINT", "SIGHUP"}) {
    SCOPED_TRACE(how);
    Session s;
    Devhost host(s);
    ASSERT_TRUE(host.serving());
    const std::uint16_t port = test::free_port_block();
    {
      auto page = host.page();
      ASSERT_TRUE(page.open());
      auto started = page.call(1, "core_start", connect_args(rig, port, true));
      ASSERT_EQ(started["ok"], true) << started.dump();
      auto on = s.proxy->read();
      ASSERT_TRUE(on && on->enabled && on->port == port + 1);
      ASSERT_TRUE(fs::exists(s.data / "sysproxy.on"));
      auto pid = core_pid(s);
      ASSERT_TRUE(pid);
      if (std::string(how) == "quit_app")
        page.call(2, "quit_app");
      else
        host.kill(std::string(how) == "SIGTERM" ? SIGTERM : std::string(how) == "SIGINT" ? SIGINT
                                                                                            : SIGHUP);
      int status = host.wait();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_TRUE(test::process_gone(*pid));
    }
    auto off = s.proxy->read();
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->enabled);
    EXPECT_FALSE(fs::exists(s.data / "sysproxy.on"));
    EXPECT_FALSE(fs::exists(s.data / "runtime" / "core.pid"));
  }
}

TEST(DevhostProgram, StartRepairsWhatAKilledHostLeft) {
  test::EngineRig rig;
  Session s;
  const std::uint16_t port = test::free_port_block();
  {
    Devhost first(s);
    ASSERT_TRUE(first.serving());
    auto page = first.page();
    ASSERT_TRUE(page.open());
    ASSERT_EQ(page.call(1, "core_start", connect_args(rig, port, true))["ok"], true);
    first.kill(SIGKILL); // no exit steps at all
    first.wait();
  }
  ASSERT_TRUE(s.proxy->read()->enabled); // left pointing at a dead port
  ASSERT_TRUE(fs::exists(s.data / "sysproxy.on"));

  Devhost second(s);
  ASSERT_TRUE(second.serving());
  EXPECT_FALSE(s.proxy->read()->enabled);
  EXPECT_FALSE(fs::exists(s.data / "sysproxy.on"));
  EXPECT_FALSE(fs::exists(s.data / "runtime" / "core.pid"));
  auto page = second.page();
  ASSERT_TRUE(page.open());
  auto again = page.call(1, "core_start", connect_args(rig, port, true));
  EXPECT_EQ(again["ok"], true) << again.dump();
  page.call(2, "core_stop", {{"reconnecting", false}});
}

// The keyfile backend of a process without a main loop keeps what it read first; the proxy
// switch reads the file as it is now before each decision.
TEST(DevhostProgram, ProxySettingsChangedByTheUserAreSeenAtOnce) {
  test::EngineRig rig;
  Session s;
  Devhost host(s);
  ASSERT_TRUE(host.serving());
  auto page = host.page();
  ASSERT_TRUE(page.open());
  const std::uint16_t port = test::free_port_block();
  ASSERT_EQ(page.call(1, "core_start", connect_args(rig, port, true))["ok"], true);

  // The user points the proxy elsewhere: the disconnect leaves the user's proxy on.
  s.gsettings("org.gnome.system.proxy.http", "host", "10.1.1.1");
  ASSERT_EQ(page.call(2, "core_stop", {{"reconnecting", false}})["ok"], true);
  EXPECT_EQ(s.gsettings_get("org.gnome.system.proxy", "mode"), "'manual'");
  EXPECT_EQ(s.gsettings_get("org.gnome.system.proxy.http", "host"), "'10.1.1.1'");

  // The user switches to an automatic configuration: a connect asking for the system proxy is
  // refused and the address of the configuration stays.
  s.gsettings("org.gnome.system.proxy", "autoconfig-url", "http://10.1.1.1/proxy.pac");
  s.gsettings("org.gnome.system.proxy", "mode", "auto");
  auto refused = page.call(3, "core_start", connect_args(rig, port, true));
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["value"]["code"], "system_proxy_failed") << refused.dump();
  EXPECT_EQ(s.gsettings_get("org.gnome.system.proxy", "mode"), "'auto'");
  EXPECT_EQ(s.gsettings_get("org.gnome.system.proxy", "autoconfig-url"),
            "'http://10.1.1.1/proxy.pac'");
}

} // namespace
