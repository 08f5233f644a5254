// Route questions: the loopback interface by name, and the best route toward 127.0.0.1 leaves
// through it.
#include "contract/contract_rig.h"
#include "platform/routes.h"

#include <gtest/gtest.h>

namespace zelvik::contract {
namespace {

TEST(RoutesContract, BestInterfaceTowardLoopback) {
  auto routes = platform::make_system_route_query();
  auto lo = routes->interface_index(loopback_interface());
  ASSERT_TRUE(lo) << "no interface named " << loopback_interface();
  auto best = routes->best_interface_index(*platform::IpAddress::parse("127.0.0.1"));
  ASSERT_TRUE(best);
  if (!wine_version().empty())
    GTEST_SKIP() << "Wine " << wine_version()
                 << " answers the default route's interface for 127.0.0.1, not the loopback; a "
                    "real Windows machine shows the route";
  EXPECT_EQ(*best, *lo);
  EXPECT_FALSE(routes->interface_index("no-such-interface-zv"));
  EXPECT_FALSE(routes->interface_index(""));
}

} // namespace
} // namespace zelvik::contract
