#include "platform/linux/key_file.h"
#include "platform/linux/user_protected_data.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "util/aes_gcm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace zelvik {
namespace {

namespace fs = std::filesystem;
using platform::linux_impl::kKeyFileSealed;

TEST(KeyFileSealing, RoundTripAcrossInstancesWithPrivateKeyFile) {
  test::TempDir dir;
  auto data = dir / "config" / "app";
  auto blob = platform::key_file_protected_data(data)->seal(util::as_bytes("state text"));
  ASSERT_TRUE(blob);
  ASSERT_EQ(blob->size(), util::kGcmOverhead + 10);
  EXPECT_EQ((*blob)[0], kKeyFileSealed);
  EXPECT_EQ(std::string(util::as_text(*blob)).find("state text"), std::string::npos);

  auto opened = platform::key_file_protected_data(data)->unseal(*blob);
  ASSERT_TRUE(opened);
  EXPECT_EQ(util::as_text(*opened), "state text");

  struct stat st {};
  ASSERT_EQ(::stat((data / "sealing.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
}

TEST(KeyFileSealing, DamagedOrForeignBlobsDoNotOpen) {
  test::TempDir dir;
  auto mine = platform::key_file_protected_data(dir / "me");
  auto blob = mine->seal(util::as_bytes("0123456789")).value();
  // One flipped bit in each part of the frame: version, nonce, ciphertext, tag.
  for (std::size_t at :
       {std::size_t{0}, std::size_t{5}, util::kGcmNonceSize + 3, blob.size() - 1}) {
    SCOPED_TRACE(at);
    auto damaged = blob;
    damaged[at] ^= 0x01;
    EXPECT_FALSE(mine->unseal(damaged));
  }
  EXPECT_FALSE(mine->unseal(std::span(blob).first(util::kGcmOverhead - 1)));
  EXPECT_FALSE(mine->unseal({}));
  EXPECT_FALSE(platform::key_file_protected_data(dir / "another user")->unseal(blob));
  EXPECT_TRUE(mine->unseal(blob));
}

TEST(KeyFileSealing, UnsealNeverCreatesAKey) {
  test::TempDir dir;
  auto blob = platform::key_file_protected_data(dir / "a")->seal(util::as_bytes("x")).value();
  EXPECT_FALSE(platform::key_file_protected_data(dir / "b")->unseal(blob));
  EXPECT_FALSE(fs::exists(dir / "b" / "sealing.key"));
}

TEST(KeyFileSealing, FirstRunsRacingAgreeOnOneKey) {
  test::TempDir dir;
  std::vector<util::SecureBytes> keys(6);
  std::vector<std::thread> runs;
  for (auto& k : keys)
    runs.emplace_back([&] {
      platform::linux_impl::KeyFileStore store(dir / "sealing.key");
      k = store.create().value();
    });
  for (auto& t : runs)
    t.join();
  for (const auto& k : keys)
    EXPECT_EQ(k, keys[0]);
}

TEST(KeyFileSealing, DamagedKeyFileIsRefusedNotReplaced) {
  test::TempDir dir;
  test::write_file(dir / "sealing.key", "short");
  EXPECT_FALSE(platform::key_file_protected_data(dir.path())->seal(util::as_bytes("x")));
  EXPECT_EQ(test::read_file(dir / "sealing.key"), "short");
}

// The system sealing in a process of its own, where the Secret Service is either absent or a
// fresh GNOME Keyring in a private D-Bus session.
class SystemSealing : public ::testing::Test {
protected:
  std::pair<int, std::string> check(const std::vector<std::string>& argv,
                                    const std::vector<std::string>& env) {
    test::Child child(argv, env);
    auto out = child.read_all();
    return {child.wait(), out};
  }
  const std::string checker = ZELVIK_BINARY_DIR "/tests/support/state_tools/zelvik-keyring-check";
  test::TempDir dir;
};

TEST_F(SystemSealing, FallsBackToTheKeyFileWhenNoSecretServiceAnswers) {
  auto [status, out] =
      check({checker, "fallback", (dir / "data").string()},
            {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir / "no-bus").string(), "DISPLAY"});
  EXPECT_EQ(out, "ok\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(SystemSealing, KeepsTheKeyInARealKeyring) {
  if (!test::on_path("gnome-keyring-daemon") || !test::on_path("dbus-run-session"))
    GTEST_SKIP() << "gnome-keyring or dbus-run-session is not installed";
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all);
  const std::string script = "echo -n pw | gnome-keyring-daemon --unlock --components=secrets "
                             ">/dev/null 2>&1 && exec \"$0\" keyring \"$1\"";
  auto [status, out] =
      check({"dbus-run-session", "--", "sh", "-c", script, checker, (dir / "data").string()},
            {"HOME=" + (dir / "home").string(), "XDG_RUNTIME_DIR=" + (dir / "run").string(),
             "XDG_DATA_HOME", "XDG_CONFIG_HOME", "DISPLAY", "WAYLAND_DISPLAY",
             "DBUS_SESSION_BUS_ADDRESS"});
  EXPECT_EQ(out, "ok\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
} // namespace zelvik
