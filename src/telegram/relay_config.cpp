#include "telegram/relay_config.h"

#include <cstdlib>

namespace zelvik::telegram {

std::vector<DataCentre> default_data_centres() {
  return {
      {1, 1, "149.154.175.50"}, {2, 2, "149.154.167.51"}, {3, 3, "149.154.175.100"},
      {4, 4, "149.154.167.91"}, {5, 5, "149.154.171.5"},  {203, 2, "91.105.192.100"},
  };
}

const DataCentre* find_data_centre(const UpstreamConfig& config, std::int16_t dc) {
  const std::int32_t wide = std::abs(static_cast<std::int32_t>(dc));
  for (const auto& d : config.data_centres)
    if (d.number == wide)
      return &d;
  return nullptr;
}

std::string ws_host_name(const UpstreamConfig& config, int ws_host, bool media) {
  std::string name = "kws" + std::to_string(ws_host) + (media ? "-1" : "");
  if (!config.ws_suffix.empty() && config.ws_suffix.front() != '.')
    name += '.';
  return name + config.ws_suffix;
}

} // namespace zelvik::telegram
