#pragma once
// The sealing the writer and its test share: the Linux AES-GCM sealing with the key file only.
#include "platform/linux/key_file.h"
#include "platform/linux/user_protected_data.h"

#include <filesystem>
#include <memory>

namespace zelvik::test {

inline std::unique_ptr<platform::ProtectedData> key_file_sealing(const std::filesystem::path& dir) {
  using namespace platform::linux_impl;
  return std::make_unique<UserProtectedData>(nullptr,
                                             std::make_unique<KeyFileStore>(dir / "sealing.key"));
}

} // namespace zelvik::test
