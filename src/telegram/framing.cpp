#include "telegram/framing.h"

#include "telegram/relay_config.h"

namespace zelvik::telegram {

FirstByte read_first_byte(Tag tag, std::uint8_t b) {
  if (tag == Tag::Abridged && (b & 0x7F) != 0x7F)
    return {1, static_cast<std::size_t>(b & 0x7F) * 4};
  return {4, 0};
}

std::size_t read_long_header(Tag tag, std::span<const std::uint8_t, 4> h) {
  const std::uint32_t x = static_cast<std::uint32_t>(h[0]) | (static_cast<std::uint32_t>(h[1]) << 8) |
                          (static_cast<std::uint32_t>(h[2]) << 16) |
                          (static_cast<std::uint32_t>(h[3]) << 24);
  const std::uint64_t len = tag == Tag::Abridged ? static_cast<std::uint64_t>(x >> 8) * 4 : x;
  return static_cast<std::size_t>(len & 0x7FFFFFFFu);
}

bool acceptable_payload(std::size_t length) {
  return length != 0 && length <= kMaxPayload;
}

bool PacketBudget::try_take(std::uint64_t n) {
  std::uint64_t have = left_.load();
  while (have >= n)
    if (left_.compare_exchange_weak(have, have - n))
      return true;
  return false;
}

} // namespace zelvik::telegram
