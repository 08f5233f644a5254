// The executable picker on Windows: the common open dialog (GetOpenFileNameW), owned by the given
// window. The modal dialog runs on a thread of its own with its own message loop, so the owner's
// UI thread keeps serving messages meanwhile; `done` runs on that thread. The picked path is
// answered as the dialog gave it; the checks on it belong to the caller.
#include "platform/win32/win32_shell.h"
#include "platform/win32/win32_text.h"

#include <commdlg.h>
#include <objbase.h>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>
#include <windows.h>

namespace zelvik::platform {

namespace {

constexpr DWORD kPathUnits = 32768;

Result<std::optional<std::string>> run_dialog(HWND owner) {
  std::vector<wchar_t> file(kPathUnits, L'\0');
  // Two NUL-terminated strings and a final NUL.
  static constexpr wchar_t kFilter[] = L"Windows (*.exe)\0*.exe\0";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = kFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = kPathUnits;
  ofn.Flags = OFN_DONTADDTORECENT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
              OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  if (!::GetOpenFileNameW(&ofn)) {
    DWORD code = ::CommDlgExtendedError();
    if (code == 0)
      return std::optional<std::string>(); // cancelled
    return fail("the file dialog failed: error " + std::to_string(code));
  }
  std::wstring_view picked(file.data(), file.size());
  auto end = picked.find(L'\0');
  if (end == std::wstring_view::npos)
    return fail("the file dialog gave an unterminated path");
  auto path = win32::narrow(picked.substr(0, end));
  if (!path)
    return fail("the chosen path is not valid text");
  return std::optional<std::string>(std::move(*path));
}

class CommonDialog final : public ExecutableDialog {
public:
  explicit CommonDialog(std::function<void*()> owner) : owner_(std::move(owner)) {}

  void choose(Done done) override {
    HWND owner = owner_ ? static_cast<HWND>(owner_()) : nullptr;
    try {
      std::thread([owner, done]() mutable {
        // The Explorer-style dialog hosts shell objects: an apartment of its own for them.
        HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        auto result = run_dialog(owner);
        if (SUCCEEDED(com))
          ::CoUninitialize();
        done(std::move(result));
      }).detach();
    } catch (const std::system_error& e) {
      done(fail(std::string("cannot start the file dialog: ") + e.what()));
    }
  }

private:
  std::function<void*()> owner_;
};

} // namespace

std::shared_ptr<ExecutableDialog> make_win32_executable_dialog(std::function<void*()> owner) {
  return std::make_shared<CommonDialog>(std::move(owner));
}

} // namespace zelvik::platform
