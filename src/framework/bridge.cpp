/*
 * Turns page text into calls, finds the handler for each call, and writes replies and events back
 * as text. handle_message parses the text, ties the id and `send` together in a ReplyChannel, and
 * passes the Call to route, which answers "not found" when no handler takes it. The handlers and
 * event sinks share one mutex that is held only while they are stored or copied, so they run
 * unlocked and may call back into the Bridge.
 */
#include "framework/bridge.h"

#include "framework/json_writer.h"
#include "framework/page_json.h"

#include <cstdio>

namespace zelvik::fw {

// Runs when the last holder of the channel lets go, so the sink may be called on whichever thread
// that happens.
ReplyChannel::~ReplyChannel() {
  if (!answered_.load())
    answer(false, OJson("command ended without an answer"));
}

bool ReplyChannel::answer(bool ok, const OJson& value) {
  // The exchange tests and claims in one atomic step: of two threads answering at once, only one
  // sees false and reaches the sink. Claiming before the sink runs also makes an answer given from
  // inside the sink a late one.
  if (answered_.exchange(true))
    return false;
  if (sink_)
    sink_(ok, value);
  return true;
}

Result<PageMessage> parse_page_message(std::string_view text) {
  // An oversized message is read only for its id and name: nothing below the top level is kept.
  const bool oversized = text.size() > kMaxPageMessageBytes;
  BoundedJson parsed = parse_bounded(text, oversized ? 1 : kMaxPageJsonDepth);
  Json& j = parsed.value;
  if (j.is_discarded() || !j.is_object())
    return fail("bridge message is not a JSON object");
  auto id = j.find("id");
  // An id of -1, 1.5 or "1" counts as missing, since a reply could not carry it back as the same
  // unsigned number.
  if (id == j.end() || !id->is_number_unsigned())
    return fail("bridge message lacks an id");
  // From here on the message has an id, so whatever else is wrong with it is answered.
  PageMessage m;
  m.id = id->get<std::uint64_t>();
  auto cmd = j.find("cmd");
  if (cmd == j.end() || !cmd->is_string()) {
    m.refusal = "bridge message lacks a command name";
    return m;
  }
  m.cmd = cmd->get<std::string>();
  // Tested before too_deep: an oversized message was parsed with a depth limit of 1, so its
  // ordinary arguments may look too deep, and the size is the reason to report.
  if (oversized) {
    m.refusal = invalid_argument_failure(m.cmd, "args",
                                         "the message is larger than " +
                                             std::to_string(kMaxPageMessageBytes) + " bytes");
    return m;
  }
  if (parsed.too_deep) {
    const auto& at = parsed.deep_path;
    // Names the argument at fault when the path shows one: args/filter/x gives "filter", while a
    // path that stops at args or starts elsewhere gives "args".
    std::string key = at.size() >= 2 && at[0] == "args" && !at[1].empty() ? at[1] : "args";
    m.refusal = invalid_argument_failure(m.cmd, key, too_deep_reason());
    return m;
  }
  // Absent or null arguments leave m.args as the empty object, so handlers can look up keys
  // without checking its type.
  if (auto a = j.find("args"); a != j.end() && !a->is_null()) {
    if (!a->is_object()) {
      m.refusal = invalid_argument_failure(m.cmd, "args", "not a JSON object");
      return m;
    }
    m.args = std::move(*a);
  }
  return m;
}

std::string reply_message(std::uint64_t id, bool ok, const OJson& value) {
  std::string out = "{\"id\":";
  out += std::to_string(id);
  out += ok ? ",\"ok\":true,\"value\":" : ",\"ok\":false,\"value\":";
  append_json(out, value);
  out += '}';
  return out;
}

std::string event_message(std::string_view event, const OJson& payload) {
  std::string out = "{\"event\":";
  append_json_string(out, event);
  out += ",\"payload\":";
  append_json(out, payload);
  out += '}';
  return out;
}

std::string not_found_failure(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

std::string invalid_argument_failure(std::string_view command, std::string_view key,
                                     std::string_view why) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(why);
}

std::string abnormal_end_failure(std::string_view name) {
  return "command " + std::string(name) + " ended abnormally";
}

void Bridge::set_dispatcher(Dispatcher d) {
  std::lock_guard lk(m_);
  dispatcher_ = std::move(d);
}

void Bridge::add_plugin_command(std::string name, PluginHandler h) {
  std::lock_guard lk(m_);
  plugins_[std::move(name)] = std::move(h);
}

void Bridge::route(Call call) {
  PluginHandler plugin;
  Dispatcher dispatcher;
  {
    // Copies are taken so that the handler runs without the lock: one that registers a command or
    // emits an event would otherwise deadlock on this mutex. The copy also survives a replacement
    // made meanwhile.
    std::lock_guard lk(m_);
    if (auto it = plugins_.find(call.name); it != plugins_.end())
      plugin = it->second;
    dispatcher = dispatcher_;
  }
  // The transports call this from a GTK signal handler or an io_context handler: an exception
  // must not leave here. A call whose handler threw is answered as a framework failure (unless
  // the handler answered before it threw).
  try {
    if (plugin) {
      plugin(call);
      return;
    }
    if (dispatcher && dispatcher(call))
      return;
    call.reply->err(OJson(not_found_failure(call.name)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelvik: call %s ended with an exception: %s\n", call.name.c_str(),
                 e.what());
    call.reply->err(OJson(abnormal_end_failure(call.name)));
  } catch (...) {
    std::fprintf(stderr, "zelvik: call %s ended with an exception\n", call.name.c_str());
    call.reply->err(OJson(abnormal_end_failure(call.name)));
  }
}

void Bridge::handle_message(std::string_view text, const std::string& window,
                            std::function<void(std::string)> send) {
  auto msg = parse_page_message(text);
  if (!msg)
    return;
  Call call;
  call.name = std::move(msg->cmd);
  call.args = std::move(msg->args);
  call.window = window;
  auto id = msg->id;
  // The sink owns the id and `send`, so a handler may keep the channel and answer after
  // handle_message has returned.
  call.reply = std::make_shared<ReplyChannel>(
      [id, send = std::move(send)](bool ok, const OJson& v) { send(reply_message(id, ok, v)); });
  if (msg->refusal) {
    call.reply->err(OJson(*msg->refusal));
    return;
  }
  route(std::move(call));
}

// Ids count up from 1 and are not reused after a removal, so removing an old id twice cannot hit a
// newer sink.
int Bridge::add_event_sink(EventSink sink) {
  std::lock_guard lk(m_);
  int id = next_sink_++;
  sinks_[id] = std::move(sink);
  return id;
}

void Bridge::remove_event_sink(int id) {
  std::lock_guard lk(m_);
  sinks_.erase(id);
}

void Bridge::emit(std::string_view event, const OJson& payload) {
  std::vector<EventSink> sinks;
  {
    // Sinks are called from a copy so that they may add or remove sinks themselves; one removed
    // after the copy still gets this event.
    std::lock_guard lk(m_);
    for (auto& [_, s] : sinks_)
      sinks.push_back(s);
  }
  auto text = event_message(event, payload);
  for (auto& s : sinks)
    s(text);
}

} // namespace zelvik::fw
