#include "devhost/csp.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace zelvik::devhost {
namespace {

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!s.empty() && space(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && space(s.back()))
    s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

struct Directive {
  std::string name; // lower case
  std::string text; // as written, trimmed
};

std::vector<Directive> split_policy(std::string_view policy) {
  std::vector<Directive> out;
  while (!policy.empty()) {
    auto semi = policy.find(';');
    auto part = trim(policy.substr(0, semi));
    policy = semi == std::string_view::npos ? std::string_view{} : policy.substr(semi + 1);
    if (part.empty())
      continue;
    auto end = part.find_first_of(" \t\n\r\f");
    out.push_back({lower(part.substr(0, end)), std::string(part)});
  }
  return out;
}

} // namespace

std::string extend_connect_src(std::string_view policy, std::string_view source) {
  auto directives = split_policy(policy);
  // Only the first directive of a name counts; later duplicates are ignored by browsers.
  auto find = [&](std::string_view name) -> Directive* {
    auto it = std::ranges::find(directives, name, &Directive::name);
    return it == directives.end() ? nullptr : &*it;
  };
  auto with_source = [&](std::string_view sources) {
    // 'none' cannot be combined with other sources.
    if (trim(sources).empty() || lower(trim(sources)) == "'none'")
      return std::string(source);
    return std::string(trim(sources)) + " " + std::string(source);
  };
  if (auto* connect = find("connect-src")) {
    connect->text = "connect-src " + with_source(std::string_view(connect->text).substr(11));
  } else {
    auto* fallback = find("default-src");
    std::string sources = fallback ? fallback->text.substr(11) : std::string{};
    directives.push_back({"connect-src", "connect-src " + with_source(sources)});
  }
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty())
      out += "; ";
    out += d.text;
  }
  return out;
}

} // namespace zelvik::devhost
