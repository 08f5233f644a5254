/*
 * Both directions go through the AES-GCM helpers with one key drawn at construction, and a refused
 * seal still raises the count of attempts.
 */
#include "fakes/fake_protected_data.h"

#include "util/aes_gcm.h"

namespace zelvik::fakes {

FakeProtectedData::FakeProtectedData() : key_(util::random_aes_key().value()) {}

Result<std::vector<std::uint8_t>> FakeProtectedData::seal(std::span<const std::uint8_t> plain) {
  ++seals;
  if (fail_seal)
    return fail("sealing refused");
  return util::aes_gcm_seal(key_, 0x7F, plain);
}

Result<util::SecureBytes> FakeProtectedData::unseal(std::span<const std::uint8_t> blob) {
  return util::aes_gcm_open(key_, blob);
}

} // namespace zelvik::fakes
