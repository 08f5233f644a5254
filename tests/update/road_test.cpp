// The whole update road with real processes: `cmake --install` lays out an installed copy in a
// temporary prefix (the dev host standing in for the client: the same application and commands,
// without a display), the copy checks a local HTTPS feed, downloads with progress events,
// installs the signed package and restarts into the new version (whose set-up consumes the restart
// marker); a package that cannot be installed leaves the old version running.
#include "support/child_process.h"
#include "support/minisign_signer.h"
#include "support/package_builder.h"
#include "support/scripted_http_server.h"
#include "support/temp_dir.h"
#include "framework/json.h"

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace zelvik;
namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

const fs::path kBuild = ZELVIK_BINARY_DIR;
const fs::path kNextHost = kBuild / "tests/support/nextdevhost/zelvik-devhost-next";

// The page's side of the dev host's bridge: calls answered by id, "updater-progress" events kept.
class Bridge {
public:
  explicit Bridge(const std::string& page_url) : ws_(io_) {
    // http://127.0.0.1:<port>/index.html?token=<token>
    const auto port_at = page_url.find(':', 7) + 1;
    const auto port = static_cast<std::uint16_t>(std::stoi(page_url.substr(port_at)));
    const auto token = page_url.substr(page_url.find("token=") + 6);
    beast::get_lowest_layer(ws_).connect({asio::ip::address_v4::loopback(), port});
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    ws_.set_option(beast::websocket::stream_base::decorator(
        [origin](beast::websocket::request_type& req) { req.set("Origin", origin); }));
    ws_.handshake("127.0.0.1:" + std::to_string(port), "/bridge?token=" + token);
  }
  // {ok, value}; nothing when the bridge closed first.
  std::optional<OJson> call(const std::string& cmd) {
    const auto id = ++next_id_;
    ws_.text(true);
    ws_.write(asio::buffer(Json{{"id", id}, {"cmd", cmd}, {"args", Json::object()}}.dump()));
    while (true) {
      beast::flat_buffer buffer;
      beast::error_code ec;
      ws_.read(buffer, ec);
      if (ec)
        return std::nullopt;
      auto msg = OJson::parse(beast::buffers_to_string(buffer.data()));
      if (msg.contains("event")) {
        if (msg["event"] == "updater-progress")
          progress.push_back(msg["payload"]);
        continue;
      }
      if (msg.value("id", 0u) == id)
        return msg;
    }
  }
  std::vector<OJson> progress;

private:
  asio::io_context io_;
  beast::websocket::stream<asio::ip::tcp::socket> ws_;
  unsigned next_id_ = 0;
};

std::string read_line(test::Child& c) {
  std::string line;
  while (true) {
    auto ch = c.read(1);
    if (ch.empty() || ch == "\n")
      return line;
    line += ch;
  }
}

struct Road {
  Road() {
    test::Child install({"cmake", "--install", kBuild.string(), "--prefix",
                         (root / "prefix").string(), "--component", "devhost"});
    (void)install.read_all();
    const int status = install.wait();
    installed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    server.on("/releases/latest.json", test::reply(200, feed("1.0.12")));
  }
  ~Road() {
    if (host) {
      host->kill(SIGTERM);
      host->wait();
    }
  }
  std::string feed(const std::string& version) const {
    OJson doc = {{"version", version},
                 {"platforms",
                  {{"linux-x86_64",
                    {{"url", server.origin() + "/pkg.tar.gz"},
                     {"signature", package.empty() ? "" : signer.sign(package, "version:" + version)}}}}}};
    return doc.dump();
  }
  void publish(std::string pkg, const std::string& version) {
    package = std::move(pkg);
    server.on("/pkg.tar.gz", test::reply(200, package));
    server.on("/releases/latest.json", test::reply(200, feed(version)));
  }
  std::string start() {
    host.emplace(std::vector<std::string>{
        app_dir().string() + "/zelvik-devhost", "--data-dir", (root / "data").string(),
        "--ca-file", test::TestCa::shared().ca_file(), "--connect-to",
        "127.0.0.1:443:127.0.0.1:" + std::to_string(server.port()), "--updater-key",
        signer.pubkey_base64()});
    return read_line(*host);
  }
  fs::path app_dir() const { return root / "prefix/lib/zelvik-vpn"; }
  // What lies beside the program's tree, the tree included.
  std::vector<std::string> app_entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(app_dir().parent_path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir root{"zelvik-road"};
  bool installed = false;
  test::MinisignSigner signer;
  test::ScriptedHttpServer server;
  std::string package;
  std::optional<test::Child> host;
};

OJson value_of(const std::optional<OJson>& answer) {
  return answer ? answer->value("value", OJson()) : OJson("no answer");
}

} // namespace

