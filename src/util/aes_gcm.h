#pragma once
// AES-256-GCM sealing of byte strings. Blob = version byte ‖ 12-byte random nonce ‖ ciphertext ‖
// 16-byte tag; the version byte is authenticated with the content.
#include "util/result.h"
#include "util/secure_buffer.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zelvik::util {

inline constexpr std::size_t kAesKeySize = 32;
inline constexpr std::size_t kGcmNonceSize = 12;
inline constexpr std::size_t kGcmTagSize = 16;
inline constexpr std::size_t kGcmOverhead = 1 + kGcmNonceSize + kGcmTagSize;

Result<std::vector<std::uint8_t>> aes_gcm_seal(std::span<const std::uint8_t> key,
                                               std::uint8_t version,
                                               std::span<const std::uint8_t> plain);

// Fails for a wrong key, a damaged blob or a blob too short to hold the frame.
Result<SecureBytes> aes_gcm_open(std::span<const std::uint8_t> key,
                                 std::span<const std::uint8_t> blob);

// A fresh random key.
Result<SecureBytes> random_aes_key();

} // namespace zelvik::util
