#pragma once
// One CreateProcessW for the Windows implementations of the seam: the executable by absolute path
// (never searched), the command line quoted argument by argument, no console window, and exactly
// the three given standard handles inherited (an attribute handle list), so that a child started
// at the same time by another thread never holds on to another child's pipe.
#include "platform/win32/win32_text.h"
#include "util/result.h"

#include <algorithm>
#include <string>
#include <vector>
#include <windows.h>

namespace zelvik::platform::win32 {

struct StartRequest {
  std::wstring executable;              // absolute
  std::vector<std::wstring> args;       // without argv[0]
  const wchar_t* environment = nullptr; // a UTF-16 block, or null for the inherited one
  std::wstring working_dir;             // empty: inherited
  DWORD extra_flags = 0;                // e.g. CREATE_SUSPENDED
  HANDLE std_in = nullptr, std_out = nullptr, std_err = nullptr; // inheritable
};

struct Started {
  OwnedHandle process;
  OwnedHandle thread;
  DWORD pid = 0;
};

inline std::wstring command_line(const StartRequest& req) {
  std::wstring line;
  append_quoted(req.executable, line);
  for (const auto& a : req.args) {
    line += L' ';
    append_quoted(a, line);
  }
  return line;
}

inline Result<Started> start_process(const StartRequest& req) {
  // Each handle once: a repeated entry makes the attribute invalid on some versions.
  std::vector<HANDLE> inherit;
  for (HANDLE h : {req.std_in, req.std_out, req.std_err})
    if (h && h != INVALID_HANDLE_VALUE &&
        std::find(inherit.begin(), inherit.end(), h) == inherit.end())
      inherit.push_back(h);
  SIZE_T attr_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
  std::vector<char> attr_store(attr_size);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_store.data());
  if (!::InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size))
    return fail(last_error_text("InitializeProcThreadAttributeList"));
  if (!::UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit.data(),
                                   inherit.size() * sizeof(HANDLE), nullptr, nullptr)) {
    auto err = last_error_text("UpdateProcThreadAttribute");
    ::DeleteProcThreadAttributeList(attrs);
    return fail(std::move(err));
  }
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = req.std_in;
  si.StartupInfo.hStdOutput = req.std_out;
  si.StartupInfo.hStdError = req.std_err;
  si.lpAttributeList = attrs;
  std::wstring line = command_line(req);
  PROCESS_INFORMATION pi{};
  DWORD flags = CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT |
                req.extra_flags;
  BOOL ok = ::CreateProcessW(req.executable.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                             const_cast<wchar_t*>(req.environment),
                             req.working_dir.empty() ? nullptr : req.working_dir.c_str(),
                             &si.StartupInfo, &pi);
  DWORD err = ok ? 0 : ::GetLastError();
  ::DeleteProcThreadAttributeList(attrs);
  if (!ok)
    return fail(error_text("CreateProcessW", err));
  Started out;
  out.process.reset(pi.hProcess);
  out.thread.reset(pi.hThread);
  out.pid = pi.dwProcessId;
  return out;
}

// The null device, opened inheritable for a child's output and error.
inline OwnedHandle open_null_device() {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return OwnedHandle(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                                   nullptr));
}

// An anonymous pipe whose `child_end` (true: the read end) alone is inheritable.
struct Pipe {
  OwnedHandle read, write;
};
inline Result<Pipe> make_pipe(bool child_reads) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!::CreatePipe(&r, &w, &sa, 0))
    return fail(last_error_text("CreatePipe"));
  Pipe p{OwnedHandle(r), OwnedHandle(w)};
  HANDLE own = child_reads ? w : r;
  if (!::SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0))
    return fail(last_error_text("SetHandleInformation"));
  return p;
}

} // namespace zelvik::platform::win32
