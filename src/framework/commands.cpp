/*
 * Reads typed arguments for page commands and runs the command a call names. dispatch finds the
 * spec and lets its preparer read the arguments through CommandInput; a failure there is sent as
 * the error, otherwise the returned body runs at once or as a task on the runtime. The table has
 * no lock, so add must not overlap with dispatch or lookups on another thread.
 */
#include "framework/commands.h"

#include <cstdio>
#include <cstdlib>

namespace zelvik::fw {

std::string CommandInput::invalid_argument(std::string_view key, std::string_view why) const {
  return invalid_argument_failure(command, key, why);
}

std::string CommandInput::state_not_managed(std::string_view key) const {
  return "state not managed for field `" + std::string(key) + "` on command `" + command + "`";
}

// The pointer refers into the call's own arguments and lasts only as long as they do. A key that
// is present with null passes here and is left to the caller's type check.
Result<const Json*> CommandInput::required(std::string_view key) const {
  auto it = args.find(key);
  if (it == args.end())
    return fail(invalid_argument(key, "missing required key"));
  return &*it;
}

Result<std::string> CommandInput::text(std::string_view key) const {
  ZV_TRY(const Json* v, required(key));
  if (!v->is_string())
    return fail(invalid_argument(key, "expected a string"));
  return v->get<std::string>();
}

Result<bool> CommandInput::boolean(std::string_view key) const {
  ZV_TRY(const Json* v, required(key));
  if (!v->is_boolean())
    return fail(invalid_argument(key, "expected a boolean"));
  return v->get<bool>();
}

Result<std::optional<bool>> CommandInput::optional_bool(std::string_view key) const {
  auto it = args.find(key);
  if (it == args.end() || it->is_null())
    return std::optional<bool>();
  if (!it->is_boolean())
    return fail(invalid_argument(key, "expected a boolean or null"));
  return std::optional<bool>(it->get<bool>());
}

Result<std::uint16_t> CommandInput::u16(std::string_view key) const {
  ZV_TRY(const Json* v, required(key));
  // An integer may be stored as unsigned or signed, so both forms are read. The range is checked
  // at 64 bits before narrowing, as 65536 would otherwise become 0; 70000, -1 and 80.0 all fall
  // through to the one failure below.
  if (v->is_number_unsigned()) {
    auto n = v->get<std::uint64_t>();
    if (n <= 65535)
      return static_cast<std::uint16_t>(n);
  } else if (v->is_number_integer()) {
    auto n = v->get<std::int64_t>();
    if (n >= 0 && n <= 65535)
      return static_cast<std::uint16_t>(n);
  }
  return fail(invalid_argument(key, "expected an integer from 0 to 65535"));
}

Result<Json> CommandInput::value(std::string_view key) const {
  ZV_TRY(const Json* v, required(key));
  return *v;
}

// One value that is not a string fails the whole map, and the failure names the outer key; an
// empty object gives an empty map.
Result<TextMap> CommandInput::text_map(std::string_view key) const {
  ZV_TRY(const Json* v, required(key));
  if (!v->is_object())
    return fail(invalid_argument(key, "expected an object of strings"));
  TextMap out;
  for (auto it = v->begin(); it != v->end(); ++it) {
    if (!it.value().is_string())
      return fail(invalid_argument(key, "expected an object of strings"));
    out.emplace(it.key(), it.value().get<std::string>());
  }
  return out;
}

// Borrowed like the result of required: an asynchronous body can outlive the call's arguments, so
// it must copy what it needs.
Result<const Json*> CommandInput::object(std::string_view key) const {
  ZV_TRY(const Json* v, required(key));
  if (!v->is_object())
    return fail(invalid_argument(key, "expected an object"));
  return v;
}

void CommandTable::add(CommandSpec spec) {
  if (commands_.contains(spec.name)) {
    std::fprintf(stderr, "command %s registered twice\n", spec.name.c_str());
    std::abort();
  }
  order_.push_back(spec.name);
  // Copied because spec is moved in the same emplace; moving spec.name out as the key could leave
  // the stored spec without the name that dispatch logs.
  auto name = spec.name;
  commands_.emplace(std::move(name), std::move(spec));
}

// The pointer stays valid while more commands are added, because map nodes do not move.
const CommandSpec* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  return order_;
}

namespace {
void deliver(fw::ReplyChannel& reply, const Answer& a) {
  if (a)
    reply.ok(*a);
  else
    reply.err(a.error());
}

void log_abnormal(const std::string& name, const char* what) {
  std::fprintf(stderr, "zelvik: command %s ended abnormally: %s\n", name.c_str(), what);
}
} // namespace

bool CommandTable::dispatch(Application& app, fw::Call& call) const {
  const CommandSpec* spec = find(call.name);
  if (!spec)
    return false;
  auto reply = call.reply;
  Result<Body> body = [&]() -> Result<Body> {
    try {
      // The input is gone once prepare returns, so a body must capture the values it read and not
      // the input itself.
      CommandInput input(app, call.args, call.name, call.window);
      return spec->prepare(input);
    } catch (const std::exception& e) {
      log_abnormal(spec->name, e.what());
      return fail("command " + spec->name + " could not read its arguments");
    }
  }();
  if (!body) {
    // Still true after a failure: the name was found, and false would let Bridge::route answer
    // "not found".
    reply->err(OJson(body.error()));
    return true;
  }
  // The kind of body returned decides how it runs; spec->mode is not consulted.
  if (auto* sync = std::get_if<SyncBody>(&*body)) {
    try {
      deliver(*reply, (*sync)());
    } catch (const std::exception& e) {
      log_abnormal(spec->name, e.what());
      deliver(*reply, spec->on_abnormal_end);
    } catch (...) {
      log_abnormal(spec->name, "unknown exception");
      deliver(*reply, spec->on_abnormal_end);
    }
    return true;
  }
  auto async = std::get<AsyncBody>(std::move(*body));
  auto fallback = spec->on_abnormal_end;
  auto name = spec->name;
  // Everything is passed as a parameter because a coroutine keeps its parameters in its frame,
  // whereas captures would die with this temporary lambda at the end of the statement.
  app.runtime().spawn([](AsyncBody b, std::shared_ptr<fw::ReplyChannel> r, Answer fb,
                         std::string n) -> fw::Task<void> {
    try {
      deliver(*r, co_await b());
    } catch (const std::exception& e) {
      log_abnormal(n, e.what());
      deliver(*r, fb);
    } catch (...) {
      log_abnormal(n, "unknown exception");
      deliver(*r, fb);
    }
  }(std::move(async), std::move(reply), std::move(fallback), std::move(name)));
  return true;
}

} // namespace zelvik::fw
