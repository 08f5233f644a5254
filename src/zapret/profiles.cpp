#include "zapret/profiles.h"

#include <algorithm>

namespace zelvik::zapret {

const std::array<std::string_view, 24>& profile_names() {
  static constexpr std::array<std::string_view, 24> kNames = {
      "general",
      "general (ALT)",
      "general (ALT2)",
      "general (ALT3)",
      "general (ALT4)",
      "general (ALT5)",
      "general (ALT6)",
      "general (ALT7)",
      "general (ALT8)",
      "general (ALT9)",
      "general (ALT10)",
      "general (ALT11)",
      "general (ALT12)",
      "general (ALT13)",
      "general (ALT14)",
      "general (EXP)",
      "general (FAKE TLS AUTO)",
      "general (FAKE TLS AUTO ALT)",
      "general (FAKE TLS AUTO ALT2)",
      "general (FAKE TLS AUTO ALT3)",
      "general (FAKE TLS AUTO ALT4)",
      "general (SIMPLE FAKE)",
      "general (SIMPLE FAKE ALT)",
      "general (SIMPLE FAKE ALT2)",
  };
  return kNames;
}

bool is_profile(std::string_view name) {
  const auto& names = profile_names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

OJson profiles_answer() {
  OJson a = OJson::array();
  a.push_back(std::string(kAutoProfile));
  for (auto n : profile_names())
    a.push_back(std::string(n));
  return a;
}

} // namespace zelvik::zapret
