#include "platform/resolver_worker.h"

#include "platform/resolver.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace zelvik::platform {
namespace {

struct Slot {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  LookupAnswer answer = fail("lookup did not finish");
};

} // namespace

LookupAnswer lookup_with_timeout(std::function<LookupAnswer()> blocking,
                                 std::chrono::milliseconds timeout) {
  auto slot = std::make_shared<Slot>();
  std::thread([slot, blocking = std::move(blocking)] {
    auto r = blocking();
    std::lock_guard lk(slot->m);
    slot->answer = std::move(r);
    slot->done = true;
    slot->cv.notify_all();
  }).detach();
  std::unique_lock lk(slot->m);
  if (!slot->cv.wait_for(lk, timeout, [&] { return slot->done; }))
    return fail("lookup timed out");
  return slot->answer;
}

void add_address(std::vector<IpAddress>& out, bool v6, const void* bytes) {
  IpAddress ip;
  ip.v6 = v6;
  std::memcpy(ip.bytes.data(), bytes, v6 ? 16 : 4);
  if (std::find(out.begin(), out.end(), ip) == out.end())
    out.push_back(ip);
}

namespace {
class SystemResolver final : public Resolver {
public:
  Result<std::vector<IpAddress>> lookup(const std::string& host,
                                        std::chrono::milliseconds timeout) override {
    return lookup_with_timeout([host] { return system_lookup(host); }, timeout);
  }
};
} // namespace

std::shared_ptr<Resolver> make_system_resolver() {
  return std::make_shared<SystemResolver>();
}

} // namespace zelvik::platform
