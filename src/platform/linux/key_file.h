#pragma once
// The sealing key in a file readable only by the user (mode 0600, 32 raw bytes). The file is placed
// with a no-replace rename, so two first runs end with the same key.
#include "platform/linux/key_store.h"

#include <filesystem>

namespace zelvik::platform::linux_impl {

class KeyFileStore final : public KeyStore {
public:
  explicit KeyFileStore(std::filesystem::path file) : file_(std::move(file)) {}
  Result<std::optional<util::SecureBytes>> load() override;
  Result<util::SecureBytes> create() override;
  std::string describe() const override { return file_.string(); }

private:
  std::filesystem::path file_;
};

} // namespace zelvik::platform::linux_impl
