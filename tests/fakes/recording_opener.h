#pragma once
// An opener that records the links it is asked to open and keeps the real link rule.
#include "platform/opener.h"

#include <mutex>
#include <string>
#include <vector>

namespace zelvik::fakes {

class RecordingOpener final : public platform::Opener {
public:
  Status open_url(std::string_view url) override {
    if (!platform::is_openable_url(url))
      return fail("link refused");
    std::lock_guard lk(m_);
    opened_.emplace_back(url);
    return {};
  }
  std::vector<std::string> opened() const {
    std::lock_guard lk(m_);
    return opened_;
  }

private:
  mutable std::mutex m_;
  std::vector<std::string> opened_;
};

} // namespace zelvik::fakes
