#pragma once
// An IPv4 or IPv6 address as a value (no port), parsed from and printed as canonical text.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvik::platform {

struct IpAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{}; // IPv4 uses the first four

  static std::optional<IpAddress> parse(std::string_view text);
  std::string text() const;
  bool operator==(const IpAddress&) const = default;
};

} // namespace zelvik::platform
