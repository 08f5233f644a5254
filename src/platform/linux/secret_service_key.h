#pragma once
// The sealing key held by the Secret Service (GNOME Keyring, KWallet) through libsecret, as 64 hex
// digits in an item whose attribute `application` is the application identifier.
//
// Nothing here ever prompts: items of locked collections are not read, and a new key goes only
// into an unlocked default collection; otherwise the store answers a failure and the caller falls
// back to the key file. Every call also runs under a cancellable that fires after `timeout`, since
// a keyring can otherwise wait forever.
#include "platform/linux/key_store.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace zelvik::platform::linux_impl {

class SecretServiceKeyStore final : public KeyStore {
public:
  // `lock_dir` (an existing or creatable folder of the user) serialises key creation between
  // processes, so that two first runs do not store two keys.
  SecretServiceKeyStore(std::string app_id, std::filesystem::path lock_dir,
                        std::chrono::milliseconds timeout)
      : app_id_(std::move(app_id)), lock_dir_(std::move(lock_dir)), timeout_(timeout) {}
  Result<std::optional<util::SecureBytes>> load() override;
  Result<util::SecureBytes> create() override;
  std::string describe() const override { return "the Secret Service"; }

private:
  std::string app_id_;
  std::filesystem::path lock_dir_;
  std::chrono::milliseconds timeout_;
};

} // namespace zelvik::platform::linux_impl
