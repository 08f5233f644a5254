// Scheme handler and login start in the current user's registry:
//   HKCU\Software\Classes\<scheme>            (default) "URL:<product>", "URL Protocol" ""
//   HKCU\Software\Classes\<scheme>\shell\open\command   "<exe>" "%1"
//   HKCU\Software\Microsoft\Windows\CurrentVersion\Run  <product> = "<exe>" <login args>
#include "platform/desktop_integration.h"
#include "platform/win32/win32_shell_util.h"

#include <cstdlib>
#include <optional>
#include <windows.h>

namespace zelvik::platform {

namespace fs = std::filesystem;

namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string registry_text(const char* what, LSTATUS code) {
  return std::string(what) + ": registry error " + std::to_string(code);
}

// The scheme part of a URL: a letter, then letters, digits, '+', '-' or '.'.
bool valid_scheme(std::string_view s) {
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (s.empty() || !alpha(s[0]))
    return false;
  for (char c : s)
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
      return false;
  return true;
}

// One command-line argument as the C runtime parses it back: plain when it needs no quotes,
// otherwise in double quotes with the backslashes before a quote (or the end) doubled.
std::wstring quote_arg(const std::wstring& a) {
  if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos)
    return a;
  std::wstring out;
  win32::append_quoted(a, out);
  return out;
}

using win32::RegistryKey;

Status set_string(const std::wstring& subkey, const wchar_t* name, const std::wstring& value) {
  RegistryKey key;
  LSTATUS rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                 nullptr, key.out(), nullptr);
  if (rc != ERROR_SUCCESS)
    return fail(registry_text("cannot open a registry key", rc));
  rc = ::RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  if (rc != ERROR_SUCCESS)
    return fail(registry_text("cannot write a registry value", rc));
  return {};
}

class RegistryIntegration final : public DesktopIntegration {
public:
  RegistryIntegration(std::string product, std::string exe, std::vector<std::string> login_args)
      : product_(std::move(product)), exe_(std::move(exe)), login_args_(std::move(login_args)) {}

  Status register_scheme(const std::string& scheme) override {
    if (!valid_scheme(scheme))
      return fail("not a link scheme: " + scheme);
    ZV_TRY(auto exe, quoted_exe());
    auto product = win32::wide(product_);
    if (!product)
      return fail("the product name is not valid text");
    const std::wstring root = L"Software\\Classes\\" + *win32::wide(scheme);
    ZV_TRY_VOID(set_string(root, nullptr, L"URL:" + *product));
    ZV_TRY_VOID(set_string(root, L"URL Protocol", L""));
    return set_string(root + L"\\shell\\open\\command", nullptr, exe + L" \"%1\"");
  }

  Result<bool> autostart_enabled() override {
    ZV_TRY(auto name, value_name());
    LSTATUS rc = ::RegGetValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), RRF_RT_ANY, nullptr,
                                nullptr, nullptr);
    if (rc == ERROR_SUCCESS)
      return true;
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND)
      return false;
    return fail(registry_text("cannot read the login start", rc));
  }

  Status enable_autostart() override {
    ZV_TRY(auto name, value_name());
    ZV_TRY(auto line, quoted_exe());
    for (const auto& a : login_args_) {
      auto w = win32::wide(a);
      if (!w)
        return fail("a login argument is not valid text");
      line += L" " + quote_arg(*w);
    }
    return set_string(kRunKey, name.c_str(), line);
  }

  Status disable_autostart() override {
    ZV_TRY(auto name, value_name());
    LSTATUS rc = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, name.c_str());
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND)
      return {};
    return fail(registry_text("cannot remove the login start", rc));
  }

private:
  Result<std::wstring> value_name() const {
    auto w = win32::wide(product_);
    if (!w || w->empty())
      return fail("the product name is not valid text");
    return *w;
  }

  // A path cannot hold '"' on Windows; one that does is refused rather than quoted wrongly.
  Result<std::wstring> quoted_exe() const {
    auto w = win32::wide(exe_);
    if (!w || w->empty() || w->find(L'"') != std::wstring::npos)
      return fail("the program path cannot be written into a command line");
    return L"\"" + *w + L"\"";
  }

  std::string product_, exe_;
  std::vector<std::string> login_args_;
};

} // namespace

// No XDG folders on Windows: the integration lives in the registry. The roaming application data
// folder stands in for both so that callers that ask still get absolute folders.
Result<XdgDirs> user_xdg_dirs() {
  auto appdata = win32::absolute_env_path(L"APPDATA");
  if (!appdata)
    return fail("no application data folder");
  return XdgDirs{*appdata, *appdata};
}

std::shared_ptr<DesktopIntegration> make_desktop_integration(std::string identifier,
                                                             std::string product_name,
                                                             std::string executable, XdgDirs dirs,
                                                             std::vector<std::string> login_args) {
  (void)identifier;
  (void)dirs;
  return std::make_shared<RegistryIntegration>(std::move(product_name), std::move(executable),
                                               std::move(login_args));
}

} // namespace zelvik::platform
