// The updater commands through the dispatcher: the state rules of check, download and install
// over a scripted backend, the progress events, and the stall watch against a local HTTPS server
// that stops sending halfway.
#include "core/core_manager.h"
#include "framework/app_flags.h"
#include "support/minisign_signer.h"
#include "support/scripted_http_server.h"
#include "support/shell_rig.h"
#include "update/release_client.h"
#include "update/service_updater.h"
#include "update/update_commands.h"
#include "update/updater.h"

#include <gtest/gtest.h>
#include <thread>

using namespace zelvik;
using namespace zelvik::update;
using namespace std::chrono_literals;

namespace {

// Tests the updater commands by calling them through the shell, as the page would, with the
// backend replaced by a script. The backend's public fields set the outcome of check, download and
// install, and its counters show which calls reached it. Rig registers Updates with that backend
// and collects the progress events from the bridge. State lives in Updates between calls, so most
// tests follow the order check, download, install and look at what each step keeps or drops. The
// stall test swaps in the real ServiceUpdater.
class ScriptedBackend : public UpdaterBackend {
public:
  // Returns a copy of offer, so a test changes what the next check finds by assigning the field
  // between calls.
  Result<std::optional<Release>> check(const CheckSettings& s) override {
    std::lock_guard lk(m);
    ++checks;
    running = s.running_version;
    if (check_fails)
      return fail("feed down");
    return offer;
  }
  // Reports equal pieces and then asks keep_going, so at least one piece is announced before an
  // abort can take effect. With 12 pieces of 1000 bytes the announced total is 12000, or none when
  // with_length is false. The returned text names the version, which lets a test tell whose
  // package was stored.
  Result<std::string> download(const Release& r, const ChunkHook& on_chunk,
                               const std::function<bool()>& keep_going) override {
    ++downloads;
    for (int i = 0; i < pieces; ++i) {
      if (on_chunk)
        on_chunk(piece_size, with_length ? std::optional<std::uint64_t>(piece_size * pieces)
                                         : std::nullopt);
      if (gap.count())
        std::this_thread::sleep_for(gap);
      if (keep_going && !keep_going())
        return fail("ended");
    }
    if (download_fails)
      return fail("bad signature");
    return "package of " + r.version;
  }
  // The package is recorded before the outcome is decided, so failed installs count in installed
  // too. The marker file is read at this moment because the command may remove it again before the
  // test can look.
  Status install(const std::string& package, const Release&) override {
    std::lock_guard lk(m);
    installed.push_back(package);
    if (marker)
      marker_at_install = test::read_file(*marker);
    if (!install_ok)
      return fail("installer did not start");
    return {};
  }
  // Only counts and returns, so the test process carries on after a successful install.
  void restart() override { ++restarts; }

  std::mutex m;
  std::optional<Release> offer;
  // install_ok starts out false: a test has to opt in to a successful install.
  bool check_fails = false, download_fails = false, install_ok = false, with_length = true;
  int pieces = 1;
  std::size_t piece_size = 1000;
  std::chrono::milliseconds gap{0};
  std::string running;
  std::atomic<int> checks{0}, downloads{0}, restarts{0};
  std::vector<std::string> installed;
  std::optional<std::filesystem::path> marker;
  std::string marker_at_install;
};

Release release(const std::string& version, const std::string& url = "https://h/p.tar.gz") {
  return Release{version, "", url, "sig", ""};
}

struct Rig {
  // A given backend takes the place of the scripted one in Updates. The scripted one still exists
  // and gets its marker path, but then receives no calls.
  explicit Rig(bool enabled = true, UpdateTimings timings = {},
               std::shared_ptr<UpdaterBackend> given = nullptr) {
    std::shared_ptr<UpdaterBackend> b = given ? given : backend;
    shell.app->manage(std::make_shared<Updates>(enabled, b, timings));
    backend->marker = update_restart_path(*shell.app);
    // Keeps the payloads of updater-progress and ignores other events. The list is guarded by m,
    // and events() hands out a copy taken under the same lock.
    shell.app->bridge().add_event_sink([this](const std::string& message) {
      auto j = Json::parse(message);
      if (j["event"] == "updater-progress") {
        std::lock_guard lk(m);
        progress.push_back(j["payload"]);
      }
    });
  }
  Updates& updates() { return shell.app->state<Updates>(); }
  std::vector<Json> events() {
    std::lock_guard lk(m);
    return progress;
  }

  test::ShellRig shell;
  std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
  std::mutex m;
  std::vector<Json> progress;
};

} // namespace

TEST(UpdaterCommands, DisabledAnswersNullWithoutTheBackend) {
  Rig rig(false);
  EXPECT_EQ(rig.shell.call("updater_enabled"), std::make_pair(true, OJson(false)));
  EXPECT_EQ(rig.shell.call("updater_check"), std::make_pair(true, OJson(nullptr)));
  // The null answer must come from the disabled flag, not from a backend that found nothing.
  EXPECT_EQ(rig.backend->checks.load(), 0);
}

