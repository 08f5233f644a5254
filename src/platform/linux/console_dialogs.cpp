/*
 * Prints a message box to stderr as "caption: text" and returns at once; lengths are passed
 * because a string_view need not end in NUL.
 */
#include "platform/dialogs.h"

#include <cstdio>

namespace zelvik::platform {

namespace {
class ConsoleDialogs : public Dialogs {
public:
  void message_box(std::string_view text, std::string_view caption) override {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
  }
};
} // namespace

std::unique_ptr<Dialogs> make_console_dialogs() {
  return std::make_unique<ConsoleDialogs>();
}

} // namespace zelvik::platform
