// The system resolver: localhost resolves to a loopback address, names that are not text fail,
// and a lookup that outlives its time-out is answered as failed while it still runs.
#include "contract/contract_rig.h"
#include "platform/resolver.h"
#include "platform/resolver_worker.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>

namespace zelvik::contract {
namespace {

TEST(ResolverContract, LocalhostIsALoopbackAddress) {
  auto r = platform::make_system_resolver()->lookup("localhost", 20s);
  ASSERT_TRUE(r) << r.error();
  auto v4 = *platform::IpAddress::parse("127.0.0.1");
  auto v6 = *platform::IpAddress::parse("::1");
  EXPECT_TRUE(std::any_of(r->begin(), r->end(), [&](const auto& a) { return a == v4 || a == v6; }));
}

TEST(ResolverContract, BadNamesFail) {
  auto resolver = platform::make_system_resolver();
  EXPECT_FALSE(resolver->lookup("", 5s));
  EXPECT_FALSE(resolver->lookup(std::string("local\0host", 10), 5s));
}

TEST(ResolverContract, ALookupPastItsTimeOutFailsWhileItStillRuns) {
  std::promise<void> release;
  auto released = release.get_future().share();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto answer = platform::lookup_with_timeout(
      [released, finished]() -> platform::LookupAnswer {
        released.wait();
        *finished = true;
        return std::vector<platform::IpAddress>{};
      },
      50ms);
  EXPECT_FALSE(answer);
  EXPECT_FALSE(*finished) << "the answer waited for the lookup";
  release.set_value(); // the worker ends on its own; its answer is dropped
}

} // namespace
} // namespace zelvik::contract
