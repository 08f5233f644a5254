#pragma once
// Text at the Win32 boundary, shared by the Windows implementations of the seam: UTF-8 <-> UTF-16
// (wchar_t is 16 bits there), the system's message for an error code, and the quoting of one
// argument for a command line read by the Microsoft C run-time parser.
#include "util/text.h"
#include "util/windows_args.h"

#include <optional>
#include <string>
#include <string_view>
#include <windows.h>

namespace zelvik::platform::win32 {

// Strict: nothing when the text is not valid UTF-8.
inline std::optional<std::wstring> wide(std::string_view utf8) {
  auto u16 = util::utf8_to_utf16(utf8);
  if (!u16)
    return std::nullopt;
  return std::wstring(u16->begin(), u16->end());
}

// Strict: nothing when the text holds an unpaired surrogate.
inline std::optional<std::string> narrow(std::wstring_view utf16) {
  std::u16string u16(utf16.begin(), utf16.end());
  return util::utf16_to_utf8(u16);
}

// "<what>: <system message> (<code>)".
inline std::string error_text(const char* what, DWORD code) {
  wchar_t* buf = nullptr;
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string message;
  if (n > 0 && buf) {
    std::wstring_view view(buf, n);
    while (!view.empty() && (view.back() == L'\r' || view.back() == L'\n' || view.back() == L' '))
      view.remove_suffix(1);
    message = narrow(view).value_or("");
  }
  if (buf)
    ::LocalFree(buf);
  std::string out(what);
  out += ": ";
  out += message.empty() ? "error" : message;
  out += " (" + std::to_string(code) + ")";
  return out;
}

inline std::string last_error_text(const char* what) {
  return error_text(what, ::GetLastError());
}

// Appends `arg` to `out` quoted for a command line read by the Microsoft C run-time parser.
inline void append_quoted(std::wstring_view arg, std::wstring& out) {
  std::u16string quoted;
  util::quote_windows_arg(std::u16string(arg.begin(), arg.end()), quoted);
  out.append(quoted.begin(), quoted.end());
}

// Closes a kernel handle when it goes out of scope (null and INVALID_HANDLE_VALUE are ignored).
class OwnedHandle {
public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE h) : h_(h) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  OwnedHandle(OwnedHandle&& o) noexcept : h_(o.release()) {}
  OwnedHandle& operator=(OwnedHandle&& o) noexcept {
    if (this != &o)
      reset(o.release());
    return *this;
  }
  ~OwnedHandle() { reset(); }

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset(HANDLE h = nullptr) {
    if (*this)
      ::CloseHandle(h_);
    h_ = h;
  }

private:
  HANDLE h_ = nullptr;
};

} // namespace zelvik::platform::win32
