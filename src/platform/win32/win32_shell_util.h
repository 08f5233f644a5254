#pragma once
// Pieces the shell-side Windows implementations share beyond win32_text.h: text conversions that
// replace invalid sequences, the own module path, the elevation of a process token, an owned
// registry key with a reader for its text values, and folders named by environment variables.
#include "platform/win32/win32_text.h"
#include "util/result.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <windows.h>

namespace zelvik::platform::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

inline std::wstring wide(std::u16string_view u16) {
  return std::wstring(u16.begin(), u16.end());
}

// UTF-8 -> UTF-16, every invalid sequence replaced by U+FFFD.
inline std::wstring wide_lossy(std::string_view bytes) {
  return wide(util::utf8_to_utf16_lossy(bytes));
}

// UTF-16 -> UTF-8, every unpaired surrogate replaced by U+FFFD.
inline std::string narrow_lossy(std::wstring_view utf16) {
  std::u16string u16(utf16.begin(), utf16.end());
  for (std::size_t i = 0; i < u16.size(); ++i) {
    bool high = u16[i] >= 0xD800 && u16[i] <= 0xDBFF;
    bool low = u16[i] >= 0xDC00 && u16[i] <= 0xDFFF;
    if (high && i + 1 < u16.size() && u16[i + 1] >= 0xDC00 && u16[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    if (high || low)
      u16[i] = u'\uFFFD';
  }
  return util::utf16_to_utf8(u16).value_or(std::string());
}

// The full path of the own executable; the buffer grows until the path fits.
inline Result<std::wstring> own_module_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0)
      return fail(last_error_text("GetModuleFileNameW"));
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    if (buffer.size() >= 32768)
      return fail("GetModuleFileNameW: the path does not fit 32768 units");
    buffer.resize(buffer.size() * 2);
  }
}

// Whether the token of `process` (a handle with at least limited query access, or the own
// pseudo-handle) is elevated. The process handle stays open; the token is closed.
inline Result<bool> token_elevated(HANDLE process) {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &raw))
    return fail(last_error_text("OpenProcessToken"));
  OwnedHandle token(raw);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  if (!::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size))
    return fail(last_error_text("GetTokenInformation"));
  return elevation.TokenIsElevated != 0;
}

// Closes a registry key when it goes out of scope.
class RegistryKey {
public:
  RegistryKey() = default;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  RegistryKey(RegistryKey&& o) noexcept : key_(o.key_) { o.key_ = nullptr; }
  RegistryKey& operator=(RegistryKey&& o) noexcept {
    if (this != &o) {
      close();
      key_ = o.key_;
      o.key_ = nullptr;
    }
    return *this;
  }
  ~RegistryKey() { close(); }

  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

private:
  void close() {
    if (key_)
      ::RegCloseKey(key_);
    key_ = nullptr;
  }
  HKEY key_ = nullptr;
};

// A text value (REG_SZ or REG_EXPAND_SZ, not expanded) without its trailing NULs. The failure is
// the registry's code, or ERROR_UNSUPPORTED_TYPE when the value is not text.
inline Result<std::wstring, LSTATUS> read_registry_text(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD bytes = 0;
  LSTATUS rc = ::RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes);
  for (int attempt = 0; attempt < 4 && (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA); ++attempt) {
    if (type != REG_SZ && type != REG_EXPAND_SZ)
      return std::unexpected(LSTATUS(ERROR_UNSUPPORTED_TYPE));
    std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    rc = ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                            &size);
    if (rc == ERROR_SUCCESS) {
      if (type != REG_SZ && type != REG_EXPAND_SZ)
        return std::unexpected(LSTATUS(ERROR_UNSUPPORTED_TYPE));
      buffer.resize(size / sizeof(wchar_t));
      while (!buffer.empty() && buffer.back() == L'\0')
        buffer.pop_back();
      return buffer;
    }
    bytes = size; // the value grew in between: ask again with the new size
  }
  return std::unexpected(rc);
}

// The folder named by the environment variable `name`; nothing when unset, empty or relative.
inline std::optional<std::filesystem::path> absolute_env_path(const wchar_t* name) {
  const wchar_t* v = ::_wgetenv(name);
  if (!v || !*v)
    return std::nullopt;
  std::filesystem::path p(v);
  if (!p.is_absolute())
    return std::nullopt;
  return p;
}

} // namespace zelvik::platform::win32
