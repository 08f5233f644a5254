// Notifications on Windows: balloons of the application's tray icon (the title cut to 63 units and
// the text to 255 by the shell's fields). A click on the balloon runs the click handler on the UI
// thread.
#include "platform/win32/win32_shell.h"

namespace zelvik::platform {

namespace {

class BalloonNotifier final : public Notifier {
public:
  BalloonNotifier(std::shared_ptr<TrayHost> tray, std::function<void()> on_click)
      : tray_(std::move(tray)), on_click_(std::move(on_click)) {}

  Status notify(const std::string& title, const std::string& body) override {
    if (!tray_)
      return fail("no tray to show the notification on");
    return show_tray_balloon(*tray_, title, body, on_click_);
  }

private:
  std::shared_ptr<TrayHost> tray_;
  std::function<void()> on_click_;
};

} // namespace

std::shared_ptr<Notifier> make_win32_notifier(std::shared_ptr<TrayHost> tray,
                                              std::function<void()> on_click) {
  return std::make_shared<BalloonNotifier>(std::move(tray), std::move(on_click));
}

} // namespace zelvik::platform
