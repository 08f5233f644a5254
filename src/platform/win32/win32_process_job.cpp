// Windows kill-on-close job: one anonymous job object for the whole process, configured with
// JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE and never closed, so that Windows ends every child in it when
// the client ends for any reason. Each child is created suspended, put into the job and only then
// resumed, so that nothing it starts can escape the job.
#include "platform/process_job.h"
#include "platform/win32/win32_spawn.h"
#include "platform/win32/win32_text.h"

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <windows.h>

namespace zelvik::platform {
namespace {

using win32::OwnedHandle;

// Created on first use; concurrent first callers wait for it (a function-local static). Used even
// when the configuration fails; null when creation failed (children then run unassigned).
HANDLE kill_job() {
  static const HANDLE job = [] {
    HANDLE h = ::CreateJobObjectW(nullptr, nullptr);
    if (!h)
      return HANDLE(nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(h, JobObjectExtendedLimitInformation, &info, sizeof info);
    return h;
  }();
  return job;
}

class Win32Child final : public ChildProcess {
public:
  Win32Child(win32::Started started, OwnedHandle stdin_write)
      : process_(std::move(started.process)), thread_(std::move(started.thread)), pid_(started.pid),
        stdin_(std::move(stdin_write)) {}
  ~Win32Child() override {
    close_stdin();
    kill_and_wait();
  }

  std::uint32_t pid() const override { return pid_; }

  Status write_stdin(std::string_view bytes) override {
    if (!stdin_)
      return fail("standard input is closed");
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      DWORD chunk = DWORD(std::min<std::size_t>(left, 1u << 20));
      DWORD written = 0;
      // A child that closed its end answers ERROR_BROKEN_PIPE / ERROR_NO_DATA: a failure value.
      if (!::WriteFile(stdin_.get(), p, chunk, &written, nullptr))
        return fail(win32::last_error_text("WriteFile"));
      if (written == 0)
        return fail("write accepted no bytes");
      p += written;
      left -= written;
    }
    return {};
  }

  void close_stdin() override { stdin_.reset(); }

  ChildState state() override {
    std::lock_guard lk(m_);
    if (reaped_)
      return ChildState::Exited;
    DWORD w = ::WaitForSingleObject(process_.get(), 0);
    if (w == WAIT_TIMEOUT)
      return ChildState::Running;
    if (w != WAIT_OBJECT_0)
      return ChildState::Unknown;
    DWORD code = 0;
    if (!::GetExitCodeProcess(process_.get(), &code))
      return ChildState::Unknown;
    return ChildState::Exited;
  }

  void kill_and_wait() override {
    std::lock_guard lk(m_);
    if (reaped_)
      return;
    // Exit code 1; access denied on a process that already exited is the same as success, and
    // every other error is dropped: the wait below is what counts.
    ::TerminateProcess(process_.get(), 1);
    ::WaitForSingleObject(process_.get(), INFINITE);
    reaped_ = true;
    thread_.reset();
    process_.reset();
  }

private:
  OwnedHandle process_;
  OwnedHandle thread_;
  DWORD pid_;
  OwnedHandle stdin_;
  std::mutex m_;
  bool reaped_ = false;
};

bool same_name(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && ::CompareStringOrdinal(a.data(), int(a.size()), b.data(),
                                                        int(b.size()), TRUE) == CSTR_EQUAL;
}

// The inherited environment with the launch's own variables added or replacing (names compare
// without case, as Windows does), sorted by name without case as CreateProcessW expects, in one
// block.
Result<std::wstring> environment_block(const ProcessSpec& spec) {
  std::vector<std::pair<std::wstring, std::wstring>> extra;
  for (const auto& [k, v] : spec.env) {
    auto wk = win32::wide(k);
    auto wv = win32::wide(v);
    if (!wk || !wv || wk->empty() || wk->find(L'=') != std::wstring::npos ||
        wk->find(L'\0') != std::wstring::npos || wv->find(L'\0') != std::wstring::npos)
      return fail("environment entry is not valid text");
    extra.emplace_back(std::move(*wk), std::move(*wv));
  }
  std::vector<std::wstring> entries;
  if (wchar_t* env = ::GetEnvironmentStringsW()) {
    for (const wchar_t* e = env; *e; e += std::wcslen(e) + 1) {
      std::wstring_view kv(e);
      // Entries such as "=C:=C:\dir" keep their leading '='; the name ends at the next one.
      auto eq = kv.find(L'=', 1);
      std::wstring_view key = kv.substr(0, eq);
      bool replaced = std::any_of(extra.begin(), extra.end(),
                                  [&](const auto& x) { return same_name(x.first, key); });
      if (!replaced)
        entries.emplace_back(kv);
    }
    ::FreeEnvironmentStringsW(env);
  }
  for (auto& [k, v] : extra)
    entries.push_back(k + L"=" + v);
  auto name_of = [](const std::wstring& e) {
    auto eq = e.find(L'=', 1);
    return std::wstring_view(e).substr(0, eq);
  };
  std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
    auto x = name_of(a), y = name_of(b);
    return ::CompareStringOrdinal(x.data(), int(x.size()), y.data(), int(y.size()), TRUE) ==
           CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const auto& e : entries) {
    block += e;
    block += L'\0';
  }
  if (entries.empty())
    block += L'\0';
  block += L'\0';
  return block;
}

SpawnError spawn_error(SpawnErrorKind kind, std::string detail) {
  return SpawnError{kind, std::move(detail)};
}

class JobLauncher final : public ProcessLauncher {
public:
  Result<std::unique_ptr<ChildProcess>, SpawnError> spawn(const ProcessSpec& spec) override {
    if (!spec.executable.is_absolute())
      return std::unexpected(spawn_error(SpawnErrorKind::Spawn, "executable path is not absolute"));
    win32::StartRequest req;
    req.executable = spec.executable.wstring();
    for (const auto& a : spec.args) {
      auto w = win32::wide(a);
      if (!w)
        return std::unexpected(spawn_error(SpawnErrorKind::Spawn, "argument is not valid text"));
      req.args.push_back(std::move(*w));
    }
    auto env = environment_block(spec);
    if (!env)
      return std::unexpected(spawn_error(SpawnErrorKind::Spawn, env.error()));
    req.environment = env->c_str();
    req.working_dir = spec.working_dir.wstring();

    auto pipe = win32::make_pipe(true);
    if (!pipe)
      return std::unexpected(spawn_error(SpawnErrorKind::Io, pipe.error()));
    OwnedHandle null_dev = win32::open_null_device();
    if (!null_dev)
      return std::unexpected(
          spawn_error(SpawnErrorKind::Io, win32::last_error_text("CreateFileW NUL")));
    req.std_in = pipe->read.get();
    req.std_out = null_dev.get();
    req.std_err = null_dev.get();
    req.extra_flags = CREATE_SUSPENDED;

    auto started = win32::start_process(req);
    if (!started)
      return std::unexpected(spawn_error(SpawnErrorKind::Spawn, started.error()));
    pipe->read.reset(); // the child holds its own copy
    if (HANDLE job = kill_job())
      ::AssignProcessToJobObject(job, started->process.get()); // best effort, result dropped
    if (::ResumeThread(started->thread.get()) == DWORD(-1)) {
      auto err = win32::last_error_text("ResumeThread");
      ::TerminateProcess(started->process.get(), 1);
      ::WaitForSingleObject(started->process.get(), INFINITE);
      return std::unexpected(spawn_error(SpawnErrorKind::Spawn, std::move(err)));
    }
    return std::unique_ptr<ChildProcess>(
        std::make_unique<Win32Child>(std::move(*started), std::move(pipe->write)));
  }
};

} // namespace

std::shared_ptr<ProcessLauncher> make_system_launcher() {
  return std::make_shared<JobLauncher>();
}

} // namespace zelvik::platform
