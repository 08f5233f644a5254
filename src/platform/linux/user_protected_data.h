#pragma once
// Sealing for the current user on Linux: AES-256-GCM (see util/aes_gcm.h) with a key from the
// Secret Service, or from the key file when no Secret Service answers. The blob's version byte
// names the key holder, so data sealed while the keyring was away still opens when it is back.
#include "platform/linux/key_store.h"
#include "platform/protected_data.h"

#include <mutex>
#include <optional>

namespace zelvik::platform::linux_impl {

inline constexpr std::uint8_t kKeyringSealed = 1;
inline constexpr std::uint8_t kKeyFileSealed = 2;

class UserProtectedData final : public ProtectedData {
public:
  // `keyring` may be null (no Secret Service is tried).
  UserProtectedData(std::unique_ptr<KeyStore> keyring, std::unique_ptr<KeyStore> key_file)
      : keyring_(std::move(keyring)), key_file_(std::move(key_file)) {}

  Result<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t> plain) override;
  Result<util::SecureBytes> unseal(std::span<const std::uint8_t> blob) override;

private:
  struct Slot {
    KeyStore* store;
    std::optional<util::SecureBytes> key;
    std::string unavailable; // set once the store failed; it is not asked again
  };
  // The key of a slot, created when `create` is set and none is stored.
  Result<util::SecureBytes> key_of(Slot& slot, bool create);
  void note_fallback();

  std::unique_ptr<KeyStore> keyring_, key_file_;
  std::mutex m_;
  Slot keyring_slot_{keyring_.get(), {}, keyring_ ? "" : "no Secret Service is used"};
  Slot file_slot_{key_file_.get(), {}, {}};
  bool fallback_noted_ = false;
};

} // namespace zelvik::platform::linux_impl
