#pragma once
// Modal messages to the user that need no window of the application.
#include <memory>
#include <string_view>

namespace zelvik::platform {

class Dialogs {
public:
  virtual ~Dialogs() = default;
  // An information message without owner window; returns when the user has dismissed it.
  virtual void message_box(std::string_view text, std::string_view caption) = 0;
};

// The implementation for this system that needs no graphical toolkit: the message goes to
// standard error. The GTK host brings a real dialog.
std::unique_ptr<Dialogs> make_console_dialogs();

} // namespace zelvik::platform
