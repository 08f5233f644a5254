// Message boxes on Windows: no owner window, the information icon, returns once dismissed.
#include "platform/win32/win32_shell_util.h"
#include "platform/win32/win32_startup.h"

namespace zelvik::platform::win32 {

namespace {

class MessageBoxDialogs final : public Dialogs {
public:
  void message_box(std::string_view text, std::string_view caption) override {
    std::wstring wide_text = wide_lossy(text);
    std::wstring wide_caption = wide_lossy(caption);
    ::MessageBoxW(nullptr, wide_text.c_str(), wide_caption.c_str(), MB_ICONINFORMATION);
  }
};

} // namespace

} // namespace zelvik::platform::win32

namespace zelvik::platform {
std::unique_ptr<Dialogs> make_win32_dialogs() {
  return std::make_unique<win32::MessageBoxDialogs>();
}

} // namespace zelvik::platform
