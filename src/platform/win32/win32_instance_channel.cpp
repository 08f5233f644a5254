// The single-instance channel on Windows. The named mutex Local\<id>-sim says whether a primary
// runs in this session; the primary serves a message-only window of class <id>-sic titled
// <id>-siw on a thread of its own. A later start finds that window and hands over
// {"args":[...],"cwd":"..."} (UTF-8, at most kMaxForwardedBytes) with WM_COPYDATA; the primary
// answers TRUE once it took the message. Only a sender running as the same user is heard.
#include "platform/instance_channel.h"
#include "platform/instance_message.h"
#include "platform/win32/win32_shell_util.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <windows.h>

namespace zelvik::platform {

namespace fs = std::filesystem;

namespace {

constexpr ULONG_PTR kForwardTag = 0x5A56'5331; // marks our WM_COPYDATA among others
constexpr UINT kDeliver = WM_APP + 1;          // lParam: a SecondStart* to run the callback with
constexpr UINT kSendMillis = 2000;             // a primary that does not answer is given up
constexpr int kForwardAttempts = 250;          // x 20 ms while the primary is still starting

struct Names {
  std::wstring mutex, window_class, window_title;
};

// The user SID of a process token, as bytes; empty when it cannot be read.
std::vector<BYTE> token_user(HANDLE process) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &token))
    return {}; // the last error tells why
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buf(size);
  std::vector<BYTE> sid;
  if (size && ::GetTokenInformation(token, TokenUser, buf.data(), size, &size)) {
    PSID s = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
    if (::IsValidSid(s)) {
      DWORD len = ::GetLengthSid(s);
      sid.assign(static_cast<BYTE*>(s), static_cast<BYTE*>(s) + len);
    }
  }
  ::CloseHandle(token);
  return sid;
}

// True when the window `sender` belongs to a process of the user `own`. When the sender's token
// cannot be read (a medium-integrity primary asking about its own elevated relaunch), a sender in
// this process's session is taken as ours: that is as far as Windows lets the check reach.
bool same_user(HWND sender, const std::vector<BYTE>& own) {
  DWORD pid = 0;
  if (!sender || !::GetWindowThreadProcessId(sender, &pid) || pid == 0 || own.empty())
    return false;
  HANDLE p = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!p)
    return false;
  std::vector<BYTE> theirs = token_user(p);
  DWORD why = theirs.empty() ? ::GetLastError() : 0;
  ::CloseHandle(p);
  if (theirs.empty()) {
    DWORD their_session = 0, our_session = 0;
    return why == ERROR_ACCESS_DENIED && ::ProcessIdToSessionId(pid, &their_session) &&
           ::ProcessIdToSessionId(::GetCurrentProcessId(), &our_session) &&
           their_session == our_session;
  }
  return theirs.size() == own.size() &&
         ::EqualSid(const_cast<BYTE*>(theirs.data()), const_cast<BYTE*>(own.data()));
}

class Win32Channel final : public InstanceChannel {
public:
  Win32Channel(HANDLE mutex, Names names, std::function<void(SecondStart)> cb)
      : mutex_(mutex), names_(std::move(names)), cb_(std::move(cb)),
        own_user_(token_user(::GetCurrentProcess())) {}

  ~Win32Channel() override {
    if (thread_.joinable()) {
      if (hwnd_)
        ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
      thread_.join();
    }
    ::CloseHandle(mutex_); // last: a newcomer then finds no window of ours half gone
  }

