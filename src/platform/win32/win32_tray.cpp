// The tray on Windows: one shell notification icon per TrayIcon, owned by a hidden window of the
// UI thread that receives its callbacks (NOTIFYICON_VERSION_4), a popup menu opened on a right
// click (and on a left click when asked), and balloons through the same icon.
#include "platform/win32/win32_shell.h"
#include "platform/win32/win32_text.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <shellapi.h>
#include <windows.h>

namespace zelvik::platform {

namespace {

constexpr UINT kIconId = 1;
constexpr UINT kCallback = WM_APP + 1;
constexpr UINT_PTR kLeaveTimer = 1;
constexpr UINT kLeavePollMillis = 200;
constexpr UINT kFirstCommand = 1;
constexpr const wchar_t* kWindowClass = L"ZelvikTrayWindow";

// Copies `text` into a fixed field of `N` units, cut to N - 1 units without splitting a
// surrogate pair, and NUL-terminated.
template <std::size_t N> void copy_field(wchar_t (&field)[N], const std::wstring& text) {
  std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
    --n;
  text.copy(field, n);
  field[n] = L'\0';
}

// A menu item shows '&' as a mnemonic marker; the label is meant literally.
std::wstring menu_label(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    out.push_back(c);
    if (c == L'&')
      out.push_back(L'&');
  }
  return out;
}

// Decodes the PNG into an icon of the small-icon size; only an RGBA (or grey-alpha) PNG is taken.
Result<HICON> icon_from_png(std::span<const std::uint8_t> png) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Signature, IHDR length and type, width, height, bit depth, colour type.
  if (png.size() < 33 || !std::equal(kSignature, kSignature + 8, png.begin()) ||
      !std::equal(png.begin() + 12, png.begin() + 16, "IHDR"))
    return fail("the tray image cannot be decoded: not a PNG image");
  std::uint8_t colour = png[25];
  if (colour != 6 && colour != 4)
    return fail("the tray image has no alpha channel");
  if (png.size() > 0x7FFFFFFF)
    return fail("the tray image is too large");
  HICON icon = ::CreateIconFromResourceEx(
      const_cast<PBYTE>(png.data()), static_cast<DWORD>(png.size()), TRUE, 0x00030000,
      ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR);
  if (!icon)
    return fail("the tray image cannot be decoded: error " + std::to_string(::GetLastError()));
  return icon;
}

class Win32TrayIcon final : public TrayIcon {
public:
  explicit Win32TrayIcon(const TraySpec& spec)
      : on_menu_(spec.on_menu), on_icon_(spec.on_icon),
        menu_on_left_click_(spec.menu_on_left_click) {}

  ~Win32TrayIcon() override {
    if (added_) {
      NOTIFYICONDATAW nid = base();
      ::Shell_NotifyIconW(NIM_DELETE, &nid);
    }
    if (hwnd_)
      ::DestroyWindow(hwnd_);
    if (menu_)
      ::DestroyMenu(menu_);
    if (icon_)
      ::DestroyIcon(icon_);
  }

  Status start(const TraySpec& spec) {
    ZV_TRY_VOID(build_menu(spec.menu));
    ZV_TRY(icon_, icon_from_png(spec.icon_png));
    auto tip = win32::wide(spec.tooltip);
    if (!tip)
      return fail("the tray tooltip is not valid text");
    tooltip_ = *tip;
    ZV_TRY_VOID(make_window());
    ZV_TRY_VOID(add());
    return {};
  }

  Status set_icon_png(std::span<const std::uint8_t> png) override {
    ZV_TRY(HICON icon, icon_from_png(png));
    NOTIFYICONDATAW nid = base();
    nid.uFlags = NIF_ICON;
    nid.hIcon = icon;
    if (!::Shell_NotifyIconW(NIM_MODIFY, &nid)) {
      ::DestroyIcon(icon);
      return fail("the tray icon cannot be changed");
    }
    ::DestroyIcon(icon_);
    icon_ = icon;
    return {};
  }

  Status set_tooltip(const std::string& text) override {
    auto tip = win32::wide(text);
    if (!tip)
      return fail("the tray tooltip is not valid text");
    tooltip_ = *tip;
    NOTIFYICONDATAW nid = base();
    nid.uFlags = NIF_TIP | NIF_SHOWTIP;
    copy_field(nid.szTip, tooltip_);
    if (!::Shell_NotifyIconW(NIM_MODIFY, &nid))
      return fail("the tray tooltip cannot be changed");
    return {};
  }

