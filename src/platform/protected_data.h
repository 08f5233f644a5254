#pragma once
// Sealing of byte strings for the current user: what one user seals, another cannot open. The
// role DPAPI plays on Windows. Implementations are safe to call from any thread.
#include "util/result.h"
#include "util/secure_buffer.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zelvik::platform {

class ProtectedData {
public:
  virtual ~ProtectedData() = default;
  virtual Result<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t> plain) = 0;
  // Fails for data sealed by another user or damaged data.
  virtual Result<util::SecureBytes> unseal(std::span<const std::uint8_t> blob) = 0;
};

// The system's sealing. On Linux: AES-256-GCM with a random key held by the Secret Service under
// the application identifier, or, when no Secret Service answers, in a key file in `key_dir`
// readable only by the user.
std::shared_ptr<ProtectedData> system_protected_data(const std::string& app_id,
                                                     const std::filesystem::path& key_dir);

// The same sealing with the key file only, never the Secret Service: for hosts and tests whose data
// folder is their own (the dev host), so that no key lands in the user's keyring.
std::shared_ptr<ProtectedData> key_file_protected_data(const std::filesystem::path& key_dir);

// Sealing works on inputs below 4 GiB only.
Status check_crypt_size(std::uint64_t size);

// Seals (protect) or unseals bytes for the current user; the answer is a fresh buffer.
Result<util::SecureBytes> dpapi_crypt(ProtectedData& sealing, std::span<const std::uint8_t> bytes,
                                      bool protect);

} // namespace zelvik::platform