TEST(UpdateRoad, InstalledCopyUpdatesAndRestartsIntoTheNewVersion) {
  if (!fs::exists(kNextHost))
    GTEST_SKIP() << "the next-release dev host is not built";
  Road road;
  ASSERT_TRUE(road.installed);
  ASSERT_EQ(test::read_file(road.app_dir() / "install-kind"), "prefix\n");
  road.publish(test::make_tar_gz({{test::TarEntry::File, "zelvik-devhost",
                                   test::read_file(kNextHost), 0755}}),
               "1.0.12");

  Bridge page(road.start());
  EXPECT_EQ(value_of(page.call("updater_enabled")), OJson(true));
  EXPECT_EQ(value_of(page.call("updater_check")).dump(),
            R"({"version":"1.0.12","currentVersion":"1.0.11"})");
  auto downloaded = page.call("updater_download");
  ASSERT_TRUE(downloaded);
  EXPECT_EQ((*downloaded)["ok"], true) << downloaded->dump();
  ASSERT_FALSE(page.progress.empty());
  EXPECT_EQ(page.progress.back()["downloaded"], road.package.size());
  EXPECT_EQ(page.progress.back()["total"], road.package.size());

  // The install replaces the process: the bridge closes without an answer, and the same process
  // serves again as the new version.
  const auto pid = road.host->pid();
  EXPECT_FALSE(page.call("updater_install"));
  const auto url = read_line(*road.host);
  ASSERT_FALSE(url.empty());
  EXPECT_EQ(road.host->pid(), pid);
  EXPECT_EQ(test::read_file(road.app_dir() / "zelvik-devhost"), test::read_file(kNextHost));
  // The old tree waited beside the new one; the new version removed it once it ran.
  EXPECT_EQ(road.app_entries(), std::vector<std::string>{"zelvik-vpn"});
  // The new version's set-up consumed the marker the install wrote, and shows its window.
  EXPECT_FALSE(fs::exists(road.root / "data/update.restart"));

  road.server.on("/releases/latest.json", test::reply(200, road.feed("1.0.11")));
  Bridge after(url);
  EXPECT_EQ(value_of(after.call("plugin:window|is_visible")), OJson(true));
  EXPECT_EQ(value_of(after.call("updater_check")).dump(),
            R"({"version":"1.0.11","currentVersion":"1.0.12"})");
}

TEST(UpdateRoad, AFailedInstallKeepsTheOldVersionRunning) {
  const std::pair<const char*, std::vector<test::TarEntry>> packages[] = {
      {"refused while unpacking",
       {{test::TarEntry::File, "zelvik-devhost", "#!/bin/sh\n", 0755},
        {test::TarEntry::File, "../outside", "x", 0644}}},
      // Installed, but the new program cannot start: the old tree goes back.
      {"not startable", {{test::TarEntry::File, "zelvik-devhost", "#!/nonexistent/sh\n", 0755}}},
  };
  for (const auto& [what, entries] : packages) {
    SCOPED_TRACE(what);
    Road road;
    ASSERT_TRUE(road.installed);
    if (!fs::exists(road.app_dir() / "zelvik-devhost"))
      GTEST_SKIP() << "this build has no dev host";
    const auto old_program = test::read_file(road.app_dir() / "zelvik-devhost");
    road.publish(test::make_tar_gz(entries), "1.0.12");
    Bridge page(road.start());
    EXPECT_EQ(value_of(page.call("updater_check")).dump(),
              R"({"version":"1.0.12","currentVersion":"1.0.11"})");
    ASSERT_EQ(value_of(page.call("updater_download")), OJson(nullptr));
    auto failed = page.call("updater_install");
    ASSERT_TRUE(failed);
    EXPECT_EQ((*failed)["ok"], false);
    EXPECT_EQ((*failed)["value"], "Не удалось установить обновление.");
    EXPECT_EQ(test::read_file(road.app_dir() / "zelvik-devhost"), old_program);
    EXPECT_EQ(road.app_entries(), std::vector<std::string>{"zelvik-vpn"});
    EXPECT_FALSE(fs::exists(road.root / "data/update.restart"));
    // Still the old version, still serving.
    EXPECT_EQ(value_of(page.call("updater_check")).dump(),
              R"({"version":"1.0.12","currentVersion":"1.0.11"})");
  }
}
