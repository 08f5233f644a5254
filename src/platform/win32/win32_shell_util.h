#pragma once
// Pieces the shell-side Windows implementations share beyond win32_text.h: text conversions that
// replace invalid sequences, the own module path and the elevation of a process token.
#include "platform/win32/win32_text.h"
#include "util/result.h"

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

} // namespace zelvik::platform::win32
