// What the system tells about the device: a machine identifier, the host name, the system's name
// and version, the processor architecture.
#include "contract/contract_rig.h"
#include "platform/device.h"

#include <gtest/gtest.h>

namespace zelvik::contract {
namespace {

TEST(DeviceContract, DescribesThisMachine) {
  auto d = platform::make_system_device();
  auto id = d->machine_id();
  ASSERT_TRUE(id) << "no machine identifier";
  EXPECT_GE(id->size(), 16u) << *id;
  auto host = d->host_name();
  ASSERT_TRUE(host);
  EXPECT_FALSE(host->empty());
  EXPECT_EQ(d->os(), system_name());
  auto version = d->os_version();
  ASSERT_TRUE(version);
  EXPECT_FALSE(version->empty());
  EXPECT_EQ(d->arch(), "x86_64");
  EXPECT_EQ(d->machine_id(), id) << "the identifier changed between two asks";
}

} // namespace
} // namespace zelvik::contract
