#include "platform/linux/user_protected_data.h"

#include "platform/linux/key_file.h"
#include "platform/linux/secret_service_key.h"
#include "util/aes_gcm.h"

#include <cstdio>

namespace zelvik::platform {

namespace linux_impl {

Result<util::SecureBytes> UserProtectedData::key_of(Slot& slot, bool create) {
  if (slot.key)
    return *slot.key;
  if (!slot.unavailable.empty())
    return fail(slot.unavailable);
  auto loaded = slot.store->load();
  if (!loaded) {
    slot.unavailable = loaded.error();
    return fail(slot.unavailable);
  }
  if (*loaded) {
    slot.key = std::move(**loaded);
    return *slot.key;
  }
  if (!create)
    return fail("no sealing key is stored in " + slot.store->describe());
  auto made = slot.store->create();
  if (!made) {
    slot.unavailable = made.error();
    return fail(slot.unavailable);
  }
  slot.key = std::move(*made);
  return *slot.key;
}

void UserProtectedData::note_fallback() {
  if (fallback_noted_ || !keyring_)
    return;
  fallback_noted_ = true;
  std::fprintf(stderr,
               "zelvik: the Secret Service is not available (%s); the sealing key is kept in %s, "
               "readable only by this user\n",
               keyring_slot_.unavailable.c_str(), key_file_->describe().c_str());
}

Result<std::vector<std::uint8_t>> UserProtectedData::seal(std::span<const std::uint8_t> plain) {
  std::lock_guard lk(m_);
  if (auto key = key_of(keyring_slot_, true))
    return util::aes_gcm_seal(*key, kKeyringSealed, plain);
  note_fallback();
  ZV_TRY(util::SecureBytes key, key_of(file_slot_, true));
  return util::aes_gcm_seal(key, kKeyFileSealed, plain);
}

Result<util::SecureBytes> UserProtectedData::unseal(std::span<const std::uint8_t> blob) {
  if (blob.empty())
    return fail("sealed data is empty");
  std::lock_guard lk(m_);
  Slot* slot = nullptr;
  if (blob[0] == kKeyringSealed) {
    slot = &keyring_slot_;
  } else if (blob[0] == kKeyFileSealed) {
    slot = &file_slot_;
  } else {
    return fail("unknown sealed format");
  }
  ZV_TRY(util::SecureBytes key, key_of(*slot, false));
  return util::aes_gcm_open(key, blob);
}

} // namespace linux_impl

std::shared_ptr<ProtectedData> system_protected_data(const std::string& app_id,
                                                     const std::filesystem::path& key_dir) {
  using namespace linux_impl;
  return std::make_shared<UserProtectedData>(
      std::make_unique<SecretServiceKeyStore>(app_id, key_dir, std::chrono::seconds(5)),
      std::make_unique<KeyFileStore>(key_dir / "sealing.key"));
}

std::shared_ptr<ProtectedData> key_file_protected_data(const std::filesystem::path& key_dir) {
  using namespace linux_impl;
  return std::make_shared<UserProtectedData>(
      nullptr, std::make_unique<KeyFileStore>(key_dir / "sealing.key"));
}

} // namespace zelvik::platform
