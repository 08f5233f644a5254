// Where the client looks for its session bus, and that it never asks for one to be started.
#include "platform/linux/session_bus.h"

#include <gtest/gtest.h>

namespace zelvik::platform {
namespace {

TEST(SessionBus, ChoosesTheBusInUseOrNoneNeverAnAutolaunch) {
  const auto sockets = [](const std::string& path) { return path == "/run/user/1000/bus"; };
  struct Case {
    const char* name;
    std::optional<std::string> address, runtime_dir;
    SessionBusChoice expected;
  };
  const Case cases[] = {
      {"address set", "unix:path=/tmp/b", "/run/user/1000", {true, std::nullopt}},
      {"address disabled", "disabled:", std::nullopt, {false, std::nullopt}},
      {"runtime bus socket", std::nullopt, "/run/user/1000", {true, "unix:path=/run/user/1000/bus"}},
      {"empty address, runtime bus", "", "/run/user/1000", {true, "unix:path=/run/user/1000/bus"}},
      {"runtime folder without a bus", std::nullopt, "/run/user/0", {false, "disabled:"}},
      {"relative runtime folder", std::nullopt, "run/user/1000", {false, "disabled:"}},
      {"nothing at all", std::nullopt, std::nullopt, {false, "disabled:"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(choose_session_bus(c.address, c.runtime_dir, sockets), c.expected) << c.name;
}

} // namespace
} // namespace zelvik::platform
