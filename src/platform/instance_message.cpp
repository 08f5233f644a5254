#include "platform/instance_message.h"

#include <nlohmann/json.hpp>

namespace zelvik::platform {

Result<std::string> encode_second_start(const SecondStart& start) {
  nlohmann::json msg = {{"args", start.args}, {"cwd", start.cwd}};
  std::string text = msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (text.size() > kMaxForwardedBytes)
    return fail("the arguments are too long to hand over");
  return text;
}

std::optional<SecondStart> decode_second_start(std::string_view text) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("args") || !j["args"].is_array() || !j.contains("cwd") ||
      !j["cwd"].is_string())
    return std::nullopt;
  SecondStart s;
  for (const auto& a : j["args"]) {
    if (!a.is_string())
      return std::nullopt;
    s.args.push_back(a.get<std::string>());
  }
  s.cwd = j["cwd"].get<std::string>();
  return s;
}

} // namespace zelvik::platform
