// The relay's settings from the build profiles: the product reaches Telegram's own addresses, the
// test profile only loopback ones.
#include "framework/app_config.h"
#include "framework/application.h"
#include "support/temp_dir.h"
#include "telegram/relay_setup.h"

#include <gtest/gtest.h>

namespace zelvik::telegram {
namespace {

fw::AppConfig profile(const char* name) {
  auto c = fw::parse_app_config(test::read_file(std::string(ZELVIK_SOURCE_DIR) + "/config/" + name));
  EXPECT_TRUE(c) << name;
  return *c;
}

TEST(RelaySetup, TheProductProfileKeepsTelegramsAddresses) {
  fw::Runtime rt(1, 1);
  fw::Application app(profile("default.json"), fw::AppPaths{}, rt);
  auto env = relay_environment(app, nullptr);
  EXPECT_EQ(env.upstream->port, 443);
  EXPECT_EQ(env.upstream->ws_fallback, "149.154.167.220");
  std::vector<std::pair<int, std::string>> got;
  for (const auto& d : env.upstream->data_centres)
    got.emplace_back(d.number, d.tcp_address);
  std::vector<std::pair<int, std::string>> want;
  for (const auto& d : default_data_centres())
    want.emplace_back(d.number, d.tcp_address);
  EXPECT_EQ(got, want);
  EXPECT_FALSE(env.upstream->resolve); // the system resolver
}

TEST(RelaySetup, TheTestProfileNeverLeavesTheLoopback) {
  fw::Runtime rt(1, 1);
  fw::Application app(profile("test.json"), fw::AppPaths{}, rt);
  auto env = relay_environment(app, nullptr, 4443);
  EXPECT_EQ(env.upstream->port, 4443);
  auto loopback = [](const std::string& a) { return a.rfind("127.", 0) == 0; };
  EXPECT_TRUE(loopback(env.upstream->ws_fallback));
  for (const auto& d : env.upstream->data_centres)
    EXPECT_TRUE(loopback(d.tcp_address)) << d.number;
  ASSERT_TRUE(env.upstream->resolve);
  for (const auto& a : env.upstream->resolve("kws2." + env.upstream->ws_suffix))
    EXPECT_TRUE(a.is_loopback());
}

} // namespace
} // namespace zelvik::telegram
