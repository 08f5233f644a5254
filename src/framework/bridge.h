#pragma once
// The command bridge between the page and the native side.
//
// Wire format (the same on every transport; frontend/src/framework speaks it):
//   page -> native  {"id": <uint>, "cmd": "<name>", "args": {...}}
//   native -> page  {"id": <uint>, "ok": true|false, "value": <json>}      reply to one call
//                   {"event": "<name>", "payload": <json>}                  event
// Framework commands (window operations and plug-ins) use names of the form "plugin:<area>|<op>"
// and are served by handlers registered here; every other name goes to the application dispatcher.
#include "framework/json.h"
#include "util/result.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelvik::fw {

class Application;

// Answers one call exactly once. Later answers are ignored; a channel dropped without an answer
// answers a framework failure so that the page never waits for ever.
class ReplyChannel {
public:
  using Sink = std::function<void(bool ok, const OJson& value)>;
  explicit ReplyChannel(Sink sink) : sink_(std::move(sink)) {}
  ~ReplyChannel();
  ReplyChannel(const ReplyChannel&) = delete;
  ReplyChannel& operator=(const ReplyChannel&) = delete;

  bool ok(const OJson& value) { return answer(true, value); }
  bool err(const OJson& value) { return answer(false, value); }
  bool answered() const { return answered_.load(); }

private:
  bool answer(bool ok, const OJson& value);
  Sink sink_;
  std::atomic<bool> answered_{false};
};

struct Call {
  std::string name;
  Json args = Json::object();
  std::string window = "main";
  std::shared_ptr<ReplyChannel> reply;
};

// The largest message a page may send, on every transport.
inline constexpr std::size_t kMaxPageMessageBytes = 1024 * 1024;

struct PageMessage {
  std::uint64_t id = 0;
  std::string cmd;
  Json args = Json::object();
  // Set when the message is refused before anything reads its arguments (no command name,
  // arguments that are not an object or nested deeper than kMaxPageJsonDepth, a message over
  // kMaxPageMessageBytes): the call is answered with this failure and never reaches a command.
  std::optional<std::string> refusal;
};

// The message's id, name and arguments; a text that is not a call (no id to answer) is a failure.
Result<PageMessage> parse_page_message(std::string_view text);
std::string reply_message(std::uint64_t id, bool ok, const OJson& value);
std::string event_message(std::string_view event, const OJson& payload);

class Bridge {
public:
  // Answers true when it took the call (and will answer it).
  using Dispatcher = std::function<bool(Call&)>;
  using PluginHandler = std::function<void(Call&)>;
  using EventSink = std::function<void(const std::string& message)>;

  void set_dispatcher(Dispatcher d);
  void add_plugin_command(std::string name, PluginHandler h);

  // Routes one call: plug-in commands first, then the dispatcher, else "not found". Never throws:
  // a handler that throws gets its call answered as a failure.
  void route(Call call);

  // Parses one message from a page and routes it; `send` carries the reply text back to that page.
  // A message without an id (or that is not JSON) is dropped: there is nothing to answer. A
  // refused message is answered with its refusal.
  void handle_message(std::string_view text, const std::string& window,
                      std::function<void(std::string)> send);

  // Transports register where events go; emit reaches all of them.
  int add_event_sink(EventSink sink);
  void remove_event_sink(int id);
  void emit(std::string_view event, const OJson& payload);

private:
  std::mutex m_;
  Dispatcher dispatcher_;
  std::map<std::string, PluginHandler, std::less<>> plugins_;
  std::map<int, EventSink> sinks_;
  int next_sink_ = 1;
};

// The wording of framework failures is ours; the page only shows them as failed calls.
std::string not_found_failure(std::string_view name);
std::string invalid_argument_failure(std::string_view command, std::string_view key,
                                     std::string_view why);
std::string abnormal_end_failure(std::string_view name);

} // namespace zelvik::fw
