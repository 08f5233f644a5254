/*
 * Produces reference results with the JSON library itself and compares results more strictly than
 * the library's ==. A bounded parse yields a value plus the place where nesting first went too
 * far, and same_bounded checks all of that, leaving the value to the recursive same_json.
 */
#include "support/json_reference.h"

#include <cstring>

namespace zelvik::test {

fw::BoundedJson reference_parse_bounded(std::string_view text, int max_depth) {
  fw::BoundedJson out;
  // path[i]: the key under which the container at level i + 1 sits in its parent.
  std::vector<std::string> path;
  // The callback's depth is the number of containers open around the event.
  auto keep = [&](int depth, Json::parse_event_t event, Json& parsed) {
    using E = Json::parse_event_t;
    switch (event) {
    case E::object_start:
    case E::array_start:
      // Once the limit is hit, later containers are dropped too, so deep_path keeps naming the
      // first one.
      if (out.too_deep)
        return false;
      // With max_depth 2, {"a":{"b":[1]}} opens containers at depths 0 and 1; the array arrives at
      // depth 2 and is refused with deep_path {"a","b"}.
      if (depth >= max_depth) {
        out.too_deep = true;
        path.resize(std::size_t(depth));
        out.deep_path = path;
        return false;
      }
      // Shrinking removes keys left by deeper siblings already closed. Array elements have no key,
      // so an array's level holds an empty string.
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
  // The false turns exceptions off: malformed text gives a discarded value.
  out.value = Json::parse(text, keep, false);
  return out;
}

std::string reference_dump(const OJson& value) {
  return value.dump(-1, ' ', false, OJson::error_handler_t::replace);
}

bool same_json(const Json& a, const Json& b) {
  // Needed first because the library's == treats 1 and 1.0 as equal.
  if (a.type() != b.type())
    return false;
  switch (a.type()) {
  case Json::value_t::object: {
    const auto& x = a.get_ref<const Json::object_t&>();
    const auto& y = b.get_ref<const Json::object_t&>();
    if (x.size() != y.size())
      return false;
    for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
      if (i->first != j->first || !same_json(i->second, j->second))
        return false;
    return true;
  }
  case Json::value_t::array: {
    const auto& x = a.get_ref<const Json::array_t&>();
    const auto& y = b.get_ref<const Json::array_t&>();
    if (x.size() != y.size())
      return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (!same_json(x[i], y[i]))
        return false;
    return true;
  }
  case Json::value_t::number_float: {
    const double x = a.get<double>(), y = b.get<double>();
    // Unlike ==, this tells 0.0 from -0.0 and accepts two NaNs with the same bits.
    return std::memcmp(&x, &y, sizeof x) == 0;
  }
  case Json::value_t::discarded:
    // The library's == calls two discarded values unequal.
    return true;
  default:
    return a == b;
  }
}

bool same_bounded(const fw::BoundedJson& a, const fw::BoundedJson& b) {
  return same_json(a.value, b.value) && a.too_deep == b.too_deep && a.deep_path == b.deep_path;
}

} // namespace zelvik::test
