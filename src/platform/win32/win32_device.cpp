// The device on Windows: the installation's MachineGuid from the registry, the physical DNS host
// name, and the true system version from RtlGetVersion (not subject to compatibility shims).
#include "platform/device.h"
#include "platform/win32/win32_shell_util.h"

namespace zelvik::platform::win32 {

namespace {

using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);

class SystemDevice final : public Device {
public:
  std::optional<std::string> machine_id() override {
    BOOL wow64 = FALSE;
    if (!::IsWow64Process(::GetCurrentProcess(), &wow64))
      return std::nullopt;
    RegistryKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0, KEY_READ,
                        key.out()) != ERROR_SUCCESS)
      return std::nullopt;
    auto value = read_registry_text(key.get(), L"MachineGuid");
    if (!value)
      return std::nullopt;
    return narrow(*value);
  }

  std::optional<std::string> host_name() override {
    DWORD size = 0;
    ::GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size);
    for (int attempt = 0; attempt < 3 && size > 0; ++attempt) {
      std::wstring buffer(size, L'\0');
      DWORD length = size;
      if (::GetComputerNameExW(ComputerNamePhysicalDnsHostname, buffer.data(), &length)) {
        buffer.resize(length);
        if (buffer.empty())
          return std::nullopt;
        return narrow_lossy(buffer);
      }
      if (::GetLastError() != ERROR_MORE_DATA)
        return std::nullopt;
      size = length; // the name changed in between: the new length includes the NUL
    }
    return std::nullopt;
  }

  std::string os() override { return "Windows"; }

  std::optional<std::string> os_version() override {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (!ntdll)
      return std::nullopt;
    FARPROC proc = ::GetProcAddress(ntdll, "RtlGetVersion");
    if (!proc)
      return std::nullopt;
    // Through void(*)(), the one function type that converts to any other without a warning.
    auto rtl_get_version = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void (*)()>(proc));
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (rtl_get_version(&info) != 0)
      return std::nullopt;
    return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
           std::to_string(info.dwBuildNumber);
  }

  std::string arch() override { return "x86_64"; }
};

} // namespace

} // namespace zelvik::platform::win32

namespace zelvik::platform {
std::unique_ptr<Device> make_system_device() {
  return std::make_unique<win32::SystemDevice>();
}
} // namespace zelvik::platform
