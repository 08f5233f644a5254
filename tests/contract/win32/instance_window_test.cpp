// The Windows single instance in detail: the primary serves a message-only window that start-up
// finds by its class and title, and that window takes only our tagged WM_COPYDATA from a sender
// window of the same user, within the size cap.
#include "contract/contract_rig.h"
#include "platform/instance_channel.h"
#include "platform/win32/win32_startup.h"
#include "platform/win32/win32_text.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace zelvik::platform {
namespace {

// Each test its own identifier: CTest runs them as parallel processes.
const std::string kFound = "invalid.zelvik.contract.found";
const std::string kFiltered = "invalid.zelvik.contract.filtered";
// Has to equal the tag the window accepts; if the two drift apart, the first send of the filter
// test fails.
constexpr ULONG_PTR kForwardTag = 0x5A56'5331;

// Holds the claim for the length of a test, with a sink that drops whatever is handed over.
// Resetting claim->primary ends the serving early.
struct Primary {
  explicit Primary(const std::string& id)
      : claim(claim_single_instance(id, {}, {{"zelvik-vpn"}, "."}, [](SecondStart) {})) {}
  Result<Claim> claim;
};

// Message-only windows are left out of an ordinary top-level search, so HWND_MESSAGE is given as
// the parent. Class and title are the identifier plus a suffix each.
HWND find_window(const std::string& id) {
  return ::FindWindowExW(HWND_MESSAGE, nullptr, win32::wide(id + "-sic")->c_str(),
                         win32::wide(id + "-siw")->c_str());
}

// WM_COPYDATA is sent, not posted, because the bytes need to stay valid only until the call
// returns. The answer starts as FALSE, so a send that fails or passes 5000 ms reads like a
// refusal.
LRESULT send(HWND target, HWND sender, ULONG_PTR tag, const std::string& bytes) {
  COPYDATASTRUCT cds{tag, DWORD(bytes.size()), const_cast<char*>(bytes.data())};
  DWORD_PTR answer = FALSE;
  ::SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(sender),
                        reinterpret_cast<LPARAM>(&cds), SMTO_BLOCK, 5000, &answer);
  return LRESULT(answer);
}

TEST(InstanceWindow, ThePrimaryIsFoundAsAMessageOnlyWindow) {
  Primary p(kFound);
  ASSERT_TRUE(p.claim) << p.claim.error();
  ASSERT_TRUE(p.claim->primary);
  HWND window = find_window(kFound);
  ASSERT_NE(window, nullptr);
  auto pid = make_win32_instance_discovery()->find_primary(kFound);
  ASSERT_TRUE(pid) << "start-up does not find the primary";
  EXPECT_EQ(*pid, ::GetCurrentProcessId());
  p.claim->primary.reset();
  EXPECT_FALSE(make_win32_instance_discovery()->find_primary(kFound));
}

TEST(InstanceWindow, OnlyTaggedMessagesOfOurUserWithinTheCapAreTaken) {
  Primary p(kFiltered);
  ASSERT_TRUE(p.claim) << p.claim.error();
  ASSERT_TRUE(p.claim->primary);
  HWND window = find_window(kFiltered);
  ASSERT_NE(window, nullptr);
  // The built-in STATIC class needs no registration, and a window made by this process belongs to
  // the same user as the primary.
  HWND sender = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(sender, nullptr);
  const std::string good = R"({"args":["zelvik-vpn","rirezudiz://add/x"],"cwd":"C:\\"})";
  // The accepted message goes first: it shows that the window answers, so each later FALSE can be
  // put down to the one thing changed in that send.
  EXPECT_EQ(send(window, sender, kForwardTag, good), TRUE);
  EXPECT_EQ(send(window, nullptr, kForwardTag, good), FALSE) << "no sender window";
  EXPECT_EQ(send(window, sender, kForwardTag + 1, good), FALSE) << "another program's tag";
  EXPECT_EQ(send(window, sender, kForwardTag, "not json"), FALSE);
  // The filler alone is as long as the cap and the JSON around it takes it over. The text stays
  // well formed, so its size is what sets it apart from the accepted message.
  std::string big =
      R"({"args":["zelvik-vpn",")" + std::string(kMaxForwardedBytes, 'a') + R"("],"cwd":"C:\\"})";
  EXPECT_EQ(send(window, sender, kForwardTag, big), FALSE) << "over the cap";
  ::DestroyWindow(sender);
}

} // namespace
} // namespace zelvik::platform
