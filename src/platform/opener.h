#pragma once
// Opening a link outside the application with the user's default handler (browser, Telegram).
// Only two kinds of link may leave: https and tg. Everything else (http, file:, custom handlers)
// is refused before the system sees it.
#include "util/result.h"

#include <memory>
#include <string_view>

namespace zelvik::platform {

// True for an absolute "https:" or "tg:" link (scheme compared without regard to case) that holds
// no control characters or blanks.
bool is_openable_url(std::string_view url);

class Opener {
public:
  virtual ~Opener() = default;
  // Hands `url` to the system's default handler; refuses links is_openable_url rejects.
  virtual Status open_url(std::string_view url) = 0;
};

// The system's opener (GIO's default handler for the link's scheme).
std::shared_ptr<Opener> make_system_opener();

} // namespace zelvik::platform
