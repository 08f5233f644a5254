#include "fakes/failing_file_ops.h"
#include "fakes/fake_protected_data.h"
#include "lib/state_store.h"
#include "platform/services.h"
#include "support/temp_dir.h"
#include "util/aes_gcm.h"

#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvik {
namespace {

using lib::kStateHeader;
using test::read_file;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

bool has_temp_files(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(util::kTempPrefix))
      return true;
  return false;
}

std::string sealed_file(platform::ProtectedData& sealing, std::string_view text) {
  auto blob = sealing.seal(util::as_bytes(text)).value();
  return std::string(kStateHeader) + std::string(util::as_text(blob));
}

struct Store {
  TempDir dir;
  fs::path data = dir / "config" / "app";
  fakes::FakeProtectedData sealing;
  lib::StateStorage storage() { return {data, sealing}; }
  fs::path file() const { return data / "state.json"; }
};

TEST(StateStore, RoundTrip) {
  const std::string texts[] = {"", R"({"a":1})", "Привет, мир", std::string(200000, 'z')};
  Store s;
  for (const auto& text : texts) {
    SCOPED_TRACE(text.substr(0, 20));
    ASSERT_TRUE(lib::write_state(s.storage(), text));
    auto content = read_file(s.file());
    EXPECT_EQ(content.substr(0, 16), kStateHeader);
    EXPECT_EQ(content.size(), 16 + util::kGcmOverhead + text.size());
    if (!text.empty()) {
      EXPECT_EQ(content.find(text), std::string::npos); // never in the clear
    }
    auto back = lib::read_state(s.storage());
    ASSERT_TRUE(back && *back);
    EXPECT_EQ(**back, text);
  }
  struct stat st {};
  ASSERT_EQ(::stat(s.file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(s.data.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(StateStore, ReadTable) {
  fakes::FakeProtectedData other_user;
  struct Row {
    const char* name;
    std::optional<std::string> file;                  // nullopt: no state.json
    std::optional<std::optional<std::string>> answer; // nullopt: failure
  };
  Store s;
  const Row rows[] = {
      {"absent", std::nullopt, std::optional<std::string>()},
      {"plain json", R"({"a":1})", std::optional<std::string>(R"({"a":1})")},
      {"15 bytes are plain", "zelvik-dpapi-v1", std::optional<std::string>("zelvik-dpapi-v1")},
      {"empty file is plain", "", std::optional<std::string>("")},
      {"header differs in one byte", "zelvik-dpapi-v2\nabc",
       std::optional<std::string>("zelvik-dpapi-v2\nabc")},
      {"sealed", sealed_file(s.sealing, "сохранено"), std::optional<std::string>("сохранено")},
      {"header only", std::string(kStateHeader), std::nullopt},
      {"header and garbage", std::string(kStateHeader) + std::string(40, '\x01'), std::nullopt},
      {"sealed by another user", sealed_file(other_user, R"({"a":1})"), std::nullopt},
      {"plain invalid UTF-8", "{\"a\":\"\xC3\x28\"}", std::nullopt},
      {"plain surrogate", "\xED\xA0\x80", std::nullopt},
      {"sealed invalid UTF-8", sealed_file(s.sealing, "\xC0\xAF"), std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(s.data);
    if (row.file) {
      fs::create_directories(s.data);
      write_file(s.file(), *row.file);
    }
    auto r = lib::read_state(s.storage());
    EXPECT_TRUE(fs::is_directory(s.data));
    ASSERT_EQ(r.has_value(), row.answer.has_value()) << (r ? "" : r.error());
    if (r) {
      EXPECT_EQ(*r, *row.answer);
    }
    if (row.file)
      EXPECT_EQ(read_file(s.file()), *row.file); // reading never changes the file
    else
      EXPECT_FALSE(fs::exists(s.file()));
  }
}

TEST(StateStore, LinkOrOversizedFileIsRefusedAndKept) {
  Store s;
  fs::create_directories(s.data);
  write_file(s.dir / "elsewhere.json", R"({"a":1})");
  struct Row {
    const char* name;
    std::function<void()> make;
  };
  const Row rows[] = {
      {"symbolic link", [&] { fs::create_symlink(s.dir / "elsewhere.json", s.file()); }},
      {"one byte over the cap",
       [&] {
         write_file(s.file(), "{}");
         fs::resize_file(s.file(), lib::kMaxStateFileSize + 1); // sparse, costs no disk
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(s.file());
    row.make();
    const auto before = fs::symlink_status(s.file());
    const auto size = fs::is_symlink(before) ? 0 : fs::file_size(s.file());
    EXPECT_FALSE(lib::read_state(s.storage()));
    EXPECT_EQ(fs::symlink_status(s.file()).type(), before.type());
    if (!fs::is_symlink(before)) {
      EXPECT_EQ(fs::file_size(s.file()), size);
    }
  }
  EXPECT_EQ(read_file(s.dir / "elsewhere.json"), R"({"a":1})");
  // A file of exactly the cap is still read.
  fs::remove(s.file());
  write_file(s.file(), "{}");
  fs::resize_file(s.file(), lib::kMaxStateFileSize);
  auto at_cap = lib::read_state(s.storage());
  ASSERT_TRUE(at_cap && *at_cap);
  EXPECT_EQ((*at_cap)->size(), lib::kMaxStateFileSize);
}

TEST(StateStore, FifoInPlaceOfTheFileIsRefusedAtOnce) {
  Store s;
  fs::create_directories(s.data);
  ASSERT_EQ(::mkfifo(s.file().c_str(), 0600), 0);
  auto read = std::async(std::launch::async, [&] { return lib::read_state(s.storage()); });
  if (read.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    // The read waits for a writer: give it one so that the test ends, and fail.
    int fd = ::open(s.file().c_str(), O_WRONLY | O_NONBLOCK);
    ADD_FAILURE() << "read_state waited on a FIFO";
    if (fd >= 0)
      ::close(fd);
  }
  EXPECT_FALSE(read.get());
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(s.file()))); // left as it is
}

TEST(StateStore, TextTooLargeToReadBackIsNotWrittenAndKeepsTheOld) {
  Store s;
  ASSERT_TRUE(lib::write_state(s.storage(), R"({"old":true})"));
  const auto before = read_file(s.file());
  // The largest text whose sealed file read_state still accepts, and one byte more.
  const std::size_t largest = lib::kMaxStateFileSize - kStateHeader.size() - util::kGcmOverhead;
  std::string text(largest + 1, 'x');
  EXPECT_FALSE(lib::write_state(s.storage(), text));
  EXPECT_EQ(read_file(s.file()), before);
  EXPECT_FALSE(has_temp_files(s.data));

  text.pop_back();
  ASSERT_TRUE(lib::write_state(s.storage(), text));
  EXPECT_EQ(fs::file_size(s.file()), lib::kMaxStateFileSize);
  auto back = lib::read_state(s.storage());
  ASSERT_TRUE(back && *back) << (back ? "" : back.error());
  EXPECT_EQ((*back)->size(), largest);
}

TEST(StateStore, FolderThatCannotBeCreatedFailsBoth) {
  TempDir dir;
  write_file(dir / "plain-file", "x");
  fakes::FakeProtectedData sealing;
  lib::StateStorage storage{dir / "plain-file" / "app", sealing};
  EXPECT_FALSE(lib::read_state(storage));
  EXPECT_FALSE(lib::write_state(storage, "{}"));
  lib::StateStorage unknown{"", sealing};
  EXPECT_FALSE(lib::read_state(unknown));
  EXPECT_FALSE(lib::write_state(unknown, "{}"));
}

TEST(StateStore, FailedWriteAtEachStageKeepsTheOldFile) {
  struct Row {
    const char* stage;
    fakes::FsStage fs_stage;
    bool seal_fails;
  };
  const Row rows[] = {{"create", fakes::FsStage::Create, false},
                      {"seal", fakes::FsStage::None, true},
                      {"write", fakes::FsStage::Write, false},
                      {"flush", fakes::FsStage::Flush, false},
                      {"rename", fakes::FsStage::Rename, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stage);
    Store s;
    ASSERT_TRUE(lib::write_state(s.storage(), R"({"old":true})"));
    write_file(s.data / "state.json.tmp", "legacy");
    const auto before = read_file(s.file());

    fakes::FailingFileOps ops(row.fs_stage);
    s.sealing.fail_seal = row.seal_fails;
    lib::StateStorage storage{s.data, s.sealing, ops};
    EXPECT_FALSE(lib::write_state(storage, R"({"new":true})"));
    EXPECT_EQ(read_file(s.file()), before);
    EXPECT_FALSE(has_temp_files(s.data));
    EXPECT_EQ(read_file(s.data / "state.json.tmp"), "legacy");
  }
}

TEST(StateStore, SuccessfulWriteRemovesLegacyTempAndLeftovers) {
  Store s;
  fs::create_directories(s.data);
  write_file(s.data / "state.json.tmp", "legacy");
  write_file(s.data / (std::string(util::kTempPrefix) + "crashed"), "half");
  ASSERT_TRUE(lib::write_state(s.storage(), "{}"));
  EXPECT_FALSE(fs::exists(s.data / "state.json.tmp"));
  EXPECT_FALSE(has_temp_files(s.data));
}

TEST(StateStore, PlainFileIsReplacedBySealedOnWrite) {
  Store s;
  fs::create_directories(s.data);
  write_file(s.file(), R"({"plain":1})");
  ASSERT_TRUE(lib::write_state(s.storage(), R"({"plain":2})"));
  EXPECT_EQ(read_file(s.file()).substr(0, 16), kStateHeader);
  EXPECT_EQ(lib::read_state(s.storage()).value(), std::optional<std::string>(R"({"plain":2})"));
}

TEST(StateStore, SizeGuardAtFourGiB) {
  EXPECT_TRUE(platform::check_crypt_size(0));
  EXPECT_TRUE(platform::check_crypt_size(0xFFFFFFFFull));
  auto r = platform::check_crypt_size(0x100000000ull);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Application state is too large");
}

TEST(StateStore, DpapiCryptRoundTripAndForeignBlob) {
  fakes::FakeProtectedData me, other;
  auto sealed = platform::dpapi_crypt(me, util::as_bytes("secret"), true);
  ASSERT_TRUE(sealed);
  auto opened = platform::dpapi_crypt(me, *sealed, false);
  ASSERT_TRUE(opened);
  EXPECT_EQ(util::as_text(*opened), "secret");
  EXPECT_FALSE(platform::dpapi_crypt(other, *sealed, false));
}

// The commands, through the dispatcher, as the page calls them.
class StateCommands : public ::testing::Test {
protected:
  StateCommands() {
    fw::AppConfig config;
    config.identifier = "test.zelvik.state";
    app = std::make_unique<fw::Application>(
        config, fw::AppPaths{dir / "data", dir / "cache", {}, {}, {}}, runtime);
    auto services = std::make_shared<platform::Services>();
    services->protected_data = sealing;
    app->set_services(services);
    lib::register_state_commands(table);
  }

  // {ok, value}
  std::pair<bool, OJson> call(const std::string& name, Json args = Json::object()) {
    std::pair<bool, OJson> answer{false, "unanswered"};
    fw::Call c{name, std::move(args), "main",
               std::make_shared<fw::ReplyChannel>([&](bool ok, const OJson& v) {
                 answer = {ok, v};
               })};
    EXPECT_TRUE(table.dispatch(*app, c));
    c.reply.reset();
    return answer;
  }

  TempDir dir;
  fw::Runtime runtime{1, 1};
  std::shared_ptr<fakes::FakeProtectedData> sealing = std::make_shared<fakes::FakeProtectedData>();
  std::unique_ptr<fw::Application> app;
  fw::CommandTable table;
};

TEST_F(StateCommands, AnswerForms) {
  const std::string read_failure(lib::kReadStateFailure), write_failure(lib::kWriteStateFailure);
  EXPECT_EQ(call("read_state"), std::make_pair(true, OJson(nullptr)));
  EXPECT_EQ(call("write_state", {{"data", R"({"k":"v"})"}}), std::make_pair(true, OJson(nullptr)));
  EXPECT_EQ(call("read_state"), std::make_pair(true, OJson(R"({"k":"v"})")));

  auto missing = call("write_state");
  EXPECT_FALSE(missing.first);
  EXPECT_NE(missing.second, OJson(write_failure)); // an argument failure, not the command's text
  EXPECT_FALSE(call("write_state", {{"data", 5}}).first);

  sealing->fail_seal = true;
  EXPECT_EQ(call("write_state", {{"data", "{}"}}), std::make_pair(false, OJson(write_failure)));
  write_file(dir / "data" / "state.json", "\xFF");
  EXPECT_EQ(call("read_state"), std::make_pair(false, OJson(read_failure)));

  app->set_services(nullptr);
  EXPECT_EQ(call("read_state"), std::make_pair(false, OJson(read_failure)));
  EXPECT_EQ(call("write_state", {{"data", "{}"}}), std::make_pair(false, OJson(write_failure)));
}

} // namespace
} // namespace zelvik
