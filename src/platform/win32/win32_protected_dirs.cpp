// Protected folders on Windows: <Windows directory>\Temp\<name>, created with a security
// descriptor whose owner and group are Administrators and whose protected DACL grants full access
// to Administrators and SYSTEM only, inherited by everything below.
#include "platform/protected_folder.h"
#include "platform/win32/win32_text.h"

#include <string>
#include <windows.h>
#include <sddl.h>

namespace zelvik::platform {

namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kSddl = L"O:BAG:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

class Win32ProtectedDirs final : public SystemProtectedDirs {
public:
  using SystemProtectedDirs::SystemProtectedDirs;

  Result<fs::path> system_base() override {
    wchar_t buf[1024];
    UINT n = ::GetWindowsDirectoryW(buf, 1024);
    if (n == 0 || n >= 1024)
      return fail(win32::last_error_text("GetWindowsDirectoryW"));
    return fs::path(std::wstring(buf, n)) / L"Temp";
  }

  Result<MakeDir> create(const std::string& name) override {
    ZV_TRY(fs::path dir, base());
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kSddl, SDDL_REVISION_1, &sd,
                                                                nullptr))
      return fail(win32::last_error_text("ConvertStringSecurityDescriptorToSecurityDescriptorW"));
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.lpSecurityDescriptor = sd;
    sa.bInheritHandle = FALSE;
    fs::path p = dir / fs::path(std::wstring(name.begin(), name.end())); // name is ASCII
    BOOL made = ::CreateDirectoryW(p.c_str(), &sa);
    DWORD e = made ? 0 : ::GetLastError();
    ::LocalFree(sd);
    if (made)
      return MakeDir::Created;
    if (e == ERROR_ALREADY_EXISTS)
      return MakeDir::Exists;
    return fail(win32::error_text("CreateDirectoryW", e));
  }

  // A real folder (not a link); only folders this elevated user may delete go.
  bool is_own_left_over(const fs::directory_entry& entry) override {
    std::error_code ec;
    return !entry.is_symlink(ec) && entry.is_directory(ec);
  }
};

} // namespace

std::shared_ptr<ProtectedDirs> make_system_protected_dirs(std::optional<fs::path> base) {
  return std::make_shared<Win32ProtectedDirs>(std::move(base));
}

} // namespace zelvik::platform
