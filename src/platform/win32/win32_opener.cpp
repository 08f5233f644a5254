// Opening a link on Windows: the shell's "open" verb hands it to the handler registered for its
// scheme. Only the links is_openable_url accepts ever reach the shell.
#include "platform/opener.h"
#include "platform/win32/win32_shell_util.h"

#include <shellapi.h>

namespace zelvik::platform {

namespace {

class ShellOpener final : public Opener {
public:
  Status open_url(std::string_view url) override {
    if (!is_openable_url(url))
      return fail("link refused: only https and tg links are opened");
    auto link = win32::wide(url);
    if (!link)
      return fail("link refused: not valid text");
    HINSTANCE result =
        ::ShellExecuteW(nullptr, L"open", link->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    auto code = reinterpret_cast<INT_PTR>(result);
    if (code <= 32)
      return fail("cannot open link: shell error " + std::to_string(code));
    return {};
  }
};

} // namespace

std::shared_ptr<Opener> make_system_opener() {
  return std::make_shared<ShellOpener>();
}

} // namespace zelvik::platform
