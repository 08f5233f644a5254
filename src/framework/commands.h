#pragma once
// The command dispatcher: the table of page commands, typed argument extraction and the rule that
// every call is answered exactly once, in the command's own failure form even when its body throws.
//
// A command is registered with a preparer that reads its arguments and states in parameter order
// (the first failure is a framework failure and the body never runs) and answers the body to run:
// synchronous bodies run inside dispatch() on the caller's thread, asynchronous ones become a task
// on the runtime.
#include "framework/application.h"
#include "framework/bridge.h"
#include "framework/json.h"
#include "util/result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zelvik::fw {

// A command's answer: a value, or a failure value (a text, a CommandError record, or null).
using Answer = std::expected<OJson, OJson>;
inline Answer ok(OJson v = nullptr) {
  return Answer(std::move(v));
}
inline Answer failure(OJson v = nullptr) {
  return std::unexpected(std::move(v));
}

using TextMap = std::map<std::string, std::string>;

class CommandInput {
public:
  CommandInput(Application& app, const Json& args, std::string command, std::string window)
      : app(app), args(args), command(std::move(command)), window(std::move(window)) {}

  Result<std::string> text(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  // null and absent both mean "not given".
  Result<std::optional<bool>> optional_bool(std::string_view key) const;
  // A JSON integer 0..65535; floats (even 80.0), negatives and larger values are refused.
  Result<std::uint16_t> u16(std::string_view key) const;
  Result<Json> value(std::string_view key) const;
  Result<TextMap> text_map(std::string_view key) const;
  // An object argument, for record types whose commands check the fields themselves.
  Result<const Json*> object(std::string_view key) const;

  template <class T> Result<std::shared_ptr<T>> state(std::string_view key) const {
    if (auto s = app.try_state<T>())
      return s;
    return fail(state_not_managed(key));
  }

  std::string invalid_argument(std::string_view key, std::string_view why) const;
  std::string state_not_managed(std::string_view key) const;

  Application& app;
  const Json& args;
  std::string command;
  std::string window;

private:
  Result<const Json*> required(std::string_view key) const;
};

using SyncBody = std::function<Answer()>;
using AsyncBody = std::function<fw::Task<Answer>()>;
using Body = std::variant<SyncBody, AsyncBody>;
using Preparer = std::function<Result<Body>(const CommandInput&)>;

enum class Mode { Sync, Async };

struct CommandSpec {
  std::string name;
  Mode mode;
  // What the call answers when the body throws or its task ends abnormally.
  Answer on_abnormal_end;
  Preparer prepare;
};

class CommandTable {
public:
  // A name registered twice is a programming error and stops the program.
  void add(CommandSpec spec);
  // Answers true when the name is in the table; the call is then answered exactly once.
  bool dispatch(Application& app, fw::Call& call) const;
  std::vector<std::string> names() const;
  const CommandSpec* find(std::string_view name) const;

private:
  std::map<std::string, CommandSpec, std::less<>> commands_;
  std::vector<std::string> order_;
};

// Helpers for preparers.
inline Result<Body> sync_body(SyncBody b) {
  return Body(std::move(b));
}
inline Result<Body> async_body(AsyncBody b) {
  return Body(std::move(b));
}

} // namespace zelvik::fw
