/*
 * Runs probe commands through a real command table, application and runtime, and checks what
 * reaches the reply channel. Each call gets a shared record whose promise delivers the first
 * answer and whose counter reveals any further ones. A command reads its arguments first and only
 * then builds a body, and body_runs tells whether that body ran. Synchronous commands answer
 * inside dispatch, while asynchronous ones have to be waited for through the future.
 */
#include "framework/application.h"
#include "framework/commands.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace zelvik;
using namespace zelvik::fw;

namespace {

struct Recorded {
  // Holds the first answer only; count includes the later ones, which a promise cannot take.
  std::promise<std::pair<bool, OJson>> answer;
  int count = 0;
};

fw::Call make_call(std::string name, Json args, std::shared_ptr<Recorded> rec) {
  fw::Call c;
  c.name = std::move(name);
  c.args = std::move(args);
  c.reply = std::make_shared<fw::ReplyChannel>([rec](bool ok, const OJson& v) {
    // A second set_value would throw std::future_error, so repeated answers are just counted for
    // the test to find.
    if (rec->count++ == 0)
      rec->answer.set_value({ok, v});
  });
  return c;
}

struct SomeState {
  int value = 0;
};

class DispatcherTest : public ::testing::Test {
protected:
  // The Application constructor is given runtime, so runtime has to be declared before app below;
  // members are built in declaration order whatever this list says.
  DispatcherTest() : runtime(2, 2), app(fw::AppConfig{}, fw::AppPaths{}, runtime) {
    // A table of probe commands, one per argument type, each recording what its body saw.
    table.add({"echo_text", fw::Mode::Sync, fw::failure(), [this](const fw::CommandInput& in) -> Result<fw::Body> {
                 // Arguments are read here, outside the body, so a bad one returns a failure
                 // before there is a body to run.
                 ZV_TRY(auto t, in.text("value"));
                 return fw::sync_body([this, t] {
                   ++body_runs;
                   return fw::ok(t);
                 });
               }});
    table.add({"echo_bool", fw::Mode::Sync, fw::failure(), [this](const fw::CommandInput& in) -> Result<fw::Body> {
                 ZV_TRY(auto b, in.boolean("enabled"));
                 return fw::sync_body([this, b] {
                   ++body_runs;
                   return fw::ok(b);
                 });
               }});
    table.add({"echo_opt", fw::Mode::Sync, fw::failure(), [this](const fw::CommandInput& in) -> Result<fw::Body> {
                 ZV_TRY(auto b, in.optional_bool("reconnecting"));
                 return fw::sync_body([this, b] {
                   ++body_runs;
                   // Separates three inputs: true and false come back as they are, while a missing
                   // key and an explicit null both become "not given".
                   return fw::ok(b ? OJson(*b) : OJson("not given"));
                 });
               }});
    table.add({"echo_port", fw::Mode::Async, fw::failure(), [this](const fw::CommandInput& in) -> Result<fw::Body> {
                 ZV_TRY(auto p, in.u16("port"));
                 return fw::async_body([this, p]() -> fw::Task<fw::Answer> {
                   // Counted before the answer is sent, so a test that has received the answer
                   // sees the increment.
                   ++body_runs;
                   co_return fw::ok(p);
                 });
               }});
    table.add({"echo_map", fw::Mode::Sync, fw::failure(), [this](const fw::CommandInput& in) -> Result<fw::Body> {
                 ZV_TRY(auto m, in.text_map("headers"));
                 return fw::sync_body([this, m] {
                   ++body_runs;
                   return fw::ok(OJson(m.size()));
                 });
               }});
    table.add({"two_args", fw::Mode::Sync, fw::failure(), [this](const fw::CommandInput& in) -> Result<fw::Body> {
                 ZV_TRY(auto a, in.text("first"));
                 // The value is checked and then dropped. It is read after `first`, so when both
                 // are wrong the failure concerns `first`.
                 ZV_TRY_VOID(in.u16("second"));
                 return fw::sync_body([this] {
                   ++body_runs;
                   return fw::ok();
                 });
               }});
    table.add({"with_state", fw::Mode::Sync, fw::failure(), [this](const fw::CommandInput& in) -> Result<fw::Body> {
                 // Looked up on each call, so state added between two calls is found by the
                 // second.
                 ZV_TRY(auto s, in.state<SomeState>("some"));
                 return fw::sync_body([this, s] {
                   ++body_runs;
                   return fw::ok(s->value);
                 });
               }});
    table.add({"sync_throws", fw::Mode::Sync, fw::failure("Не удалось выполнить действие."),
               [](const fw::CommandInput&) -> Result<fw::Body> {
                 return fw::sync_body([]() -> fw::Answer { throw std::runtime_error("boom"); });
               }});
    table.add(
        {"async_throws", fw::Mode::Async, fw::failure(nullptr), [](const fw::CommandInput&) -> Result<fw::Body> {
           return fw::async_body([]() -> fw::Task<fw::Answer> {
             throw std::bad_alloc();
             // Never reached, but this co_return is what makes the lambda a coroutine. Without it
             // the exception would leave the plain call instead of being raised inside the task.
             co_return fw::ok();
           });
         }});
  }

