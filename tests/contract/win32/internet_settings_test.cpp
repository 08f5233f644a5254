// The Windows proxy store's own values: exactly what it writes under Internet Settings, the
// WinINet notifications it sends after a write, and the settings it cannot read.
#include "contract/contract_rig.h"
#include "platform/win32/win32_shell_util.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace zelvik::contract {
namespace {

constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
// The wildcards cannot express a range, so the private block 172.16 to 172.31 is spelled out as
// sixteen entries. The <local> entry stands for host names without a dot.
const std::string kBypass =
    "localhost;127.*;10.*;172.16.*;172.17.*;172.18.*;172.19.*;172.20.*;172.21.*;172.22.*;172.23.*;"
    "172.24.*;172.25.*;172.26.*;172.27.*;172.28.*;172.29.*;172.30.*;172.31.*;192.168.*;<local>";

// A value that cannot be read comes back as <missing> and one that does not convert as ?, so a
// failed comparison shows which it was.
std::string text_value(const wchar_t* name) {
  platform::win32::RegistryKey key;
  EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, key.out()), ERROR_SUCCESS);
  auto v = platform::win32::read_registry_text(key.get(), name);
  return v ? platform::win32::narrow(*v).value_or("?") : "<missing>";
}

// The type filter makes a value of any other registry type fail like an absent one, so both give
// nullopt.
std::optional<DWORD> enable_value() {
  DWORD v = 0, size = sizeof v;
  if (::RegGetValueW(HKEY_CURRENT_USER, kKey, L"ProxyEnable", RRF_RT_REG_DWORD, nullptr, &v,
                     &size) != ERROR_SUCCESS)
    return std::nullopt;
  return v;
}

// RegCreateKeyExW opens the key if it exists and creates it if not. A failed ASSERT leaves only
// this helper; the calling test carries on.
void set_raw(const wchar_t* name, DWORD type, const void* data, DWORD size) {
  platform::win32::RegistryKey key;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              key.out(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(::RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), size),
            ERROR_SUCCESS);
}

void set_text(const wchar_t* name, const std::wstring& v) {
  set_raw(name, REG_SZ, v.c_str(), DWORD((v.size() + 1) * sizeof(wchar_t)));
}

// Settings changed, then refresh, each taken. Wine answers the refresh of no handle with FALSE
// (Windows takes it), so there only its sending is shown.
void expect_both_notifications(const std::vector<std::pair<std::string, bool>>& notes) {
  // Asserted before the entries are indexed; it also catches a notification sent twice.
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].first, "INTERNET_OPTION_SETTINGS_CHANGED");
  EXPECT_TRUE(notes[0].second);
  EXPECT_EQ(notes[1].first, "INTERNET_OPTION_REFRESH");
  if (wine_version().empty()) {
    EXPECT_TRUE(notes[1].second);
  }
}

TEST(InternetSettings, ValuesWrittenExactlyAndNotificationsTaken) {
  std::vector<std::pair<std::string, bool>> notes;
  platform::ProxyWriteProbe probe;
  // The callback holds a reference to notes, which is declared before the store and so outlives
  // it.
  probe.notified = [&](std::string_view what, bool ok) { notes.emplace_back(what, ok); };
  auto store = proxy_rig({}, probe).store;

  ASSERT_TRUE(store->write_on(10809));
  EXPECT_EQ(enable_value(), std::optional<DWORD>(1));
  EXPECT_EQ(text_value(L"ProxyServer"), "127.0.0.1:10809");
  EXPECT_EQ(text_value(L"ProxyOverride"), kBypass);
  EXPECT_EQ(kBypass.size(), 182u);
  expect_both_notifications(notes);

  // Emptied so that the count of two covers the switching off alone.
  notes.clear();
  ASSERT_TRUE(store->write_off());
  EXPECT_EQ(enable_value(), std::optional<DWORD>(0));
  // Switching off also rewrites the server: the port goes to 0, so 10809 does not linger, while
  // the bypass list stays as it was.
  EXPECT_EQ(text_value(L"ProxyServer"), "127.0.0.1:0");
  EXPECT_EQ(text_value(L"ProxyOverride"), kBypass);
  expect_both_notifications(notes);
}

TEST(InternetSettings, SettingsThatCannotBeReadFail) {
  auto store = proxy_rig({}).store;
  DWORD one = 1;
  // The switch stays on through the whole table, so read_enabled has the same answer for every
  // server text.
  set_raw(L"ProxyEnable", REG_DWORD, &one, sizeof one);
  struct Case {
    const wchar_t* server;
    bool readable;
    const char* host;
  };
  // Readable means one literal address with a port. Refused are a host name, a list per scheme, a
  // missing port, 70000 (above the largest port, 65535) and an IPv6 address without brackets,
  // where the last colon could belong to either part.
  const Case cases[] = {
      {L"127.0.0.1:10809", true, "127.0.0.1"},
      {L"[::1]:8080", true, "::1"},
      {L"proxy.example:8080", false, ""},
      {L"http=127.0.0.1:8080;https=127.0.0.1:8080", false, ""},
      {L"127.0.0.1", false, ""},
      {L"127.0.0.1:70000", false, ""},
      {L"::1:8080", false, ""},
  };
  for (const auto& c : cases) {
    set_text(L"ProxyServer", c.server);
    auto s = store->read();
    ASSERT_EQ(bool(s), c.readable) << platform::win32::narrow(c.server).value_or("");
    if (s) {
      EXPECT_EQ(s->host, c.host);
    }
    EXPECT_EQ(store->read_enabled(), Result<bool>(true)); // the switch alone still reads
  }
  std::uint64_t wide = 1; // eight bytes: not a DWORD
  // The number stored is still 1, so it is the type that makes the read fail.
  set_raw(L"ProxyEnable", REG_QWORD, &wide, sizeof wide);
  EXPECT_FALSE(store->read_enabled());
  // An absent switch is a failure too, not an answer of "off", and the full read fails with it.
  ASSERT_EQ(::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"ProxyEnable"), ERROR_SUCCESS);
  EXPECT_FALSE(store->read_enabled());
  EXPECT_FALSE(store->read());
}

} // namespace
} // namespace zelvik::contract
