#include "platform/protected_data.h"

namespace zelvik::platform {

Status check_crypt_size(std::uint64_t size) {
  if (size > 0xFFFFFFFFull)
    return fail("Application state is too large");
  return {};
}

Result<util::SecureBytes> dpapi_crypt(ProtectedData& sealing, std::span<const std::uint8_t> bytes,
                                      bool protect) {
  ZV_TRY_VOID(check_crypt_size(bytes.size()));
  if (!protect)
    return sealing.unseal(bytes);
  ZV_TRY(auto blob, sealing.seal(bytes));
  return util::secure_copy(blob);
}

} // namespace zelvik::platform
