// Bridge routing when a handler throws: the transport's callback never sees the exception and the
// page still gets exactly one answer.
#include "framework/bridge.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using namespace zelvik;

namespace {

std::vector<std::string> handle(fw::Bridge& bridge, std::string_view text) {
  std::vector<std::string> sent;
  bridge.handle_message(text, "main", [&](std::string reply) { sent.push_back(std::move(reply)); });
  return sent;
}

TEST(BridgeRouting, AThrowingHandlerIsAnsweredOnceAsAFailure) {
  struct Case {
    const char* name;
    bool plugin;
    bool answer_first;
    bool std_exception;
  };
  const Case cases[] = {
      {"plugin:test|throws", true, false, true},
      {"plugin:test|throws_other", true, false, false},
      {"plugin:test|answers_then_throws", true, true, true},
      {"dispatched_throws", false, false, true},
  };
  fw::Bridge bridge;
  for (const auto& c : cases) {
    auto body = [c](fw::Call& call) {
      if (c.answer_first)
        call.reply->ok("done");
      if (c.std_exception)
        throw std::runtime_error("broken handler");
      throw 7;
    };
    if (c.plugin)
      bridge.add_plugin_command(c.name, body);
    else
      bridge.set_dispatcher([body, name = std::string(c.name)](fw::Call& call) {
        if (call.name != name)
          return false;
        body(call);
        return true;
      });
  }
  for (const auto& c : cases) {
    const std::string msg = std::string(R"({"id":5,"cmd":")") + c.name + R"("})";
    std::vector<std::string> sent;
    ASSERT_NO_THROW(sent = handle(bridge, msg)) << c.name;
    ASSERT_EQ(sent.size(), 1u) << c.name;
    const auto reply = Json::parse(sent[0]);
    EXPECT_EQ(reply["id"], 5) << c.name;
    EXPECT_EQ(reply["ok"], c.answer_first) << c.name;
    if (!c.answer_first) {
      EXPECT_EQ(reply["value"], fw::abnormal_end_failure(c.name)) << c.name;
    }
  }
}

} // namespace