  Status set_item_text(const std::string& item_id, const std::string& text) override {
    auto it = commands_.find(item_id);
    if (it == commands_.end())
      return fail("no tray menu item " + item_id);
    auto label = win32::wide(text);
    if (!label)
      return fail("the menu text is not valid text");
    std::wstring shown = menu_label(*label);
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_STRING;
    mii.dwTypeData = shown.data();
    if (!::SetMenuItemInfoW(menu_, it->second, FALSE, &mii))
      return fail("the tray menu item cannot be changed");
    return {};
  }

  Status show_balloon(const std::string& title, const std::string& body,
                      std::function<void()> on_click) {
    auto t = win32::wide(title);
    auto b = win32::wide(body);
    if (!t || !b)
      return fail("the notification text is not valid text");
    NOTIFYICONDATAW nid = base();
    nid.uFlags = NIF_INFO;
    copy_field(nid.szInfoTitle, *t);
    // An empty text would hide the balloon instead of showing one.
    copy_field(nid.szInfo, b->empty() ? std::wstring(L" ") : *b);
    nid.dwInfoFlags = NIIF_INFO | NIIF_RESPECT_QUIET_TIME;
    if (!::Shell_NotifyIconW(NIM_MODIFY, &nid))
      return fail("the notification cannot be shown");
    std::lock_guard lock(balloon_mutex_); // a notification may come from any thread
    on_balloon_click_ = std::move(on_click);
    return {};
  }

private:
  NOTIFYICONDATAW base() const {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = hwnd_;
    nid.uID = kIconId;
    return nid;
  }

