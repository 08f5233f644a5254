// Authenticode trust of an executable through the system's trust provider, offline: no user
// interface, no revocation checks, URLs only from the cache.
#include "platform/code_signature.h"
#include "platform/win32/win32_text.h"

#include <softpub.h>
#include <wintrust.h>

namespace zelvik::platform::win32 {

namespace {

// The trust data as the provider reads it since Windows 8: 88 bytes on x64, ending with the
// signature-settings pointer that older headers (mingw-w64's among them) leave out. The spare
// pointer keeps those bytes inside the object, zeroed.
struct TrustData {
  WINTRUST_DATA data;
  void* signature_settings_tail;
};
constexpr DWORD kTrustDataSize = 88;
constexpr DWORD kFileInfoSize = 32;
#ifdef _WIN64
static_assert(sizeof(TrustData) >= kTrustDataSize);
static_assert(sizeof(WINTRUST_FILE_INFO) == kFileInfoSize);
#endif

class AuthenticodeSignature final : public CodeSignature {
public:
  SignatureState state(const std::filesystem::path& executable) override {
    std::wstring path = executable.wstring();
    WINTRUST_FILE_INFO file{};
    file.cbStruct = kFileInfoSize;
    file.pcwszFilePath = path.c_str();
    file.hFile = nullptr;
    file.pgKnownSubject = nullptr;

    TrustData trust{};
    WINTRUST_DATA& data = trust.data;
    data.cbStruct = kTrustDataSize;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_IGNORE;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
    data.dwUIContext = 0;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG result = WinVerifyTrust(nullptr, &action, &data);
    return signature_state_for_trust_result(static_cast<std::uint32_t>(result));
  }
};

} // namespace

} // namespace zelvik::platform::win32

namespace zelvik::platform {
std::unique_ptr<CodeSignature> make_system_code_signature() {
  return std::make_unique<win32::AuthenticodeSignature>();
}
} // namespace zelvik::platform
