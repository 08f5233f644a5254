// Elevation on Windows: the elevation flag of the own process token, and the elevated launch
// through the shell's "runas" verb (the system's consent prompt).
#include "platform/elevation_args.h"
#include "platform/elevation.h"
#include "platform/win32/win32_shell_util.h"

#include <shellapi.h>

namespace zelvik::platform::win32 {

namespace {

class RunasElevation final : public Elevation {
public:
  bool is_elevated() override { return token_elevated(GetCurrentProcess()).value_or(false); }

  Status launch_elevated(const std::string& exe, const std::vector<std::string>& args) override {
    auto file = wide(exe);
    if (!file || file->empty())
      return fail(kElevationRefused);
    std::wstring parameters = wide(windows_parameters(args));
    HINSTANCE result =
        ShellExecuteW(nullptr, L"runas", file->c_str(),
                      parameters.empty() ? nullptr : parameters.c_str(), nullptr, SW_SHOWNORMAL);
    if (reinterpret_cast<INT_PTR>(result) <= 32)
      return fail(kElevationRefused);
    return {};
  }
};

} // namespace

} // namespace zelvik::platform::win32

namespace zelvik::platform {
std::unique_ptr<Elevation> make_system_elevation() {
  return std::make_unique<win32::RunasElevation>();
}
} // namespace zelvik::platform
