#include "framework/page_json.h"

namespace zelvik::fw {

BoundedJson parse_bounded(std::string_view text, int max_depth) {
  BoundedJson out;
  // path[i]: the key under which the container at level i + 1 sits in its parent.
  std::vector<std::string> path;
  // The callback's depth is the number of containers open around the event.
  auto keep = [&](int depth, Json::parse_event_t event, Json& parsed) {
    using E = Json::parse_event_t;
    switch (event) {
    case E::object_start:
    case E::array_start:
      if (out.too_deep)
        return false;
      if (depth >= max_depth) {
        out.too_deep = true;
        path.resize(std::size_t(depth));
        out.deep_path = path;
        return false;
      }
      path.resize(std::size_t(depth));
      if (event == E::array_start)
        path.emplace_back();
      return true;
    case E::key:
      path.resize(std::size_t(depth));
      if (depth > 0 && parsed.is_string())
        path[std::size_t(depth) - 1] = parsed.get<std::string>();
      return true;
    default:
      return true;
    }
  };
  out.value = Json::parse(text, keep, false);
  return out;
}

std::string too_deep_reason() {
  return "nested deeper than " + std::to_string(kMaxPageJsonDepth) + " levels";
}

Result<Json> parse_page_json(std::string_view text) {
  auto parsed = parse_bounded(text);
  if (parsed.value.is_discarded())
    return fail("not JSON");
  if (parsed.too_deep)
    return fail(too_deep_reason());
  return std::move(parsed.value);
}

} // namespace zelvik::fw
