// The renderer choice of the web view: the DMA-BUF renderer is turned off only when no GPU render
// node can be opened and the user has not chosen.
#include "framework/gtk/renderer_choice.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvik;

namespace {

struct Case {
  const char* name;
  const char* user_value;
  const char* node; // a file made in the folder, or null
  mode_t node_mode;
  std::optional<std::string> expected;
};

class RendererChoice : public testing::TestWithParam<Case> {};

TEST_P(RendererChoice, PicksTheOverride) {
  const Case& c = GetParam();
  test::TempDir dri;
  if (c.node) {
    test::write_file(dri / c.node, "");
    ::chmod((dri / c.node).c_str(), c.node_mode);
  }
  EXPECT_EQ(fw::gtk::dmabuf_renderer_override(c.user_value, dri.path()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RendererChoice,
    testing::Values(Case{"NoNodes", nullptr, nullptr, 0, "1"},
                    Case{"OnlyAPrimaryNode", nullptr, "card0", 0600, "1"},
                    Case{"UsableRenderNode", nullptr, "renderD128", 0600, std::nullopt},
                    Case{"UserChoseOn", "0", nullptr, 0, std::nullopt},
                    Case{"UserSetEmpty", "", nullptr, 0, std::nullopt},
                    Case{"UserChoseOffWithGpu", "1", "renderD128", 0600, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RendererChoice, MissingFolderMeansNoGpu) {
  test::TempDir dir;
  EXPECT_FALSE(fw::gtk::has_usable_render_node(dir / "absent"));
  EXPECT_EQ(fw::gtk::dmabuf_renderer_override(nullptr, dir / "absent"), "1");
}

TEST(RendererChoice, UnopenableRenderNodeDoesNotCount) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "root opens any file";
  test::TempDir dri;
  test::write_file(dri / "renderD128", "");
  ::chmod((dri / "renderD128").c_str(), 0);
  EXPECT_FALSE(fw::gtk::has_usable_render_node(dri.path()));
}

} // namespace
