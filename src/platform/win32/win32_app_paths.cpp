// The folders of the application on Windows: the roaming application data folder and the local
// one, each joined with the identifier, and the folder of the own executable for the shipped
// resources. Nothing is created here.
#include "platform/app_paths.h"
#include "platform/win32/win32_shell_util.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

namespace zelvik::platform {

namespace {

Result<std::filesystem::path> known_folder(REFKNOWNFOLDERID id, const char* what) {
  PWSTR raw = nullptr;
  HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
  std::filesystem::path folder;
  if (SUCCEEDED(hr) && raw)
    folder = std::filesystem::path(raw);
  // The buffer is the caller's to free, also when the call failed.
  ::CoTaskMemFree(raw);
  if (FAILED(hr))
    return fail(win32::error_text(what, static_cast<DWORD>(hr)));
  if (folder.empty() || !folder.is_absolute())
    return fail(std::string(what) + ": no such folder");
  return folder;
}

// One plain folder name: no separator, no drive, not "." or "..".
bool is_folder_name(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." &&
         name.find_first_of(L"\\/:") == std::wstring::npos;
}

} // namespace

Result<AppLocations> system_app_locations(const std::string& identifier) {
  auto name = win32::wide(identifier);
  if (!name || !is_folder_name(*name))
    return fail("the application identifier is not a folder name");
  ZV_TRY(auto roaming, known_folder(FOLDERID_RoamingAppData, "roaming application data folder"));
  ZV_TRY(auto local, known_folder(FOLDERID_LocalAppData, "local application data folder"));
  ZV_TRY(auto exe, win32::own_module_path());
  AppLocations out;
  out.data = roaming / *name;
  out.cache = local / *name;
  out.executable = std::filesystem::path(exe);
  out.resources = out.executable.parent_path();
  return out;
}

} // namespace zelvik::platform
