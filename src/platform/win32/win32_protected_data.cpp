// Sealing for the current user on Windows: DPAPI in the user's scope, never showing any user
// interface. The folder and identifier the Linux sealing needs for its key play no part here.
#include "platform/protected_data.h"
#include "platform/win32/win32_shell_util.h"

#include <cstdint>
#include <dpapi.h>
#include <limits>
#include <wincrypt.h>

namespace zelvik::platform::win32 {

namespace {

// Frees a blob the system allocated; unsealed bytes are wiped first.
class SystemBlob {
public:
  explicit SystemBlob(bool secret) : secret_(secret) {}
  SystemBlob(const SystemBlob&) = delete;
  SystemBlob& operator=(const SystemBlob&) = delete;
  ~SystemBlob() {
    if (!blob.pbData)
      return;
    if (secret_)
      ::SecureZeroMemory(blob.pbData, blob.cbData);
    ::LocalFree(blob.pbData);
  }
  std::span<const std::uint8_t> bytes() const {
    if (!blob.pbData)
      return {};
    return {blob.pbData, blob.cbData};
  }
  DATA_BLOB blob{};

private:
  bool secret_;
};

Result<DATA_BLOB> input_blob(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > std::numeric_limits<DWORD>::max())
    return fail("Application state is too large");
  DATA_BLOB in{};
  in.cbData = static_cast<DWORD>(bytes.size());
  in.pbData = const_cast<BYTE*>(bytes.data());
  return in;
}

class DpapiProtectedData final : public ProtectedData {
public:
  Result<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t> plain) override {
    ZV_TRY(DATA_BLOB in, input_blob(plain));
    SystemBlob out(false);
    if (!::CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out.blob))
      return fail(last_error_text("CryptProtectData"));
    auto bytes = out.bytes();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }

  Result<util::SecureBytes> unseal(std::span<const std::uint8_t> blob) override {
    ZV_TRY(DATA_BLOB in, input_blob(blob));
    SystemBlob out(true);
    if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                              &out.blob))
      return fail(last_error_text("CryptUnprotectData"));
    return util::secure_copy(out.bytes());
  }
};

} // namespace

} // namespace zelvik::platform::win32

namespace zelvik::platform {

std::shared_ptr<ProtectedData> system_protected_data(const std::string&,
                                                     const std::filesystem::path&) {
  return std::make_shared<win32::DpapiProtectedData>();
}

// DPAPI keeps no key of its own in any user store, so the key-file form is the same sealing.
std::shared_ptr<ProtectedData> key_file_protected_data(const std::filesystem::path&) {
  return std::make_shared<win32::DpapiProtectedData>();
}

} // namespace zelvik::platform
