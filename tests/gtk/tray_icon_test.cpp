// The tray icon's image files: each new image is a new file (so that the host reloads it), the
// one before it goes, and the last one goes with the icon.
#include "lib/tray_icons.h"
#include "platform/linux/gtk/gtk_shell.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <string>
#include <vector>

using namespace zelvik;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> images(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    names.push_back(e.path().filename().string());
  return names;
}

TEST(GtkTrayIcon, KeepsOneImageFileAndRemovesItWhenItGoes) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (run under xvfb-run)";
  test::TempDir dir{"zelvik-tray"};
  const fs::path icons = dir / "tray";
  auto host = platform::make_gtk_tray_host(icons.string());
  platform::TraySpec spec;
  spec.id = "zelvik-tray-test";
  const auto png = lib::tray_icon_png(false);
  spec.icon_png.assign(png.begin(), png.end());
  spec.tooltip = "Zelvik VPN";
  auto icon = host->create(spec);
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(images(icons).size(), 1u);
  ASSERT_TRUE((*icon)->set_icon_png(lib::tray_icon_png(true)));
  ASSERT_TRUE((*icon)->set_icon_png(lib::tray_icon_png(false)));
  EXPECT_EQ(images(icons).size(), 1u) << testing::PrintToString(images(icons));
  icon->reset();
  EXPECT_TRUE(images(icons).empty()) << testing::PrintToString(images(icons));
}

} // namespace
