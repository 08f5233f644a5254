// The single instance: the first process to claim it is the primary and is told the arguments of
// every later start, which hands them over and ends.
#include "contract/contract_rig.h"
#include "platform/instance_channel.h"
#include "support/second_starts.h"

#include <gtest/gtest.h>

namespace zelvik::contract {
namespace {

const std::string kId = "zvc.instance"; // short: a socket path has a length limit

using test::Inbox;

TEST(SingleInstanceContract, ALaterProcessHandsItsArgumentsToThePrimary) {
  TempDir run; // the session's runtime folder: the user's own
  std::filesystem::permissions(run.path(), std::filesystem::perms::owner_all);
  Inbox inbox;
  auto primary =
      platform::claim_single_instance(kId, run.path(), {{"zelvik-vpn"}, "."}, inbox.sink());
  ASSERT_TRUE(primary) << primary.error();
  ASSERT_TRUE(primary->primary);

  const std::string link = "rirezudiz://add/with space/\xd0\xb6?x=\"1\"";
  auto later = start_helper(helper_program(), {"claim", kId, run.path().string(), link});
  ASSERT_TRUE(later);
  EXPECT_EQ(later->wait(30s), std::optional<int>(0)) << "the later start did not hand over";
  ASSERT_TRUE(inbox.wait_for(1));
  ASSERT_EQ(inbox.got[0].args.size(), 2u);
  EXPECT_EQ(inbox.got[0].args[1], link);
  EXPECT_FALSE(inbox.got[0].cwd.empty());

  // Once the primary stops serving, the next start becomes the primary itself.
  primary->primary.reset();
  auto next = platform::claim_single_instance(kId, run.path(), {{"zelvik-vpn"}, "."}, inbox.sink());
  ASSERT_TRUE(next) << next.error();
  EXPECT_TRUE(next->primary);
}

} // namespace
} // namespace zelvik::contract
