#include "platform/linux/system_device.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zelvik::platform::linux_impl;
namespace fs = std::filesystem;

TEST(SystemDevice, MachineIdFromTheFirstUsableFile) {
  std::string t = (fs::temp_directory_path() / "zv-dev-XXXXXX").string();
  fs::path dir = mkdtemp(t.data());
  std::ofstream(dir / "empty") << " \n";
  std::ofstream(dir / "first") << "aaaa\n";
  std::ofstream(dir / "second") << "bbbb\n";
  struct Case {
    std::vector<fs::path> files;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {{dir / "first", dir / "second"}, "aaaa\n"},
      {{dir / "absent", dir / "second"}, "bbbb\n"},
      {{dir / "empty", dir / "second"}, "bbbb\n"},
      {{dir / "absent", dir / "empty"}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SystemDevice(c.files).machine_id(), c.id);
  fs::remove_all(dir);
}

TEST(SystemDevice, DescribesThisSystem) {
  SystemDevice d;
  EXPECT_EQ(d.os(), "Linux");
  EXPECT_EQ(d.arch(), "x86_64");
  auto v = d.os_version();
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->empty());
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(d.host_name(), std::string(host));
}
