#include "fakes/failing_file_ops.h"
#include "support/temp_dir.h"
#include "util/atomic_file.h"
#include "util/secure_buffer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace zelvik {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

std::vector<std::string> temp_files(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(util::kTempPrefix))
      out.push_back(e.path().filename().string());
  return out;
}

TEST(AtomicFile, ReplacesWholeFileWithPrivateMode) {
  TempDir dir;
  auto target = dir / "f";
  write_file(target, "old content that is longer");
  ASSERT_TRUE(util::write_file_replacing(target, util::as_bytes("new")));
  EXPECT_EQ(read_file(target), "new");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(temp_files(dir.path()).empty());
}

TEST(AtomicFile, RetriesInterruptedAndShortWrites) {
  TempDir dir;
  fakes::FailingFileOps ops;
  ops.interrupted_writes = 3;
  ops.max_write = 7;
  std::string content(1000, 'x');
  content += "end";
  ASSERT_TRUE(util::write_file_replacing(dir / "f", util::as_bytes(content), ops));
  EXPECT_EQ(read_file(dir / "f"), content);
}

TEST(AtomicFile, FailedStageKeepsTargetAndLeavesNoTempFile) {
  for (auto stage : {fakes::FsStage::Create, fakes::FsStage::Lock, fakes::FsStage::Write,
                     fakes::FsStage::Flush, fakes::FsStage::Rename}) {
    SCOPED_TRACE(static_cast<int>(stage));
    TempDir dir;
    write_file(dir / "f", "old");
    fakes::FailingFileOps ops(stage);
    EXPECT_FALSE(util::write_file_replacing(dir / "f", util::as_bytes("new"), ops));
    EXPECT_FALSE(util::write_file_no_replace(dir / "g", util::as_bytes("new"), ops));
    EXPECT_EQ(read_file(dir / "f"), "old");
    EXPECT_FALSE(fs::exists(dir / "g"));
    EXPECT_TRUE(temp_files(dir.path()).empty());
  }
}

TEST(AtomicFile, NoReplaceKeepsTheExistingFile) {
  TempDir dir;
  auto target = dir / "key";
  auto first = util::write_file_no_replace(target, util::as_bytes("first"));
  auto second = util::write_file_no_replace(target, util::as_bytes("second"));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, util::Placed::Written);
  EXPECT_EQ(*second, util::Placed::AlreadyExisted);
  EXPECT_EQ(read_file(target), "first");
  EXPECT_TRUE(temp_files(dir.path()).empty());
}

TEST(AtomicFile, ConcurrentNoReplaceWritersAgreeOnOneWinner) {
  TempDir dir;
  auto target = dir / "key";
  std::vector<std::thread> writers;
  std::vector<util::Placed> placed(8);
  for (std::size_t i = 0; i < placed.size(); ++i)
    writers.emplace_back([&, i] {
      placed[i] = util::write_file_no_replace(target, util::as_bytes(std::to_string(i))).value();
    });
  for (auto& t : writers)
    t.join();
  EXPECT_EQ(std::count(placed.begin(), placed.end(), util::Placed::Written), 1);
  auto winner = std::find(placed.begin(), placed.end(), util::Placed::Written) - placed.begin();
  EXPECT_EQ(read_file(target), std::to_string(winner));
}

TEST(AtomicFile, SuccessfulWriteSweepsDeadTempFilesButNotLiveOnes) {
  TempDir dir;
  auto dead = dir / (std::string(util::kTempPrefix) + "left-by-a-crash");
  write_file(dead, "partial");
  write_file(dir / "unrelated.tmp", "keep");
  auto live = util::TempFile::create_in(dir.path());
  ASSERT_TRUE(live);
  ASSERT_TRUE(live->write_all(util::as_bytes("in progress")));

  ASSERT_TRUE(util::write_file_replacing(dir / "f", util::as_bytes("new")));
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live->path()));
  EXPECT_TRUE(fs::exists(dir / "unrelated.tmp"));

  ASSERT_TRUE(live->flush());
  ASSERT_TRUE(util::persist_replacing(std::move(*live), dir / "g"));
  EXPECT_EQ(read_file(dir / "g"), "in progress");
  EXPECT_TRUE(temp_files(dir.path()).empty());
}

TEST(AtomicFile, FailedPersistHandsBackTheTempFile) {
  TempDir dir;
  fakes::FailingFileOps ops(fakes::FsStage::Rename);
  auto tmp = util::TempFile::create_in(dir.path(), ops);
  ASSERT_TRUE(tmp);
  auto path = tmp->path();
  auto r = util::persist_replacing(std::move(*tmp), dir / "f");
  ASSERT_FALSE(r);
  EXPECT_TRUE(fs::exists(path));
  r.error().file.discard();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(dir / "f"));
}

} // namespace
} // namespace zelvik