TEST(UpdaterCommands, CheckOffersAnyOtherVersionAndKeepsStateOnARefusedUrl) {
  Rig rig;
  EXPECT_EQ(rig.shell.call("updater_enabled"), std::make_pair(true, OJson(true)));
  // Older than the running 1.0.11, and offered all the same: any difference counts, not just a
  // higher number.
  rig.backend->offer = Release{"1.0.10", "1.0.11", "https://h/p", "s", ""};
  auto [ok, info] = rig.shell.call("updater_check");
  ASSERT_TRUE(ok);
  EXPECT_EQ(info.dump(), R"({"version":"1.0.10","currentVersion":"1.0.11"})");
  EXPECT_EQ(rig.backend->running, "1.0.11");

  for (const char* bad : {"http://h/p", "https://u@h/p", "https://u:pw@h/p"}) {
    rig.backend->offer = release("1.0.12", bad);
    EXPECT_EQ(rig.shell.call("updater_check"),
              std::make_pair(false, OJson("The update package must use an HTTPS URL without credentials")));
    // The URL is judged before the state is replaced, so a refused offer leaves the release of the
    // earlier check in place.
    EXPECT_EQ(rig.updates().found_release->version, "1.0.10"); // unchanged
  }
  rig.backend->check_fails = true;
  EXPECT_EQ(rig.shell.call("updater_check"),
            std::make_pair(false, OJson("Не удалось проверить обновления.")));
  rig.backend->check_fails = false;
  rig.backend->offer.reset();
  EXPECT_EQ(rig.shell.call("updater_check"), std::make_pair(true, OJson(nullptr)));
  // A successful check that finds nothing clears the earlier release, unlike the refused URLs
  // above.
  EXPECT_FALSE(rig.updates().found_release);
}

TEST(UpdaterCommands, DownloadStateRules) {
  Rig rig;
  // No check has run yet, so there is no release to fetch.
  EXPECT_EQ(rig.shell.call("updater_download"),
            std::make_pair(false, OJson("no update to download")));
  rig.backend->offer = release("1.0.12");
  ASSERT_TRUE(rig.shell.call("updater_check").first);
  EXPECT_EQ(rig.shell.call("updater_download"), std::make_pair(true, OJson(nullptr)));
  EXPECT_EQ(rig.updates().downloaded_package->bytes, "package of 1.0.12");
  // Remembered so that the repeated download can be shown to add no event.
  const auto events_after_first = rig.events().size();

  // The same version again: nothing fetched, no event.
  EXPECT_EQ(rig.shell.call("updater_download"), std::make_pair(true, OJson(nullptr)));
  EXPECT_EQ(rig.backend->downloads.load(), 1);
  EXPECT_EQ(rig.events().size(), events_after_first);

  // A check offering the same version keeps the package; another version drops it.
  ASSERT_TRUE(rig.shell.call("updater_check").first);
  EXPECT_TRUE(rig.updates().downloaded_package);
  rig.backend->offer = release("1.0.13");
  ASSERT_TRUE(rig.shell.call("updater_check").first);
  // Keeping the 1.0.12 bytes here would let them be installed under the name 1.0.13.
  EXPECT_FALSE(rig.updates().downloaded_package);

  // The package was just dropped, so this download really reaches the backend and its failure.
  rig.backend->download_fails = true;
  EXPECT_EQ(rig.shell.call("updater_download"),
            std::make_pair(false, OJson("Не удалось скачать или проверить обновление.")));
  EXPECT_FALSE(rig.updates().downloaded_package);
}

TEST(UpdaterCommands, ProgressEventsAreThrottledAndEndAtTheTotal) {
  UpdateTimings t;
  // Pieces come about every 30 ms, at 0, 30 and so on up to 330. With ideal timing, events go out
  // at 0, 150, 300 and 330 ms, the last because it completes the total. Real sleeps run longer, so
  // the test sets bounds instead of an exact count.
  t.progress_interval = 150ms;
  Rig rig(true, t);
  rig.backend->offer = release("1.0.12");
  rig.backend->pieces = 12;
  rig.backend->gap = 30ms;
  ASSERT_TRUE(rig.shell.call("updater_check").first);
  ASSERT_EQ(rig.shell.call("updater_download"), std::make_pair(true, OJson(nullptr)));
  auto events = rig.events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_LT(events.size(), 12u); // 360 ms of pieces: the first, a few in between, the last
  EXPECT_EQ(events.front().dump(), R"({"downloaded":1000,"total":12000})");
  EXPECT_EQ(events.back().dump(), R"({"downloaded":12000,"total":12000})");

  // Without Content-Length, total is null.
  Rig no_length;
  no_length.backend->offer = release("1.0.12");
  no_length.backend->with_length = false;
  ASSERT_TRUE(no_length.shell.call("updater_check").first);
  ASSERT_TRUE(no_length.shell.call("updater_download").first);
  ASSERT_FALSE(no_length.events().empty());
  EXPECT_EQ(no_length.events().front().dump(), R"({"downloaded":1000,"total":null})");
}

