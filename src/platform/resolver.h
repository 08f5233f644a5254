#pragma once
// The system's host-name resolver with a real time-out: a lookup that outlives it is left to
// finish in the background and its answer is dropped.
#include "platform/ip_address.h"
#include "util/result.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace zelvik::platform {

class Resolver {
public:
  virtual ~Resolver() = default;
  // The addresses of `host` in the resolver's order; a failure on error or time-out.
  virtual Result<std::vector<IpAddress>> lookup(const std::string& host,
                                                std::chrono::milliseconds timeout) = 0;
};

std::shared_ptr<Resolver> make_system_resolver();

} // namespace zelvik::platform