  // Starts the window thread; fails when the window cannot be made.
  Status start() {
    std::promise<Status> ready;
    auto made = ready.get_future();
    thread_ = std::thread([this, &ready] { serve(ready); });
    Status s = made.get();
    if (!s)
      thread_.join();
    return s;
  }

private:
  void serve(std::promise<Status>& ready) {
    HINSTANCE inst = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Win32Channel::proc;
    wc.hInstance = inst;
    wc.lpszClassName = names_.window_class.c_str();
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      ready.set_value(fail("cannot register the instance window class"));
      return;
    }
    HWND hwnd = ::CreateWindowExW(0, names_.window_class.c_str(), names_.window_title.c_str(), 0, 0,
                                  0, 0, 0, HWND_MESSAGE, nullptr, inst, this);
    if (!hwnd) {
      ::UnregisterClassW(names_.window_class.c_str(), inst);
      ready.set_value(fail("cannot create the instance window"));
      return;
    }
    // A primary started elevated still hears later starts of the same user, which run with less
    // integrity; the sender check below keeps other users out.
    ::ChangeWindowMessageFilterEx(hwnd, WM_COPYDATA, MSGFLT_ALLOW, nullptr);
    hwnd_ = hwnd;
    ready.set_value(Status{});
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::UnregisterClassW(names_.window_class.c_str(), inst);
  }

  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Channel*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_COPYDATA:
      return self && self->take(reinterpret_cast<HWND>(wp),
                                reinterpret_cast<const COPYDATASTRUCT*>(lp))
                 ? TRUE
                 : FALSE;
    case kDeliver: {
      std::unique_ptr<SecondStart> s(reinterpret_cast<SecondStart*>(lp));
      if (self && self->cb_)
        self->cb_(std::move(*s));
      return 0;
    }
    case WM_CLOSE:
      ::DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY: {
      MSG left; // starts taken but not yet delivered are dropped with the channel
      while (::PeekMessageW(&left, hwnd, kDeliver, kDeliver, PM_REMOVE))
        delete reinterpret_cast<SecondStart*>(left.lParam);
      ::PostQuitMessage(0);
      return 0;
    }
    default:
      return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
  }

  // Accepts one forwarded start; the callback runs after the sender got its answer.
  bool take(HWND sender, const COPYDATASTRUCT* cds) {
    if (!cds || cds->dwData != kForwardTag || cds->cbData > kMaxForwardedBytes ||
        (cds->cbData && !cds->lpData))
      return false;
    if (!same_user(sender, own_user_))
      return false;
    auto start = decode_second_start(std::string_view(static_cast<const char*>(cds->lpData),
                                                static_cast<std::size_t>(cds->cbData)));
    if (!start)
      return false;
    auto* job = new SecondStart(std::move(*start));
    if (!::PostMessageW(hwnd_, kDeliver, 0, reinterpret_cast<LPARAM>(job))) {
      delete job;
      return false;
    }
    return true;
  }

  HANDLE mutex_;
  Names names_;
  std::function<void(SecondStart)> cb_;
  std::vector<BYTE> own_user_;
  HWND hwnd_ = nullptr;
  std::thread thread_;
};

// A message-only window that names this process as the sender of WM_COPYDATA.
class SenderWindow {
public:
  SenderWindow()
      : hwnd_(::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr)) {}
  SenderWindow(const SenderWindow&) = delete;
  SenderWindow& operator=(const SenderWindow&) = delete;
  ~SenderWindow() {
    if (hwnd_)
      ::DestroyWindow(hwnd_);
  }
  HWND get() const { return hwnd_; }

private:
  HWND hwnd_;
};

// Hands `message` to the primary's window. True once the primary confirmed it.
bool forward(const Names& names, const std::string& message, HWND sender) {
  HWND target = ::FindWindowExW(HWND_MESSAGE, nullptr, names.window_class.c_str(),
                                names.window_title.c_str());
  if (!target)
    return false;
  COPYDATASTRUCT cds{};
  cds.dwData = kForwardTag;
  cds.cbData = static_cast<DWORD>(message.size());
  cds.lpData = const_cast<char*>(message.data());
  DWORD_PTR answer = FALSE;
  LRESULT sent = ::SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(sender),
                                       reinterpret_cast<LPARAM>(&cds),
                                       SMTO_ABORTIFHUNG | SMTO_BLOCK, kSendMillis, &answer);
  return sent != 0 && answer == TRUE;
}

} // namespace

// The channel needs no folder on Windows; the local application data folder is answered for the
// callers that keep other per-session files.
std::optional<fs::path> session_runtime_dir() {
  return win32::absolute_env_path(L"LOCALAPPDATA");
}

Result<Claim> claim_single_instance(const std::string& identifier, const fs::path& runtime_dir,
                                    const SecondStart& own,
                                    std::function<void(SecondStart)> on_second) {
  (void)runtime_dir;
  auto id = win32::wide(identifier);
  if (!id || id->empty() || id->find(L'\\') != std::wstring::npos)
    return fail("the application identifier cannot name the instance channel");
  Names names{L"Local\\" + *id + L"-sim", *id + L"-sic", *id + L"-siw"};

  ZV_TRY(std::string message, encode_second_start(own));

  std::optional<SenderWindow> sender;
  for (int attempt = 0; attempt < kForwardAttempts; ++attempt) {
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, names.mutex.c_str());
    DWORD e = ::GetLastError();
    if (mutex && e != ERROR_ALREADY_EXISTS) {
      auto channel = std::make_unique<Win32Channel>(mutex, names, std::move(on_second));
      ZV_TRY_VOID(channel->start());
      Claim c;
      c.primary = std::move(channel);
      return c;
    }
    if (mutex)
      ::CloseHandle(mutex);
    else if (e != ERROR_ACCESS_DENIED) // a mutex of that name held by another user denies access
      return fail("cannot open the instance mutex: error " + std::to_string(e));
    if (!sender)
      sender.emplace();
    if (forward(names, message, sender->get()))
      return Claim{};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return fail("the running instance does not answer");
}

} // namespace zelvik::platform
