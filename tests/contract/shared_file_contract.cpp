// Reading a file that others stay free to change: its size and bytes, "not found" for a missing
// file or folder, a folder or a pipe refused, and the file deletable while it is open.
#include "contract/contract_rig.h"
#include "platform/shared_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace zelvik::contract {
namespace {

using platform::FileReadError;
using platform::open_shared_for_reading;

TEST(SharedFileContract, ReadsSizeAndBytes) {
  test::TempDir dir("zelvik-contract-read");
  std::string content(20000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>(i * 7);
  test::write_file(dir / "f", content);
  auto file = open_shared_for_reading(dir / "f");
  ASSERT_TRUE(file);
  auto size = (*file)->size();
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, content.size());
  std::string got;
  std::vector<std::uint8_t> chunk(8192);
  for (;;) {
    auto n = (*file)->read(chunk);
    ASSERT_TRUE(n);
    if (*n == 0)
      break;
    got.append(reinterpret_cast<const char*>(chunk.data()), *n);
  }
  EXPECT_EQ(got, content);
}

TEST(SharedFileContract, MissingIsNotFoundAndAFolderIsNoFile) {
  test::TempDir dir("zelvik-contract-read");
  auto missing = open_shared_for_reading(dir / "absent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), FileReadError::NotFound);
  auto no_folder = open_shared_for_reading(dir / "absent" / "below");
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), FileReadError::NotFound);
  // A folder opens on some systems; it never reads as a file with a size.
  auto folder = open_shared_for_reading(dir.path());
  if (folder) {
    auto size = (*folder)->size();
    ASSERT_FALSE(size);
    EXPECT_EQ(size.error(), FileReadError::Other);
  } else {
    EXPECT_EQ(folder.error(), FileReadError::Other);
  }
}

#if !defined(_WIN32)
TEST(SharedFileContract, APipeIsNoFileAndOpeningItDoesNotWait) {
  test::TempDir dir("zelvik-contract-read");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  auto pipe = open_shared_for_reading(dir / "pipe"); // no writer: a blocking open never returns
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error(), FileReadError::Other);
}
#endif

TEST(SharedFileContract, OthersMayDeleteTheFileWhileItIsOpen) {
  test::TempDir dir("zelvik-contract-read");
  test::write_file(dir / "f", "rules");
  auto file = open_shared_for_reading(dir / "f");
  ASSERT_TRUE(file);
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::remove(dir / "f", ec)) << ec.message();
}

} // namespace
} // namespace zelvik::contract
