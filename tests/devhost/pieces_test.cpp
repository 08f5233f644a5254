// The dev host's small pieces: the page policy, the bridge token and the headless window.
#include "devhost/bridge_token.h"
#include "devhost/csp.h"
#include "devhost/headless_window.h"

#include <gtest/gtest.h>

using namespace zelvik;

TEST(ExtendConnectSrc, AddsOnlyTheBridgeOriginToConnections) {
  const std::string ws = "ws://127.0.0.1:5000";
  struct Case {
    const char* policy;
    const char* expected;
  };
  // A policy without connect-src lets connections fall back to default-src, and adding the
  // directive ends that fallback, so the default sources are copied into it first. 'none' is
  // dropped because it has no meaning beside another source. Browsers obey the first of two equal
  // directives, so only that one gains the origin.
  const Case cases[] = {
      {"default-src 'self'; connect-src 'self'; img-src data:",
       "default-src 'self'; connect-src 'self' ws://127.0.0.1:5000; img-src data:"},
      {"default-src 'self'", "default-src 'self'; connect-src 'self' ws://127.0.0.1:5000"},
      {"img-src 'self'", "img-src 'self'; connect-src ws://127.0.0.1:5000"},
      {"", "connect-src ws://127.0.0.1:5000"},
      {"connect-src 'none'; script-src 'self'",
       "connect-src ws://127.0.0.1:5000; script-src 'self'"},
      {" CONNECT-SRC https://a ;; connect-src https://b ; ",
       "connect-src https://a ws://127.0.0.1:5000; connect-src https://b"},
      {"default-src 'none'", "default-src 'none'; connect-src ws://127.0.0.1:5000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(devhost::extend_connect_src(c.policy, ws), c.expected) << c.policy;
}

TEST(BridgeToken, IsFreshHexAndComparedExactly) {
  auto a = devhost::random_token();
  auto b = devhost::random_token();
  ASSERT_TRUE(a && b);
  // 32 hex digits at 4 bits each make a token of 128 bits.
  EXPECT_EQ(a->size(), 32u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(devhost::token_matches(*a, *a));
  // Near misses: another token of the same length, one digit short, one digit long, and empty.
  for (std::string other : {*b, a->substr(0, 31), *a + "0", std::string()})
    EXPECT_FALSE(devhost::token_matches(other, *a)) << other;
  // An empty expected token matches nothing, not even an empty offer.
  EXPECT_FALSE(devhost::token_matches("", ""));
}

TEST(HeadlessWindow, KeepsWhatWindowOperationsChange) {
  fw::WindowConfig config;
  devhost::HeadlessWindow w(config);
  EXPECT_EQ(w.label(), "main");
  EXPECT_FALSE(w.is_visible());
  EXPECT_EQ(w.geometry()->width, 1040);
  w.show();
  w.set_focus();
  EXPECT_TRUE(w.is_visible());
  EXPECT_TRUE(w.is_focused());
  w.minimize();
  EXPECT_TRUE(w.is_minimized());
  // Minimizing also takes the focus that set_focus() gave.
  EXPECT_FALSE(w.is_focused());
  w.unminimize();
  w.toggle_maximize();
  EXPECT_TRUE(w.is_maximized());
  w.toggle_maximize();
  EXPECT_FALSE(w.is_maximized());
  w.hide();
  EXPECT_FALSE(w.is_visible());
}

TEST(HeadlessWindow, HoldsTheSizeToTheMinimumLikeAWindowManager) {
  fw::WindowConfig config;
  devhost::HeadlessWindow w(config);
  // The 300x200 request is raised to the default minimum of 900x600, while the position is taken
  // as asked.
  w.set_geometry({10, 20, 300, 200});
  EXPECT_EQ(w.geometry()->width, 900);
  EXPECT_EQ(w.geometry()->height, 600);
  EXPECT_EQ(w.geometry()->x, 10);
  // Compact mode lowers the limits first, then shrinks the window.
  w.set_min_size(300, 200);
  w.set_geometry({10, 20, 300, 200});
  EXPECT_EQ(w.geometry()->width, 300);
  // Raising the minimum resizes the window at once: its width goes from 300 to 900 without another
  // set_geometry().
  w.set_min_size(900, 600);
  EXPECT_EQ(w.geometry()->width, 900);
  w.set_resizable(false);
  w.set_always_on_top(true);
  EXPECT_FALSE(w.is_resizable());
  EXPECT_TRUE(w.is_always_on_top());
}

TEST(HeadlessWindow, CloseAsksItsHandlerAndOtherwiseDestroys) {
  fw::WindowConfig config;
  config.visible = true;
  devhost::HeadlessWindow w(config);
  int asked = 0;
  // With a handler set, close() only asks; the window stays as it was until a handler acts.
  // Clearing the handler makes the next close() destroy it.
  w.set_close_handler([&] { ++asked; });
  w.close();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(w.is_visible());
  w.set_close_handler(nullptr);
  w.close();
  EXPECT_TRUE(w.is_destroyed());
  EXPECT_FALSE(w.is_visible());
  EXPECT_EQ(w.geometry(), std::nullopt);
  // Destruction is final: a later show() must not bring the window back.
  w.show();
  EXPECT_FALSE(w.is_visible());
}
