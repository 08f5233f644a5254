// zapret_start end to end through the dispatcher: a package made here and served over HTTPS with
// the test CA, unpacked into a real protected folder, the stand-in engine started as a real child
// process, and the service checks answered by a local server as the network would answer while
// that engine runs. Also every refusal with its text and nothing left behind, the stored copy and
// the once-per-run fetch, core_stop, the engine's own exit, and core_start refused meanwhile.
#include "core/engine_commands.h"
#include "core/network_transition.h"
#include "support/child_process.h"
#include "support/engine_rig.h"
#include "support/scripted_http_server.h"
#include "support/temp_dir.h"
#include "zapret/zapret_commands.h"
#include "util/random_text.h"
#include "zapret/zapret_errors.h"
#include "zapret_package_fixture.h"

#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace zelvik;
using namespace zelvik::zapret;
using namespace std::chrono_literals;
using test::Reply;
using test::ScriptedHttpServer;
using test::TarEntry;
using test::tar_file;
using test::tar_special;
namespace fs = std::filesystem;

namespace {

class ScriptedSnapshot final : public platform::ProcessTools {
public:
  std::vector<std::string> names;
  Result<platform::ProcessSnapshot> snapshot() override {
    platform::ProcessSnapshot s;
    for (const auto& n : names)
      s.entries.push_back({1, n, true});
    return s;
  }
  bool kill_if_core(std::uint32_t) override { return false; }
};

// The real launcher, and beside it what the network does while an engine runs: the options
// "--fake-reach=video,gateway,pages" of a profile say which service checks then pass.
class ReachLauncher final : public platform::ProcessLauncher {
public:
  ReachLauncher(ScriptedHttpServer& services) : services_(services) {}
  Result<std::unique_ptr<platform::ChildProcess>, platform::SpawnError>
  spawn(const platform::ProcessSpec& spec) override {
    std::string reach;
    for (const auto& a : spec.args)
      if (a.starts_with("--fake-reach="))
        reach = a.substr(13);
    auto has = [&](const char* what) { return reach.find(what) != std::string::npos; };
    services_.on("/generate_204", test::reply(has("video") ? 204 : 503));
    services_.on("/api/v10/gateway", test::reply(has("gateway") ? 200 : 503, "{}"));
    services_.on("/", test::reply(has("pages") ? 200 : 503));
    auto child = real_->spawn(spec);
    if (child) {
      std::lock_guard lk(m_);
      spawned_.push_back({(*child)->pid(), spec});
    }
    return child;
  }
  std::vector<std::pair<std::uint32_t, platform::ProcessSpec>> spawned() const {
    std::lock_guard lk(m_);
    return spawned_;
  }

private:
  ScriptedHttpServer& services_;
  std::shared_ptr<platform::ProcessLauncher> real_ = platform::make_system_launcher();
  mutable std::mutex m_;
  std::vector<std::pair<std::uint32_t, platform::ProcessSpec>> spawned_;
};

std::string proc_link(std::uint32_t pid, const char* what) {
  std::error_code ec;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/" + what, ec).string();
}

std::vector<std::string> proc_args(std::uint32_t pid) {
  std::string raw = test::read_file("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < raw.size(); ++i)
    if (raw[i] == '\0') {
      out.push_back(raw.substr(start, i - start));
      start = i + 1;
    }
  return out;
}

class ZapretStart : public ::testing::Test {
protected:
  ZapretStart() : runtime(2, 2), app(fw::AppConfig{}, fw::AppPaths{}, runtime) {
    rig.elevated = true;
    core::CoreEnvironment env = rig.environment();
    env.launcher = launcher;
    manager = std::make_shared<core::CoreManager>(std::move(env));
    manager->set_relay_sink(sink);
    app.manage(manager);
    app.manage(std::make_shared<core::NetworkTransition>());
    core::register_engine_commands(table);
    register_zapret_commands(table);
    serve(test::package_entries({{"general (ALT)", "--fake-reach=video,pages"},
                                 {"general (ALT3)", "--fake-reach=video,gateway"},
                                 {"general (ALT4)", "--x=%TEMP%"},
                                 {"general (ALT5)", "--fake-exit"},
                                 {"general (ALT6)", "--fake-die-after=600"},
                                 {"general", "--fake-exit"}}));
  }
  ~ZapretStart() override {
    manager->stop();
    runtime.shutdown();
  }

  void serve(const std::vector<TarEntry>& entries) {
    package = test::make_tar_gz(entries);
    package_server.on("/zapret-discord-youtube-2.0.0.tar.gz", test::reply(200, package));
  }

  std::shared_ptr<Zapret> zapret_with(PackageSpec spec) {
    ZapretEnvironment env;
    env.package = std::move(spec);
    env.download.ca_file = test::TestCa::shared().ca_file();
    env.cache_dir = cache.path();
    env.dirs = platform::make_system_protected_dirs(base.path());
    env.processes = snapshot;
    env.media_domain = "media.example15";
    env.hosts = {"video.test", "chat.test",      "tg.test",      "x.test",
                 "grok.test",  "instagram.test", "facebook.test"};
    env.ca_file = test::TestCa::shared().ca_file();
    for (const char* host : {"www.video.test", "chat.test", "web.tg.test", "x.test", "grok.test",
                             "www.instagram.test", "www.facebook.test"})
      env.check_connect_to.push_back(std::string(host) + ":443:127.0.0.1:" +
                                     std::to_string(services.port()));
    env.settle = 150ms;
    return std::make_shared<Zapret>(std::move(env));
  }
  void use_served_package() {
    zapret = zapret_with(test::spec_for(
        package, package_server.origin() + "/zapret-discord-youtube-2.0.0.tar.gz"));
    app.manage(zapret);
  }

  std::pair<bool, OJson> call(const std::string& name, Json args) {
    auto p = std::make_shared<std::promise<std::pair<bool, OJson>>>();
    fw::Call c;
    c.name = name;
    c.args = std::move(args);
    c.reply = std::make_shared<fw::ReplyChannel>(
        [p](bool ok, const OJson& v) { p->set_value({ok, v}); });
    EXPECT_TRUE(table.dispatch(app, c));
    return p->get_future().get();
  }
  std::pair<bool, OJson> start(const std::string& profile) {
    return call("zapret_start", {{"profile", profile}});
  }
  std::size_t folders() const {
    std::error_code ec;
    return std::size_t(std::distance(fs::directory_iterator(base.path(), ec), fs::directory_iterator()));
  }
  std::size_t package_requests() const { return package_server.requests().size(); }
  std::uint32_t last_pid() const { return launcher->spawned().back().first; }

  test::EngineRig rig;
  ScriptedHttpServer package_server;
  ScriptedHttpServer services{&test::TestCa::shared(), 8};
  std::shared_ptr<ReachLauncher> launcher = std::make_shared<ReachLauncher>(services);
  std::shared_ptr<ScriptedSnapshot> snapshot = std::make_shared<ScriptedSnapshot>();
  test::TempDir base{"zelvik-zapret-base"};
  test::TempDir cache{"zelvik-zapret-cache"};
  std::string package;
  fw::Runtime runtime;
  fw::Application app;
  fw::CommandTable table;
  std::shared_ptr<fakes::RecordingRelaySink> sink = std::make_shared<fakes::RecordingRelaySink>();
  std::shared_ptr<core::CoreManager> manager;
  std::shared_ptr<Zapret> zapret;
};

TEST_F(ZapretStart, ProfilesAnswer) {
  auto r = call("zapret_profiles", Json::object());
  ASSERT_TRUE(r.first);
  EXPECT_EQ(r.second.size(), 25u);
  EXPECT_EQ(r.second.front(), "zelvik-auto");
}

TEST_F(ZapretStart, ChosenProfileRunsTheEngineUntilCoreStop) {
  use_served_package();
  auto r = start("general (ALT2)");
  ASSERT_TRUE(r.first) << r.second.dump();
  EXPECT_EQ(r.second.dump(),
            R"({"running":true,"mode":"dpi","startedAt":1700000000000,"warning":null})");
  EXPECT_EQ(sink->published(), std::vector<core::RelayRoute>{core::RelayRoute::direct()});

  ASSERT_EQ(folders(), 1u);
  fs::path folder = fs::directory_iterator(base.path())->path();
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());

  std::uint32_t pid = last_pid();
  EXPECT_EQ(proc_link(pid, "cwd"), (folder / "bin").string());
  auto args = proc_args(pid);
  ASSERT_EQ(args.size(), 29u);
  EXPECT_EQ(args[0], (folder / "bin" / "winws.exe").string());
  EXPECT_EQ(args[1], "--wf-tcp=80,443,2053,2083,2087,2096,8443,12");
  EXPECT_EQ(args[4], "--hostlist=..\\lists\\list-general.txt");
  EXPECT_EQ(args[14], "--hostlist-domains=media.example15");

  auto status = call("core_status", Json::object());
  EXPECT_EQ(status.second["mode"], "dpi");
  EXPECT_EQ(status.second["running"], true);
  auto busy = call("core_start", {{"config", "{}"}, {"socksPort", 10808}, {"mode", "proxy"},
                                  {"systemProxy", false}, {"skipCheck", true}});
  EXPECT_FALSE(busy.first);
  EXPECT_EQ(busy.second["code"], "mode_busy");
  auto again = start("general");
  EXPECT_EQ(again.second.dump(), core::to_json(errors::mode_busy()).dump());

  auto stop = call("core_stop", {{"reconnecting", false}});
  ASSERT_TRUE(stop.first);
  EXPECT_TRUE(test::process_gone(pid));
  EXPECT_EQ(folders(), 0u);
  EXPECT_FALSE(manager->status().running);
}

TEST_F(ZapretStart, AutomaticSelectionPicksTheBestScoreOfTheServiceChecks) {
  use_served_package();
  // general exits at once (a lost try), general (ALT) reaches video and the pages (11), general
  // (ALT3) video and the gateway (12): three tries with a good best end the search.
  auto r = start("zelvik-auto");
  ASSERT_TRUE(r.first) << r.second.dump();
  EXPECT_EQ(r.second["warning"], "limited_services");
  auto spawned = launcher->spawned();
  ASSERT_EQ(spawned.size(), 4u);
  EXPECT_EQ(spawned.back().second.args.back(), "--fake-reach=video,gateway");
  for (std::size_t i = 0; i + 1 < spawned.size(); ++i)
    EXPECT_TRUE(test::process_gone(spawned[i].first)) << i;
  EXPECT_FALSE(test::process_gone(last_pid()));
  EXPECT_EQ(zapret->remembered().get(), "general (ALT3)");
  EXPECT_EQ(folders(), 1u);

  // The remembered profile comes first next time; it still scores 12, so the search goes on
  // past it and settles on it again.
  call("core_stop", {{"reconnecting", false}});
  auto again = start("zelvik-auto");
  ASSERT_TRUE(again.first) << again.second.dump();
  auto later = launcher->spawned();
  EXPECT_EQ(later[4].second.args.back(), "--fake-reach=video,gateway");
  EXPECT_EQ(later.back().second.args.back(), "--fake-reach=video,gateway");
}

TEST_F(ZapretStart, AnEngineThatEndsOnItsOwnIsReportedAndCleanedUp) {
  use_served_package();
  auto r = start("general (ALT6)");
  ASSERT_TRUE(r.first) << r.second.dump();
  std::uint32_t pid = last_pid();
  ASSERT_TRUE(rig.wait_core_exit(10s));
  EXPECT_TRUE(test::process_gone(pid));
  EXPECT_FALSE(manager->status().running);
  for (int i = 0; i < 200 && folders() != 0; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(folders(), 0u);
}

TEST_F(ZapretStart, RefusalsInTheirOrderLeaveNothingBehind) {
  use_served_package();
  auto expect_refusal = [&](const std::string& profile, const core::CommandError& want) {
    auto r = start(profile);
    EXPECT_FALSE(r.first) << profile;
    EXPECT_EQ(r.second.dump(), core::to_json(want).dump()) << profile;
    EXPECT_EQ(folders(), 0u) << profile;
    EXPECT_TRUE(sink->published().empty()) << profile;
    EXPECT_FALSE(manager->status().running) << profile;
  };
  rig.elevated = false;
  expect_refusal("nonsense", errors::need_admin());
  rig.elevated = true;
  expect_refusal("General", errors::unknown_profile());
  snapshot->names = {"bash", "WINWS.EXE"};
  expect_refusal("general (ALT2)", errors::conflict());
  snapshot->names = {"winws2_x86.exe"};
  expect_refusal("general (ALT2)", errors::conflict());
  snapshot->names = {"winws3.exe", "winws.exe.bak"};
  expect_refusal("general (ALT4)", errors::profile_unreadable());
  expect_refusal("general (ALT5)", errors::failed());
  expect_refusal("general (ALT7) ", errors::unknown_profile());

  // A run that is active wins over every other check, elevation included.
  auto child = std::make_unique<fakes::FakeChild>();
  ASSERT_TRUE(manager->register_run(std::move(child), "proxy", 10808, manager->generation(), true, 1));
  rig.elevated = false;
  auto busy = start("nonsense");
  EXPECT_EQ(busy.second.dump(), core::to_json(errors::mode_busy()).dump());
  for (const auto& [pid, spec] : launcher->spawned())
    EXPECT_TRUE(test::process_gone(pid));
}

TEST_F(ZapretStart, PackageThatDoesNotVerifyIsADownloadFailure) {
  auto spec = test::spec_for(package, package_server.origin() + "/zapret-discord-youtube-2.0.0.tar.gz");
  spec.sha256_hex[0] = spec.sha256_hex[0] == '0' ? '1' : '0';
  app.manage(zapret_with(spec));
  auto r = start("general (ALT2)");
  EXPECT_EQ(r.second.dump(), core::to_json(errors::download()).dump());
  EXPECT_EQ(folders(), 0u);
  EXPECT_TRUE(fs::is_empty(cache.path())); // the cache copy is never written
}

TEST_F(ZapretStart, WrongSizeIsADownloadFailure) {
  auto spec = test::spec_for(package, package_server.origin() + "/zapret-discord-youtube-2.0.0.tar.gz");
  spec.size -= 1;
  app.manage(zapret_with(spec));
  EXPECT_EQ(start("general (ALT2)").second["code"], "zapret_download");
  EXPECT_EQ(folders(), 0u);
}

TEST_F(ZapretStart, HostileArchiveIsRefusedWithTheUnpackText) {
  auto entries = test::package_entries();
  entries.push_back(tar_file(test::top("bin/../../../escaped"), "evil", 0755));
  serve(entries);
  use_served_package();
  auto r = start("general (ALT2)");
  EXPECT_EQ(r.second.dump(), core::to_json(errors::unpack()).dump());
  EXPECT_EQ(folders(), 0u);
  EXPECT_FALSE(fs::exists(base.path().parent_path() / "escaped"));
  EXPECT_TRUE(launcher->spawned().empty());
}

TEST_F(ZapretStart, FolderThatCannotBeMadeIsASetupFailure) {
  auto z = zapret_with(test::spec_for(package, package_server.origin() +
                                                   "/zapret-discord-youtube-2.0.0.tar.gz"));
  auto env = z->environment();
  env.dirs = platform::make_system_protected_dirs(base / "missing");
  app.manage(std::make_shared<Zapret>(env));
  EXPECT_EQ(start("general (ALT2)").second.dump(), core::to_json(errors::folder()).dump());
}

TEST_F(ZapretStart, StoredCopyAndMemoryMeanNoFetch) {
  test::write_file(cache / std::string(kStoredCopyName), package);
  use_served_package();
  ASSERT_TRUE(start("general (ALT2)").first);
  EXPECT_EQ(package_requests(), 0u);
  call("core_stop", {{"reconnecting", false}});
  fs::remove(cache / std::string(kStoredCopyName));
  ASSERT_TRUE(start("general (ALT2)").first);
  EXPECT_EQ(package_requests(), 0u);
}

TEST_F(ZapretStart, FetchedOncePerRunAndRetriedAfterAFailure) {
  package_server.on("/zapret-discord-youtube-2.0.0.tar.gz", test::reply(503));
  use_served_package();
  EXPECT_EQ(start("general (ALT2)").second["code"], "zapret_download");
  EXPECT_EQ(package_requests(), 1u);
  package_server.on("/zapret-discord-youtube-2.0.0.tar.gz", test::reply(200, package));
  ASSERT_TRUE(start("general (ALT2)").first);
  EXPECT_EQ(package_requests(), 2u);
  call("core_stop", {{"reconnecting", false}});
  ASSERT_TRUE(start("general (ALT2)").first);
  EXPECT_EQ(package_requests(), 2u);
  EXPECT_TRUE(fs::is_empty(cache.path()));
}

TEST_F(ZapretStart, FoldersOfACrashedRunAreSweptAtTheNextStart) {
  use_served_package();
  auto dirs = platform::make_system_protected_dirs(base.path());
  auto left = platform::create_protected_folder(*dirs, "zelvik-zapret-",
                                                [] { return util::random_alnum(18); });
  ASSERT_TRUE(left);
  fs::path stale = left->release();
  ASSERT_TRUE(start("general (ALT2)").first);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ(folders(), 1u);
}

TEST(ZapretConflict, ARunningProcessOfAnEngineNameIsSeen) {
  // A real process named as an engine in another letter case.
  test::TempDir dir;
  fs::path named = dir / "WINWS.EXE";
  fs::copy_file("/bin/sleep", named);
  fs::permissions(named, fs::perms::owner_all, fs::perm_options::replace);
  test::Child child({named.string(), "30"});
  ASSERT_TRUE(child.started());
  bool seen = false;
  for (int i = 0; i < 100 && !seen; ++i) {
    seen = other_zapret_running(*platform::make_system_process_tools());
    if (!seen)
      std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(seen);
  child.kill(SIGKILL);
  child.wait();
}

} // namespace
