#pragma once
// The relay secret: 16 bytes that Telegram Desktop must present in every connection. Every copy is
// overwritten with zeros before its memory is released.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <openssl/crypto.h>
#include <span>

namespace zelvik::telegram {

inline constexpr std::size_t kSecretSize = 16;

class RelayKey {
public:
  RelayKey() { bytes_.fill(0); }
  explicit RelayKey(std::span<const std::uint8_t, kSecretSize> bytes) {
    std::copy(bytes.begin(), bytes.end(), bytes_.begin());
  }
  RelayKey(const RelayKey&) = default;
  RelayKey& operator=(const RelayKey&) = default;
  ~RelayKey() { wipe(); }

  std::span<const std::uint8_t, kSecretSize> bytes() const { return bytes_; }
  std::span<std::uint8_t, kSecretSize> mutable_bytes() { return bytes_; }
  void wipe() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

private:
  std::array<std::uint8_t, kSecretSize> bytes_;
};

// The shared holder: the last share to go zeroes the bytes (the destructor above).
using SharedKey = std::shared_ptr<const RelayKey>;

} // namespace zelvik::telegram
