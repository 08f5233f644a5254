#pragma once
// The dev host's link opener: it never starts a browser or another program, it writes the link it
// would open to standard error. Links the client would refuse are refused the same way.
#include "platform/opener.h"

#include <cstdio>

namespace zelvik::devhost {

class LoggingOpener : public platform::Opener {
public:
  explicit LoggingOpener(std::FILE* out = stderr) : out_(out) {}
  Status open_url(std::string_view url) override;

private:
  std::FILE* out_;
};

} // namespace zelvik::devhost
