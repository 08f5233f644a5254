// Processes on Windows by identifier: waiting on a SYNCHRONIZE handle, the image path and the
// token elevation through a handle with limited query access.
#include "platform/process.h"
#include "platform/win32/win32_shell_util.h"

#include <algorithm>

namespace zelvik::platform::win32 {

namespace {

// QueryFullProcessImageNameW's buffer: the longest path the system hands out.
constexpr DWORD kImageUnits = 32768;

Result<OwnedHandle> open_process(DWORD access, std::uint32_t pid) {
  HANDLE h = ::OpenProcess(access, FALSE, pid);
  if (!h)
    return fail(last_error_text("OpenProcess"));
  return OwnedHandle(h);
}

class SystemProcesses final : public Processes {
public:
  std::uint32_t current_pid() override { return ::GetCurrentProcessId(); }

  Result<std::string> current_executable() override {
    ZV_TRY(auto path, own_module_path());
    return narrow_lossy(path);
  }

  Result<bool> wait_for_exit(std::uint32_t pid, std::chrono::milliseconds timeout) override {
    ZV_TRY(auto process, open_process(SYNCHRONIZE, pid));
    // INFINITE is the largest value and means no time-out; anything longer waits just below it.
    auto ms = std::clamp<std::int64_t>(timeout.count(), 0, INFINITE - 1);
    switch (::WaitForSingleObject(process.get(), static_cast<DWORD>(ms))) {
    case WAIT_OBJECT_0:
      return true;
    case WAIT_TIMEOUT:
      return false;
    default:
      return fail(last_error_text("WaitForSingleObject"));
    }
  }

  Result<std::string> image_path(std::uint32_t pid) override {
    ZV_TRY(auto process, open_process(PROCESS_QUERY_LIMITED_INFORMATION, pid));
    std::wstring buffer(kImageUnits, L'\0');
    DWORD size = kImageUnits;
    if (!::QueryFullProcessImageNameW(process.get(), 0, buffer.data(), &size))
      return fail(last_error_text("QueryFullProcessImageNameW"));
    buffer.resize(size);
    return narrow_lossy(buffer);
  }

  Result<bool> is_process_elevated(std::uint32_t pid) override {
    ZV_TRY(auto process, open_process(PROCESS_QUERY_LIMITED_INFORMATION, pid));
    return token_elevated(process.get());
  }
};

} // namespace

} // namespace zelvik::platform::win32

namespace zelvik::platform {
std::unique_ptr<Processes> make_system_processes() {
  return std::make_unique<win32::SystemProcesses>();
}
} // namespace zelvik::platform
