#pragma once
// Where the sealing key lives. `load` answers nullopt when no key is stored yet; `create` stores a
// new key, or answers the key another process stored first, so that every caller agrees on one.
#include "util/result.h"
#include "util/secure_buffer.h"

#include <optional>

namespace zelvik::platform::linux_impl {

class KeyStore {
public:
  virtual ~KeyStore() = default;
  virtual Result<std::optional<util::SecureBytes>> load() = 0;
  virtual Result<util::SecureBytes> create() = 0;
  // Where the key is, for the log line (no secret in it).
  virtual std::string describe() const = 0;
};

} // namespace zelvik::platform::linux_impl
