// Reading with read, write and delete sharing, so that an update or the core itself can replace
// the file while it is being checked.
#include "platform/shared_file.h"

#include <windows.h>

namespace zelvik::platform::win32 {

namespace {

FileReadError from_error(DWORD err) {
  return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? FileReadError::NotFound
                                                                    : FileReadError::Other;
}

class Win32ReadFile final : public SharedReadFile {
public:
  explicit Win32ReadFile(HANDLE h) : h_(h) {}
  ~Win32ReadFile() override { CloseHandle(h_); }
  Win32ReadFile(const Win32ReadFile&) = delete;
  Win32ReadFile& operator=(const Win32ReadFile&) = delete;

  std::expected<std::uint64_t, FileReadError> size() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h_, &size))
      return std::unexpected(from_error(GetLastError()));
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  std::expected<std::size_t, FileReadError> read(std::span<std::uint8_t> buffer) override {
    DWORD got = 0;
    const DWORD want = buffer.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(buffer.size());
    if (!ReadFile(h_, buffer.data(), want, &got, nullptr))
      return std::unexpected(from_error(GetLastError()));
    return static_cast<std::size_t>(got);
  }

private:
  HANDLE h_;
};

} // namespace

} // namespace zelvik::platform::win32

namespace zelvik::platform {
std::expected<std::unique_ptr<SharedReadFile>, FileReadError>
open_shared_for_reading(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.wstring().c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return std::unexpected(win32::from_error(GetLastError()));
  return std::make_unique<win32::Win32ReadFile>(h);
}
} // namespace zelvik::platform
