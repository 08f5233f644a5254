#pragma once
// The texts the state writer stores, one per number, of varying length.
#include <cstdint>
#include <optional>
#include <string>

namespace zelvik::test {

inline std::string writer_text(std::uint64_t n) {
  std::string pad((n * 7919) % 50000, static_cast<char>('a' + n % 26));
  return "{\"n\":" + std::to_string(n) + ",\"pad\":\"" + pad + "\"}";
}

// The number a writer text carries, when it is one.
inline std::optional<std::uint64_t> writer_number(const std::string& text) {
  const std::string head = "{\"n\":";
  if (text.rfind(head, 0) != 0)
    return std::nullopt;
  auto end = text.find(',', head.size());
  if (end == std::string::npos)
    return std::nullopt;
  try {
    return std::stoull(text.substr(head.size(), end - head.size()));
  } catch (...) {
    return std::nullopt;
  }
}

} // namespace zelvik::test
