// The renderer choice of the web view: the GPU paths are turned off only when no GPU render node
// can be opened, and a variable the user set is left as it is.
#include "framework/gtk/renderer_choice.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvik;

namespace {

using Overrides = std::vector<std::pair<std::string, std::string>>;
// The order counts: the test compares whole vectors, so the entries must come in this order. Cases
// that expect fewer pick them from here by index.
const Overrides kAllThree = {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
                             {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
                             {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}};

// One row of the table below. With a null node the folder stays empty and node_mode goes unused.
struct Case {
  const char* name;
  std::map<std::string, std::string> user; // the variables the user set
  const char* node;                        // a file made in the folder, or null
  mode_t node_mode;
  Overrides expected;
};

Overrides overrides_for(const std::map<std::string, std::string>& user,
                        const std::filesystem::path& dri) {
  // The lookup answers null for a variable that is not in the map and an empty string for one set
  // to nothing. The UserSetEmpty case rests on that difference: a variable set to "" still counts
  // as the user's choice. The pointers point into `user`, which outlives the call.
  return fw::gtk::software_rendering_overrides(
      [&user](const char* name) -> const char* {
        auto it = user.find(name);
        return it == user.end() ? nullptr : it->second.c_str();
      },
      dri);
}

class RendererChoice : public testing::TestWithParam<Case> {};

TEST_P(RendererChoice, PicksTheOverrides) {
  const Case& c = GetParam();
  test::TempDir dri;
  if (c.node) {
    // A plain empty file stands for the device, so in these cases its name and whether it opens
    // decide the result. The chmod sets the mode exactly, whatever the umask.
    test::write_file(dri / c.node, "");
    ::chmod((dri / c.node).c_str(), c.node_mode);
  }
  EXPECT_EQ(overrides_for(c.user, dri.path()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RendererChoice,
    testing::Values(
        Case{"NoNodes", {}, nullptr, 0, kAllThree},
        Case{"OnlyAPrimaryNode", {}, "card0", 0600, kAllThree},
        Case{"UsableRenderNode", {}, "renderD128", 0600, {}},
        Case{"UserChoseDmabufOn",
             {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}},
             nullptr,
             0,
             {kAllThree[1], kAllThree[2]}},
        Case{"UserSetEmpty",
             {{"WEBKIT_DISABLE_COMPOSITING_MODE", ""}, {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", ""}},
             nullptr,
             0,
             {kAllThree[0]}},
        Case{"UserChoseOffWithGpu",
             {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}},
             "renderD128",
             0600,
             {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RendererChoice, MissingFolderMeansNoGpu) {
  test::TempDir dir;
  EXPECT_FALSE(fw::gtk::has_usable_render_node(dir / "absent"));
  EXPECT_EQ(overrides_for({}, dir / "absent"), kAllThree);
}

TEST(RendererChoice, UnopenableRenderNodeDoesNotCount) {
  // Permission bits do not stop root, so mode 0 below would not make the open fail.
  if (::geteuid() == 0)
    GTEST_SKIP() << "root opens any file";
  test::TempDir dri;
  test::write_file(dri / "renderD128", "");
  ::chmod((dri / "renderD128").c_str(), 0);
  EXPECT_FALSE(fw::gtk::has_usable_render_node(dri.path()));
}

} // namespace