TEST(ProgressThrottle, FirstThenEveryIntervalAndTheCompletingPiece) {
  ProgressThrottle t(150ms);
  // The clock is passed in, so the intervals are exact and nothing sleeps.
  const auto t0 = std::chrono::steady_clock::time_point{};
  EXPECT_TRUE(t.should_emit(t0, 10, 100));
  EXPECT_FALSE(t.should_emit(t0 + 100ms, 20, 100));
  // The interval runs from the last emitted piece at t0; the suppressed one at 100 ms does not
  // restart it.
  EXPECT_TRUE(t.should_emit(t0 + 150ms, 30, 100));
  EXPECT_FALSE(t.should_emit(t0 + 200ms, 40, 100));
  EXPECT_TRUE(t.should_emit(t0 + 210ms, 100, 100)); // the announced size reached
  // Only 10 ms after the last event, and with no total there is no completing piece to let it
  // through.
  EXPECT_FALSE(t.should_emit(t0 + 220ms, 110, std::nullopt));
}

TEST(UpdaterCommands, StalledDownloadIsAbandoned) {
  static const test::MinisignSigner signer;
  test::ScriptedHttpServer server;
  const std::string package(400000, 's');
  auto half = test::reply(200, package.substr(0, 200000));
  // 200000 of the announced 400000 bytes arrive, so the client keeps waiting for the rest.
  half.declared_length = package.size(); // sends half, then nothing
  half.silence_after = 5000ms;
  server.on("/p.tar.gz", half);
  ReleaseSource source;
  source.endpoints = {server.origin() + "/releases/latest.json"};
  source.pubkey = signer.pubkey_base64();
  source.policy.ca_file = test::TestCa::shared().ca_file();
  // The program path need not exist, since this test never gets as far as an install.
  auto backend = std::make_shared<ServiceUpdater>(source, "/nonexistent/zelvik-vpn",
                                                  std::vector<std::string>{});
  UpdateTimings t;
  // Far below the server's 5000 ms of silence, so the stall limit ends the download and not the
  // server.
  t.stall_limit = 300ms;
  t.stall_period = 50ms;
  Rig rig(true, t, backend);
  {
    // Places the release straight into the state, under its mutex, so no feed has to be served.
    // The signature is valid for the full package, which leaves the stall as the reason for
    // failure.
    std::lock_guard lk(rig.updates().found_mutex);
    rig.updates().found_release = Release{"1.0.12", "1.0.11", server.origin() + "/p.tar.gz",
                                          signer.sign(package, "version:1.0.12"), ""};
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rig.shell.call("updater_download"),
            std::make_pair(false, OJson("update download stalled")));
  // Giving up sooner would mean that a mere pause was taken for a stall.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_FALSE(rig.updates().downloaded_package);
  ASSERT_FALSE(rig.events().empty());
  // The events carry the announced 400000 bytes, although just half of them came.
  EXPECT_EQ(rig.events().back()["total"], package.size());
}

TEST(UpdaterCommands, InstallStopsFirstAndKeepsThePackageWhenTheInstallerFails) {
  Rig rig;
  auto& flags = rig.shell.app->state<fw::Flags>();
  auto& core = rig.shell.app->state<core::CoreManager>();
  // Taken before the first install; a higher value afterwards shows the stop.
  auto generation = core.generation();

  EXPECT_EQ(rig.shell.call("updater_install"), std::make_pair(false, OJson("no update to install")));
  EXPECT_GT(core.generation(), generation); // the connection was stopped all the same
  EXPECT_FALSE(flags.quitting.load());

  rig.backend->offer = release("1.0.12");
  ASSERT_TRUE(rig.shell.call("updater_check").first);
  EXPECT_EQ(rig.shell.call("updater_install"),
            std::make_pair(false, OJson("the update is not downloaded")));
  EXPECT_FALSE(flags.quitting.load());

  ASSERT_TRUE(rig.shell.call("updater_download").first);
  // Fails because install_ok is still false.
  EXPECT_EQ(rig.shell.call("updater_install"),
            std::make_pair(false, OJson("Не удалось установить обновление.")));
  EXPECT_EQ(rig.backend->marker_at_install, "1.0.12"); // written before the installer ran
  // A marker left behind would tell the next start that an update had restarted it.
  EXPECT_FALSE(std::filesystem::exists(*rig.backend->marker));
  EXPECT_FALSE(flags.quitting.load());
  ASSERT_TRUE(rig.updates().downloaded_package);

  // A second install needs no new download.
  rig.backend->install_ok = true;
  (void)rig.shell.call("updater_install");
  EXPECT_EQ(rig.backend->downloads.load(), 1);
  // The failed and the successful attempt; the two earlier refusals never reached the backend.
  EXPECT_EQ(rig.backend->installed.size(), 2u);
  EXPECT_EQ(rig.backend->restarts.load(), 1);

  // A newer release found after the download: the package no longer matches.
  rig.backend->offer = release("1.0.13");
  ASSERT_TRUE(rig.shell.call("updater_check").first);
  // Install compares the package's version with the latest release found, not merely whether a
  // package exists.
  EXPECT_EQ(rig.shell.call("updater_install"),
            std::make_pair(false, OJson("the update is not downloaded")));
}
