// What Wine cannot stand in for: each test shows what it can and names, as its skip reason, what
// only a real Windows machine with a user at it shows.
#include "platform/elevation.h"

#include <gtest/gtest.h>

namespace zelvik::platform {
namespace {

TEST(LeftToWindows, ElevatedLaunchThroughTheConsentPrompt) {
  auto elevation = make_system_elevation();
  (void)elevation->is_elevated(); // answers from the token, without any prompt
  GTEST_SKIP() << "the UAC consent prompt of ShellExecuteW \"runas\" needs a user at a real "
                  "Windows desktop";
}

TEST(LeftToWindows, PageInTheWebView) {
  GTEST_SKIP() << "the WebView2 runtime is not part of Wine";
}

TEST(LeftToWindows, TrustOfARealAuthenticodeSignature) {
  GTEST_SKIP() << "WinVerifyTrust needs Windows' root store and a file signed by a real "
                  "certificate";
}

TEST(LeftToWindows, ClickOnATrayBalloon) {
  GTEST_SKIP() << "a click on the tray's notification balloon needs the Windows shell and a user";
}

} // namespace
} // namespace zelvik::platform