  Status build_menu(const std::vector<TrayMenuEntry>& entries) {
    menu_ = ::CreatePopupMenu();
    if (!menu_)
      return fail("the tray menu cannot be made");
    UINT next = kFirstCommand;
    for (const auto& e : entries) {
      if (e.separator) {
        if (!::AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr))
          return fail("the tray menu cannot be made");
        continue;
      }
      auto label = win32::wide(e.text);
      if (!label)
        return fail("the menu text is not valid text");
      if (commands_.count(e.id))
        return fail("two tray menu items are named " + e.id);
      UINT cmd = next++;
      if (!::AppendMenuW(menu_, MF_STRING, cmd, menu_label(*label).c_str()))
        return fail("the tray menu cannot be made");
      commands_[e.id] = cmd;
      ids_[cmd] = e.id;
    }
    return {};
  }

  Status make_window() {
    HINSTANCE inst = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Win32TrayIcon::proc;
    wc.hInstance = inst;
    wc.lpszClassName = kWindowClass;
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return fail("cannot register the tray window class");
    // A hidden top-level window, not a message-only one: it must hear "TaskbarCreated" and take
    // the foreground for the menu.
    hwnd_ = ::CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                              inst, this);
    if (!hwnd_)
      return fail("cannot create the tray window");
    taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");
    return {};
  }

  Status add() {
    NOTIFYICONDATAW nid = base();
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    nid.uCallbackMessage = kCallback;
    nid.hIcon = icon_;
    copy_field(nid.szTip, tooltip_);
    if (!::Shell_NotifyIconW(NIM_ADD, &nid))
      return fail("the tray icon cannot be made");
    added_ = true;
    nid.uVersion = NOTIFYICON_VERSION_4;
    ::Shell_NotifyIconW(NIM_SETVERSION, &nid);
    return {};
  }

  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32TrayIcon*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && msg == kCallback) {
      self->callback(LOWORD(lp));
      return 0;
    }
    if (self && msg == WM_TIMER && wp == kLeaveTimer) {
      self->poll_leave();
      return 0;
    }
    if (self && self->taskbar_created_ && msg == self->taskbar_created_) {
      self->added_ = false; // a restarted shell forgot the icon
      (void)self->add();
      return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
  }

  void callback(UINT event) {
    switch (event) {
    case WM_LBUTTONDOWN:
      return icon_event(TrayEventKind::Click, MouseButton::Left, ButtonState::Down);
    case WM_LBUTTONUP:
      icon_event(TrayEventKind::Click, MouseButton::Left, ButtonState::Up);
      if (menu_on_left_click_)
        open_menu();
      return;
    case WM_RBUTTONDOWN:
      return icon_event(TrayEventKind::Click, MouseButton::Right, ButtonState::Down);
    case WM_RBUTTONUP:
      return icon_event(TrayEventKind::Click, MouseButton::Right, ButtonState::Up);
    case WM_MBUTTONDOWN:
      return icon_event(TrayEventKind::Click, MouseButton::Middle, ButtonState::Down);
    case WM_MBUTTONUP:
      return icon_event(TrayEventKind::Click, MouseButton::Middle, ButtonState::Up);
    case WM_LBUTTONDBLCLK:
      return icon_event(TrayEventKind::DoubleClick, MouseButton::Left, ButtonState::Up);
    case WM_RBUTTONDBLCLK:
      return icon_event(TrayEventKind::DoubleClick, MouseButton::Right, ButtonState::Up);
    case WM_MBUTTONDBLCLK:
      return icon_event(TrayEventKind::DoubleClick, MouseButton::Middle, ButtonState::Up);
    case WM_MOUSEMOVE:
      if (!inside_) {
        inside_ = true;
        ::SetTimer(hwnd_, kLeaveTimer, kLeavePollMillis, nullptr);
        return icon_event(TrayEventKind::Enter, MouseButton::Left, ButtonState::Up);
      }
      return icon_event(TrayEventKind::Move, MouseButton::Left, ButtonState::Up);
    case WM_CONTEXTMENU: // the right click (or the keyboard) asks for the menu
      return open_menu();
    case NIN_BALLOONUSERCLICK: {
      std::function<void()> click;
      {
        std::lock_guard lock(balloon_mutex_);
        click = on_balloon_click_;
      }
      if (click)
        click();
      return;
    }
    default:
      return;
    }
  }

  // The shell tells when the pointer comes and moves, not when it goes: the icon's rectangle is
  // compared with the pointer until it is outside.
  void poll_leave() {
    NOTIFYICONIDENTIFIER ident{};
    ident.cbSize = sizeof ident;
    ident.hWnd = hwnd_;
    ident.uID = kIconId;
    RECT r{};
    POINT pt{};
    if (::Shell_NotifyIconGetRect(&ident, &r) == S_OK && ::GetCursorPos(&pt) && ::PtInRect(&r, pt))
      return;
    ::KillTimer(hwnd_, kLeaveTimer);
    inside_ = false;
    icon_event(TrayEventKind::Leave, MouseButton::Left, ButtonState::Up);
  }

  void icon_event(TrayEventKind kind, MouseButton button, ButtonState state) {
    if (on_icon_)
      on_icon_(TrayIconEvent{kind, button, state});
  }

  void open_menu() {
    POINT pt{};
    ::GetCursorPos(&pt);
    // Without the foreground the menu would not close when the user clicks elsewhere.
    ::SetForegroundWindow(hwnd_);
    UINT cmd = static_cast<UINT>(
        ::TrackPopupMenuEx(menu_, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN,
                           pt.x, pt.y, hwnd_, nullptr));
    ::PostMessageW(hwnd_, WM_NULL, 0, 0);
    if (cmd == 0)
      return;
    auto it = ids_.find(cmd);
    if (it != ids_.end() && on_menu_)
      on_menu_(it->second);
  }

  std::function<void(const std::string&)> on_menu_;
  std::function<void(const TrayIconEvent&)> on_icon_;
  std::mutex balloon_mutex_;
  std::function<void()> on_balloon_click_;
  bool menu_on_left_click_ = false;
  HWND hwnd_ = nullptr;
  HMENU menu_ = nullptr;
  HICON icon_ = nullptr;
  UINT taskbar_created_ = 0;
  bool added_ = false;
  bool inside_ = false;
  std::wstring tooltip_;
  std::map<std::string, UINT> commands_;
  std::map<UINT, std::string> ids_;
};

class Win32TrayHost final : public TrayHost {
public:
  Result<std::shared_ptr<TrayIcon>> create(const TraySpec& spec) override {
    auto icon = std::make_shared<Win32TrayIcon>(spec);
    ZV_TRY_VOID(icon->start(spec));
    last_ = icon;
    return std::shared_ptr<TrayIcon>(icon);
  }

  std::shared_ptr<Win32TrayIcon> last() const { return last_.lock(); }

private:
  std::weak_ptr<Win32TrayIcon> last_;
};

} // namespace

std::shared_ptr<TrayHost> make_win32_tray_host() {
  return std::make_shared<Win32TrayHost>();
}

Status show_tray_balloon(TrayHost& host, const std::string& title, const std::string& body,
                         std::function<void()> on_click) {
  auto* h = dynamic_cast<Win32TrayHost*>(&host);
  auto icon = h ? h->last() : nullptr;
  if (!icon)
    return fail("no tray icon to show the notification on");
  return icon->show_balloon(title, body, std::move(on_click));
}

} // namespace zelvik::platform
