#pragma once
// Sealing with an in-memory key: each instance stands for one user, so data sealed by one fails to
// open in another. Sealing can be made to fail.
#include "platform/protected_data.h"

#include <atomic>

namespace zelvik::fakes {

class FakeProtectedData final : public platform::ProtectedData {
public:
  FakeProtectedData();
  Result<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t> plain) override;
  Result<util::SecureBytes> unseal(std::span<const std::uint8_t> blob) override;

  std::atomic<bool> fail_seal{false};
  std::atomic<int> seals{0};

private:
  util::SecureBytes key_;
};

} // namespace zelvik::fakes