  // Dispatches and waits for the single answer.
  std::pair<bool, OJson> call(const std::string& name, Json args, bool* handled = nullptr) {
    auto rec = std::make_shared<Recorded>();
    auto fut = rec->answer.get_future();
    auto c = make_call(name, std::move(args), rec);
    bool h = table.dispatch(app, c);
    if (handled)
      *handled = h;
    if (!h)
      return {false, OJson("unhandled")};
    // Drops this function's hold on the channel, so that a call nobody else keeps is answered by
    // the channel's destruction and not left pending.
    c.reply.reset();
    EXPECT_EQ(fut.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto out = fut.get();
    return out;
  }

  fw::Runtime runtime;
  fw::Application app;
  fw::CommandTable table;
  std::atomic<int> body_runs{0};
};

struct ArgCase {
  const char* command;
  const char* args;
  bool ok;
  const char* answer; // JSON of the answer when ok
};

// Every row gets a fresh fixture, so body_runs starts at zero for each.
class ArgumentTypes : public DispatcherTest, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(ArgumentTypes, AcceptsOnlyTheDeclaredJsonType) {
  const auto& p = GetParam();
  auto [ok, value] = call(p.command, Json::parse(p.args));
  EXPECT_EQ(ok, p.ok) << p.command << " " << p.args << " -> " << value.dump();
  if (p.ok) {
    EXPECT_EQ(value, OJson::parse(p.answer));
    EXPECT_EQ(body_runs, 1);
  } else {
    // An argument failure is a text message whatever failure form the command declares.
    EXPECT_TRUE(value.is_string());
    EXPECT_EQ(body_runs, 0) << "the body must not run after an argument failure";
  }
}

// 65535 is the largest u16, so 70000 and -1 are out of range. 80.0 is refused although it is
// whole, because JSON parses it as a floating-point number. Null is accepted only for the optional
// argument, and an undeclared key such as "extra" is ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentTypes,
    ::testing::Values(ArgCase{"echo_text", R"({"value":"x"})", true, R"("x")"},
                      ArgCase{"echo_text", R"({"value":1})", false, ""},
                      ArgCase{"echo_text", R"({})", false, ""},
                      ArgCase{"echo_bool", R"({"enabled":true})", true, "true"},
                      ArgCase{"echo_bool", R"({"enabled":"true"})", false, ""},
                      ArgCase{"echo_bool", R"({"enabled":1})", false, ""},
                      ArgCase{"echo_bool", R"({"enabled":null})", false, ""},
                      ArgCase{"echo_opt", R"({})", true, R"("not given")"},
                      ArgCase{"echo_opt", R"({"reconnecting":null})", true, R"("not given")"},
                      ArgCase{"echo_opt", R"({"reconnecting":false})", true, "false"},
                      ArgCase{"echo_opt", R"({"reconnecting":"yes"})", false, ""},
                      ArgCase{"echo_port", R"({"port":0})", true, "0"},
                      ArgCase{"echo_port", R"({"port":65535})", true, "65535"},
                      ArgCase{"echo_port", R"({"port":70000})", false, ""},
                      ArgCase{"echo_port", R"({"port":-1})", false, ""},
                      ArgCase{"echo_port", R"({"port":80.5})", false, ""},
                      ArgCase{"echo_port", R"({"port":80.0})", false, ""},
                      ArgCase{"echo_port", R"({"port":"80"})", false, ""},
                      ArgCase{"echo_map", R"({"headers":{"a":"1","b":""}})", true, "2"},
                      ArgCase{"echo_map", R"({"headers":{"a":1}})", false, ""},
                      ArgCase{"echo_map", R"({"headers":[]})", false, ""},
                      ArgCase{"echo_text", R"({"value":"kept","extra":42})", true, R"("kept")"}));

TEST_F(DispatcherTest, NamesMatchExactly) {
  // Starts as true so that the first check passes only if dispatch really reported false.
  bool handled = true;
  call("Echo_text", Json::object(), &handled);
  EXPECT_FALSE(handled);
  call("echo_text ", Json::object(), &handled);
  EXPECT_FALSE(handled);
}

TEST_F(DispatcherTest, FirstBadArgumentIsTheOneReported) {
  // Both arguments are wrong: 1 is not a text and 70000 does not fit a u16. The message has to
  // name the one read first.
  auto [ok, value] = call("two_args", Json::parse(R"({"first":1,"second":70000})"));
  EXPECT_FALSE(ok);
  EXPECT_NE(value.get<std::string>().find("`first`"), std::string::npos) << value.dump();
  EXPECT_EQ(body_runs, 0);
}

TEST_F(DispatcherTest, MissingStateIsAFrameworkFailure) {
  auto [ok, value] = call("with_state", Json::object());
  EXPECT_FALSE(ok);
  EXPECT_NE(value.get<std::string>().find("some"), std::string::npos);
  // The same command now succeeds with 5, with no need to register it again.
  app.manage(std::make_shared<SomeState>(SomeState{5}));
  EXPECT_EQ(call("with_state", Json::object()), std::make_pair(true, OJson(5)));
}

TEST_F(DispatcherTest, SynchronousCommandAnswersBeforeDispatchReturns) {
  auto rec = std::make_shared<Recorded>();
  auto c = make_call("echo_text", Json::parse(R"({"value":"now"})"), rec);
  ASSERT_TRUE(table.dispatch(app, c));
  // Read without waiting and while c still holds the channel, so the answer can only have come
  // from the body run inside dispatch.
  EXPECT_EQ(rec->count, 1);
}

TEST_F(DispatcherTest, ThrowingBodiesAnswerOnceInTheirFailureForm) {
  EXPECT_EQ(call("sync_throws", Json::object()),
            std::make_pair(false, OJson("Не удалось выполнить действие.")));
  auto rec = std::make_shared<Recorded>();
  auto fut = rec->answer.get_future();
  {
    auto c = make_call("async_throws", Json::object(), rec);
    ASSERT_TRUE(table.dispatch(app, c));
  }
  ASSERT_EQ(fut.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(fut.get(), std::make_pair(false, OJson(nullptr)));
  // Shut down before count is read, because count is a plain int that a worker thread may have
  // written.
  runtime.shutdown();
  EXPECT_EQ(rec->count, 1);
}

TEST(ReplyChannel, AnswersExactlyOnceAndNeverLeavesACallHanging) {
  int answers = 0;
  bool last_ok = true;
  {
    fw::ReplyChannel r([&](bool ok, const OJson&) {
      ++answers;
      last_ok = ok;
    });
    EXPECT_TRUE(r.ok(1));
    EXPECT_FALSE(r.err(2));
  }
  // The refused err(2) sent nothing, and neither did destroying a channel that had already
  // answered.
  EXPECT_EQ(answers, 1);
  {
    fw::ReplyChannel dropped([&](bool ok, const OJson&) {
      ++answers;
      last_ok = ok;
    });
  }
  // The second channel was destroyed unanswered, and its destructor sent a failure, so the total
  // goes from 1 to 2.
  EXPECT_EQ(answers, 2);
  EXPECT_FALSE(last_ok);
}

} // namespace
