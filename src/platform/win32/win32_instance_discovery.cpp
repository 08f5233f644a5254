// The running primary instance on Windows: the owner of its message-only window, found by the
// window class and title formed from the application identifier. FindWindowW never sees
// message-only windows; FindWindowExW under HWND_MESSAGE does.
#include "platform/win32/win32_shell_util.h"
#include "platform/win32/win32_startup.h"

namespace zelvik::platform::win32 {

namespace {

class WindowInstanceDiscovery final : public InstanceDiscovery {
public:
  std::optional<std::uint32_t> find_primary(std::string_view identifier) override {
    auto class_name = wide(single_instance_class_name(identifier));
    auto window_name = wide(single_instance_window_name(identifier));
    if (!class_name || !window_name)
      return std::nullopt;
    HWND window = ::FindWindowExW(HWND_MESSAGE, nullptr, class_name->c_str(), window_name->c_str());
    if (!window)
      return std::nullopt;
    DWORD pid = 0;
    if (::GetWindowThreadProcessId(window, &pid) == 0 || pid == 0)
      return std::nullopt;
    return pid;
  }
};

} // namespace

} // namespace zelvik::platform::win32

namespace zelvik::platform {
std::unique_ptr<InstanceDiscovery> make_win32_instance_discovery() {
  return std::make_unique<win32::WindowInstanceDiscovery>();
}

} // namespace zelvik::platform
