#include "util/secure_buffer.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <openssl/crypto.h>
#endif

namespace zelvik::util {

void secure_zero(void* p, std::size_t n) noexcept {
#if defined(_WIN32)
  ::SecureZeroMemory(p, n);
#else
  OPENSSL_cleanse(p, n);
#endif
}

} // namespace zelvik::util
