// Process names from a Toolhelp snapshot, and the removal of a core an earlier run left behind:
// tasklist names the process behind the identifier and taskkill ends it, both run from the system
// folder by absolute path with the identifier as its own argument. A handle to the process is held
// from before the check until after the kill, so the identifier cannot be reused by another
// process in between; a process of another user is left alone.
#include "platform/process_tools.h"
#include "platform/win32/win32_spawn.h"
#include "platform/win32/win32_text.h"

#include <cwchar>
#include <thread>
#include <tlhelp32.h>
#include <windows.h>

namespace zelvik::platform {
namespace {

using win32::OwnedHandle;

std::optional<std::wstring> system_tool(const wchar_t* tool) {
  wchar_t dir[MAX_PATH + 1] = {};
  UINT n = ::GetSystemDirectoryW(dir, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH)
    return std::nullopt;
  std::wstring path(dir, n);
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/'))
    path.pop_back();
  path += L'\\';
  path += tool;
  return path;
}

std::vector<std::wstring> wide_args(const std::vector<std::string>& args) {
  std::vector<std::wstring> out;
  for (const auto& a : args)
    out.push_back(win32::wide(a).value_or(L"")); // ASCII built here: always converts
  return out;
}

std::string drain(HANDLE read_end) {
  std::string out;
  char buf[4096];
  DWORD got = 0;
  while (::ReadFile(read_end, buf, sizeof buf, &got, nullptr) && got > 0)
    out.append(buf, got);
  return out;
}

// Runs a tool without a window and waits for it; its standard output when `capture`, both output
// streams drained concurrently until their end. Answers the output and the exit code.
Result<std::pair<std::string, DWORD>> run_tool(const wchar_t* tool,
                                               const std::vector<std::string>& args, bool capture) {
  auto exe = system_tool(tool);
  if (!exe)
    return fail("cannot locate the system folder");
  OwnedHandle null_dev = win32::open_null_device();
  if (!null_dev)
    return fail(win32::last_error_text("CreateFileW NUL"));
  win32::StartRequest req;
  req.executable = *exe;
  req.args = wide_args(args);
  req.std_in = req.std_out = req.std_err = null_dev.get();
  std::optional<win32::Pipe> out_pipe, err_pipe;
  if (capture) {
    ZV_TRY(auto o, win32::make_pipe(false));
    ZV_TRY(auto e, win32::make_pipe(false));
    out_pipe = std::move(o);
    err_pipe = std::move(e);
    req.std_out = out_pipe->write.get();
    req.std_err = err_pipe->write.get();
  }
  ZV_TRY(auto started, win32::start_process(req));
  std::string output;
  if (capture) {
    out_pipe->write.reset(); // the child's copies are the only writers left
    err_pipe->write.reset();
    std::thread err_reader([h = err_pipe->read.get()] { drain(h); });
    output = drain(out_pipe->read.get());
    err_reader.join();
  }
  ::WaitForSingleObject(started.process.get(), INFINITE);
  DWORD code = 1;
  if (!::GetExitCodeProcess(started.process.get(), &code))
    code = 1;
  return std::pair{std::move(output), code};
}

// The user of a process's token, or nothing when it cannot be read.
std::optional<std::vector<BYTE>> token_user(HANDLE process) {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &raw))
    return std::nullopt;
  OwnedHandle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0)
    return std::nullopt;
  std::vector<BYTE> buf(size);
  if (!::GetTokenInformation(token.get(), TokenUser, buf.data(), size, &size))
    return std::nullopt;
  return buf;
}

bool same_user(HANDLE a, HANDLE b) {
  auto ua = token_user(a), ub = token_user(b);
  if (!ua || !ub)
    return false;
  auto* sa = reinterpret_cast<TOKEN_USER*>(ua->data());
  auto* sb = reinterpret_cast<TOKEN_USER*>(ub->data());
  return ::EqualSid(sa->User.Sid, sb->User.Sid) != FALSE;
}

class ToolhelpTools final : public ProcessTools {
public:
  Result<ProcessSnapshot> snapshot() override {
    OwnedHandle snap(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap)
      return fail(win32::last_error_text("CreateToolhelp32Snapshot"));
    ProcessSnapshot out;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snap.get(), &entry); more;
         more = ::Process32NextW(snap.get(), &entry)) {
      std::wstring_view name(entry.szExeFile, ::wcsnlen(entry.szExeFile, MAX_PATH));
      auto text = win32::narrow(name);
      out.entries.push_back({std::uint32_t(entry.th32ProcessID), text.value_or(""), bool(text)});
      entry.dwSize = sizeof entry;
    }
    // A walk that stopped early, including a failing first call, is incomplete.
    out.complete = ::GetLastError() == ERROR_NO_MORE_FILES;
    return out;
  }

  bool kill_if_core(std::uint32_t pid) override {
    if (pid == 0 || pid == ::GetCurrentProcessId())
      return false;
    // Pins the identifier for the check and the kill.
    OwnedHandle process(
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, DWORD(pid)));
    if (!process || !same_user(process.get(), ::GetCurrentProcess()))
      return false;
    if (::WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT)
      return false; // already gone: its identifier may name another process for the tools
    const std::string id = std::to_string(pid);
    auto listed = run_tool(L"tasklist.exe", tasklist_arguments(id), true);
    if (!listed || !tasklist_names_core(listed->first))
      return false;
    auto killed = run_tool(L"taskkill.exe", taskkill_arguments(id), false);
    return killed && killed->second == 0;
  }
};

} // namespace

// On Windows the allowed user is the own account (the token user of this process, which an
// elevated copy shares); the Linux user ids do not apply.
std::shared_ptr<ProcessTools> make_system_process_tools() {
  return std::make_shared<ToolhelpTools>();
}

std::shared_ptr<ProcessTools> make_process_tools_for(std::vector<unsigned>) {
  return std::make_shared<ToolhelpTools>();
}

} // namespace zelvik::platform
