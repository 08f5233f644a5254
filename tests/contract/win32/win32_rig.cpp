// The contract rig on Windows (run under Wine). Every test process gets a private copy of the
// current user's registry: HKEY_CURRENT_USER is redirected to a fresh key of its own for the whole
// run and that key is deleted at the end, so the tests neither see nor change the real Internet
// Settings, Run values or link handlers, and parallel test processes never meet.
#include "contract/contract_rig.h"
#include "platform/win32/win32_shell_util.h"
#include "platform/win32/win32_spawn.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace zelvik::contract {

namespace fs = std::filesystem;
using platform::win32::OwnedHandle;

namespace {

constexpr const wchar_t* kInternetSettings =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

class PrivateUserRegistry final : public ::testing::Environment {
public:
  // The order matters: the key is created while HKEY_CURRENT_USER still means the real user hive,
  // and the redirection follows. The process id in the name keeps processes that run at the same
  // time on separate keys.
  void SetUp() override {
    name_ = L"Software\\ZelvikContract\\" + std::to_wstring(::GetCurrentProcessId());
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &key_, nullptr),
              ERROR_SUCCESS);
    // From here on a path under HKEY_CURRENT_USER resolves inside key_, so the Internet Settings
    // key created next lands in the private copy and not in the user's hive.
    ASSERT_EQ(::RegOverridePredefKey(HKEY_CURRENT_USER, key_), ERROR_SUCCESS);
    // Every user's registry has the Internet Settings key; the stores only open it.
    HKEY settings = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, nullptr, 0, KEY_READ,
                                nullptr, &settings, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(settings);
  }
  // The redirection has to be lifted first, because name_ is a path in the real hive. With it
  // still in place the delete would look for that path inside the private key and leave the tree
  // behind.
  void TearDown() override {
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (key_)
      ::RegCloseKey(key_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
  }

private:
  std::wstring name_;
  HKEY key_ = nullptr;
};

// The variable exists for its initialiser, which registers the environment during static
// initialisation, before the tests run. GoogleTest owns the object from then on, so nothing here
// may delete it.
[[maybe_unused]] auto* const registry_env =
    ::testing::AddGlobalTestEnvironment(new PrivateUserRegistry);

// A key that cannot be opened and a value that cannot be read both give nullopt, so a caller
// cannot tell them apart. A null name reads the key's default value.
std::optional<std::string> registry_text(const std::wstring& subkey, const wchar_t* name) {
  platform::win32::RegistryKey key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS)
    return std::nullopt;
  auto text = platform::win32::read_registry_text(key.get(), name);
  if (!text)
    return std::nullopt;
  return platform::win32::narrow(*text);
}

class Win32Helper final : public Helper {
public:
  explicit Win32Helper(platform::win32::Started s) : s_(std::move(s)) {}
  // A zero wait is a poll: nullopt means the helper still runs. TerminateProcess only starts the
  // termination, so the second wait, up to 10 s, lets the process really end before the handle
  // goes.
  ~Win32Helper() override {
    if (wait(0ms) == std::nullopt) {
      kill();
      wait(10s);
    }
  }
  std::uint32_t pid() const override { return s_.pid; }
  void kill() override { ::TerminateProcess(s_.process.get(), 137); }
  // A result other than WAIT_OBJECT_0, a failed wait as much as a timeout, comes back as nullopt.
  // After kill() the code returned here is 137, the one given to TerminateProcess.
  std::optional<int> wait(std::chrono::milliseconds timeout) override {
    if (::WaitForSingleObject(s_.process.get(), DWORD(timeout.count())) != WAIT_OBJECT_0)
      return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(s_.process.get(), &code);
    return int(code);
  }

private:
  platform::win32::Started s_;
};

} // namespace

// Wine's ntdll exports wine_get_version and the one of Windows does not, so an empty string means
// real Windows. loopback_interface() chooses its name by that.
std::string wine_version() {
  using Fn = const char*(__cdecl*)();
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  FARPROC proc = ntdll ? ::GetProcAddress(ntdll, "wine_get_version") : nullptr;
  if (!proc)
    return "";
  // The step through void (*)() keeps GCC's -Wcast-function-type quiet, which takes that type as a
  // match for any function pointer.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc))();
}

const char* system_name() {
  return "Windows";
}

std::string program_file(const std::string& name) {
  return name + ".exe";
}

fs::path helper_program() {
  return fs::path(*platform::win32::own_module_path()).parent_path() / "contract-helper.exe";
}

std::unique_ptr<Helper> start_helper(const fs::path& program,
                                     const std::vector<std::string>& args) {
  OwnedHandle null_dev = platform::win32::open_null_device();
  platform::win32::StartRequest req;
  req.executable = program.wstring();
  for (const auto& a : args)
    req.args.push_back(*platform::win32::wide(a));
  // The three streams share one raw handle that req does not own, so null_dev has to stay open
  // until the start has returned.
  req.std_in = req.std_out = req.std_err = null_dev.get();
  auto started = start_retried_under_wine([&] { return platform::win32::start_process(req); });
  // The failure is recorded without ending the test, so callers have to expect a null helper.
  if (!started) {
    ADD_FAILURE() << started.error();
    return nullptr;
  }
  return std::make_unique<Win32Helper>(std::move(*started));
}

ProxyRig proxy_rig(const fs::path&, platform::ProxyWriteProbe probe) {
  return {platform::make_system_proxy_store(std::nullopt, std::move(probe)), "ProxyEnable", ""};
}

void plant_foreign_proxy(const fs::path&, const std::string& host, std::uint16_t port) {
  platform::win32::RegistryKey key;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, key.out(), nullptr),
            ERROR_SUCCESS);
  DWORD off = 0;
  std::wstring server = *platform::win32::wide(host + ":" + std::to_string(port));
  ASSERT_EQ(::RegSetValueExW(key.get(), L"ProxyEnable", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&off), sizeof off),
            ERROR_SUCCESS);
  ASSERT_EQ(::RegSetValueExW(key.get(), L"ProxyServer", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(server.c_str()),
                             DWORD((server.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

std::shared_ptr<platform::ProtectedData> sealing(const fs::path& dir) {
  return platform::system_protected_data("invalid.zelvik.contract", dir);
}

std::shared_ptr<platform::DesktopIntegration>
desktop(const fs::path&, const std::string& identifier, const std::string& product,
        const std::string& executable, std::vector<std::string> login_args) {
  auto dirs = platform::user_xdg_dirs();
  return platform::make_desktop_integration(
      identifier, product, executable, dirs.value_or(platform::XdgDirs{}), std::move(login_args));
}

std::optional<std::string> stored_scheme_command(const fs::path&, const std::string&,
                                                 const std::string& scheme) {
  // The command is the default value of its key, hence the null value name.
  return registry_text(
      L"Software\\Classes\\" + *platform::win32::wide(scheme) + L"\\shell\\open\\command", nullptr);
}

std::optional<std::string> stored_login_command(const fs::path&, const std::string&,
                                                const std::string& product) {
  return registry_text(L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                       platform::win32::wide(product)->c_str());
}

// Wine names interfaces as Linux does.
std::string loopback_interface() {
  return wine_version().empty() ? "Loopback Pseudo-Interface 1" : "lo";
}

} // namespace zelvik::contract
