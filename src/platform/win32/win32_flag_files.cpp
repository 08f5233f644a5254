// Flag files on Windows: existence through a handle opened with no access (a folder opens too),
// creation as a new file opened exclusively, removal with DeleteFileW.
#include "platform/flag_file.h"

#include <string>
#include <system_error>
#include <windows.h>

namespace zelvik::platform {

namespace {

std::string system_text(DWORD code) {
  wchar_t* buf = nullptr;
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string out;
  if (n && buf) {
    while (n && (buf[n - 1] == L'\r' || buf[n - 1] == L'\n' || buf[n - 1] == L' '))
      --n;
    int len =
        ::WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(len > 0 ? len : 0));
    if (len > 0)
      ::WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), out.data(), len, nullptr,
                            nullptr);
  }
  if (buf)
    ::LocalFree(buf);
  if (out.empty())
    out = "system error " + std::to_string(code);
  return out;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class Win32FlagFiles final : public FlagFiles {
public:
  Result<bool> exists(const std::filesystem::path& p) override {
    HANDLE h = ::CreateFileW(p.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      ::CloseHandle(h);
      return true;
    }
    DWORD e = ::GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)
      return false;
    // Something is there that we may not open right now.
    if (e == ERROR_SHARING_VIOLATION || e == ERROR_CANT_ACCESS_FILE)
      return true;
    return fail(system_text(e));
  }

  Status create(const std::filesystem::path& p) override {
    if (!p.has_parent_path())
      return fail("Missing application state directory");
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    if (ec)
      return fail("cannot create " + p.parent_path().string() + ": " + ec.message());
    HANDLE h = ::CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      ::CloseHandle(h);
      return {};
    }
    DWORD e = ::GetLastError();
    if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS)
      return {}; // an existing one counts as created
    return fail(system_text(e));
  }

  Status remove(const std::filesystem::path& p) override {
    if (::DeleteFileW(p.c_str()))
      return {};
    DWORD e = ::GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)
      return {};
    return fail(system_text(e));
  }
};

} // namespace

std::shared_ptr<FlagFiles> make_system_flag_files() {
  return std::make_shared<Win32FlagFiles>();
}

} // namespace zelvik::platform
