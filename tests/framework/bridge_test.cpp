// Bridge routing when a handler throws: the transport's callback never sees the exception and the
// page still gets exactly one answer.
#include "framework/bridge.h"
#include "framework/page_json.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using namespace zelvik;

namespace {

// Returns the replies in the order they were sent; an empty result means the message was dropped.
// The callback writes to a local vector by reference, so it only suits replies sent before
// handle_message returns.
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
  // The third row answers and then throws, to show that the exception adds no second reply. The
  // last row takes the dispatcher route instead of the plugin one.
  const Case cases[] = {
      {"plugin:test|throws", true, false, true},
      {"plugin:test|throws_other", true, false, false},
      {"plugin:test|answers_then_throws", true, true, true},
      {"dispatched_throws", false, false, true},
  };
  fw::Bridge bridge;
  for (const auto& c : cases) {
    // The case is captured by value, so the stored handler does not depend on the loop variable.
    auto body = [c](fw::Call& call) {
      if (c.answer_first)
        call.reply->ok("done");
      if (c.std_exception)
        throw std::runtime_error("broken handler");
      // An int does not derive from std::exception, so a handler that catches only that type would
      // let it through.
      throw 7;
    };
    if (c.plugin)
      bridge.add_plugin_command(c.name, body);
    else
      bridge.set_dispatcher([body, name = std::string(c.name)](fw::Call& call) {
        // Returning false leaves other names unclaimed, so this dispatcher throws only for its own
        // command.
        if (call.name != name)
          return false;
        body(call);
        return true;
      });
  }
  for (const auto& c : cases) {
    // Plain concatenation gives valid JSON because no name in the table holds a quote or a
    // backslash.
    const std::string msg = std::string(R"({"id":5,"cmd":")") + c.name + R"("})";
    std::vector<std::string> sent;
    ASSERT_NO_THROW(sent = handle(bridge, msg)) << c.name;
    ASSERT_EQ(sent.size(), 1u) << c.name;
    const auto reply = Json::parse(sent[0]);
    EXPECT_EQ(reply["id"], 5) << c.name;
    // For answers_then_throws the single reply is the success sent before the throw; every other
    // row must give the failure text built from its command name.
    EXPECT_EQ(reply["ok"], c.answer_first) << c.name;
    if (!c.answer_first) {
      EXPECT_EQ(reply["value"], fw::abnormal_end_failure(c.name)) << c.name;
    }
  }
}

} // namespace

// Messages that no command may see are answered with the invalid-argument failure of the call,
// before anything copies their arguments; the page's text reaches no handler. A message with an id
// is answered whatever else is wrong with it (the page waits for that id); one without is dropped.
TEST(BridgeRefusals, MalformedTooDeepOrTooLargeMessagesAreAnsweredWithoutRouting) {
  fw::Bridge bridge;
  int routed = 0;
  bridge.set_dispatcher([&](fw::Call& call) {
    ++routed;
    call.reply->ok(nullptr);
    return true;
  });
  // nested(3) gives "[[[]]]", three containers deep with no scalar inside.
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const std::string deep = fw::too_deep_reason();
  struct Case {
    const char* name;
    std::string text;
    std::string answer; // empty: routed
  };
  // The message object and args take up two levels, so nested(kMaxPageJsonDepth - 2) lands exactly
  // on the bound and one more bracket exceeds it. In the size case the data text alone is
  // kMaxPageMessageBytes long, so the JSON around it takes the message over the cap. The reason
  // names the argument at fault, or `args` when the trouble lies outside any single argument.
  const Case cases[] = {
      {"deep argument", R"({"id":1,"cmd":"probe_config","args":{"config":)" + nested(150000) + "}}",
       "invalid args `config` for command `probe_config`: " + deep},
      {"deep in objects of objects",
       [] {
         // Nests 300 objects instead of lists, so that both kinds of container are shown to count
         // towards the depth.
         std::string objects;
         for (int i = 0; i < 300; ++i)
           objects += R"({"k":)";
         return R"({"id":1,"cmd":"c","args":{"a":)" + objects + "1" + std::string(300, '}') + "}}";
       }(),
       "invalid args `a` for command `c`: " + fw::too_deep_reason()},
      {"deep after the call's own keys",
       R"({"args":{"x":1,"config":{"k":)" + nested(1000) + R"(}},"id":1,"cmd":"c"})",
       "invalid args `config` for command `c`: " + deep},
      {"deep outside the arguments", R"({"id":1,"cmd":"c","extra":)" + nested(1000) + "}",
       "invalid args `args` for command `c`: " + deep},
      {"just within the bound",
       R"({"id":1,"cmd":"c","args":{"x":)" + nested(fw::kMaxPageJsonDepth - 2) + "}}", ""},
      {"one level more",
       R"({"id":1,"cmd":"c","args":{"x":)" + nested(fw::kMaxPageJsonDepth - 1) + "}}",
       "invalid args `x` for command `c`: " + deep},
      {"over the size cap",
       R"({"id":1,"cmd":"write_state","args":{"data":")" +
           std::string(fw::kMaxPageMessageBytes, 'a') + R"("}})",
       "invalid args `args` for command `write_state`: the message is larger than " +
           std::to_string(fw::kMaxPageMessageBytes) + " bytes"},
      {"arguments a list", R"({"id":1,"cmd":"c","args":[1]})",
       "invalid args `args` for command `c`: not a JSON object"},
      {"arguments a text", R"({"id":1,"cmd":"c","args":"s"})",
       "invalid args `args` for command `c`: not a JSON object"},
      {"no command name", R"({"id":1,"args":{}})", "bridge message lacks a command name"},
      {"a command name that is not a text", R"({"id":1,"cmd":5})",
       "bridge message lacks a command name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The dispatcher is shared by all rows, so the counter has to start again for each one.
    routed = 0;
    auto sent = handle(bridge, c.text);
    ASSERT_EQ(sent.size(), 1u);
    const auto reply = Json::parse(sent[0]);
    EXPECT_EQ(reply["id"], 1);
    if (c.answer.empty()) {
      EXPECT_EQ(routed, 1);
      EXPECT_EQ(reply["ok"], true);
    } else {
      // Shows that the refusal came before routing, not from a handler.
      EXPECT_EQ(routed, 0);
      EXPECT_EQ(reply["ok"], false);
      EXPECT_EQ(reply["value"], c.answer);
    }
  }
  // A negative id counts as no id. The last two texts are not objects at all, so there is no id to
  // answer to.
  for (std::string_view no_id : {R"({"cmd":"c"})", R"({"id":-1,"cmd":"c"})", "not json", "[1]"})
    EXPECT_TRUE(handle(bridge, no_id).empty()) << no_id;
}
