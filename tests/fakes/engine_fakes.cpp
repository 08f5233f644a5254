/*
 * Answers the engine's platform calls from values a test has set, and records what the engine
 * asked for or published. Each class guards its state with its own mutex, because calls may come
 * from several threads. The public fields can also be reached without that lock, so a test should
 * set them before other threads call in.
 */
#include "fakes/engine_fakes.h"

namespace zelvik::fakes {

// Called with m_ held, once before each part of a write. With fail_write_after at 1, write_on()
// stores host and port, then fails before the switch. At 0 it stays there and refuses every write;
// a negative value never counts down.
Status FakeProxyStore::step() {
  if (fail_write_after == 0)
    return fail("store refused the write");
  if (fail_write_after > 0)
    --fail_write_after;
  return {};
}

Result<bool> FakeProxyStore::read_enabled() {
  std::lock_guard lk(m_);
  return setting.enabled;
}

Result<platform::ProxyServerSetting> FakeProxyStore::read() {
  std::lock_guard lk(m_);
  if (!readable)
    return fail("setting cannot be read");
  return setting;
}

// Like the real stores: the server first, the switch last; a failure leaves what was written.
Status FakeProxyStore::write_on(std::uint16_t port) {
  std::lock_guard lk(m_);
  ZV_TRY_VOID(step());
  setting.host = "127.0.0.1";
  setting.port = port;
  readable = true;
  ZV_TRY_VOID(step());
  setting.enabled = true;
  log.push_back("on:" + std::to_string(port));
  return {};
}

Status FakeProxyStore::write_off() {
  std::lock_guard lk(m_);
  ZV_TRY_VOID(step());
  setting = {false, "127.0.0.1", 0};
  log.push_back("off");
  return {};
}

std::optional<std::uint32_t> ScriptedRoutes::interface_index(const std::string& name) {
  std::lock_guard lk(m_);
  auto it = interfaces.find(name);
  if (it == interfaces.end())
    return std::nullopt;
  return it->second;
}

std::optional<std::uint32_t> ScriptedRoutes::best_interface_index(const platform::IpAddress& d) {
  std::lock_guard lk(m_);
  auto it = routes.find(d.text());
  // An unlisted address gets default_route, which is itself empty unless a test sets it.
  if (it != routes.end())
    return it->second;
  return default_route;
}

Result<std::vector<platform::IpAddress>> CannedResolver::lookup(const std::string& host,
                                                                std::chrono::milliseconds) {
  // Hook and answer are copied under the lock and used after it is released, so a hook may call
  // lookup() again without deadlock. Changes it makes to `answers` count from the next lookup.
  std::function<void(const std::string&)> hook;
  std::optional<std::vector<std::string>> canned;
  {
    std::lock_guard lk(m_);
    asked.push_back(host);
    hook = on_lookup;
    if (auto it = answers.find(host); it != answers.end())
      canned = it->second;
  }
  if (hook)
    hook(host);
  if (!canned)
    return fail("no such host");
  std::vector<platform::IpAddress> out;
  for (const auto& a : *canned)
    out.push_back(*platform::IpAddress::parse(a));
  return out;
}

void RecordingRelaySink::publish(core::RelayRoute r) {
  std::lock_guard lk(m_);
  route = r;
  log_.push_back(r);
}

// The pause changes current() but adds nothing to published().
void RecordingRelaySink::pause_if_via_core() {
  std::lock_guard lk(m_);
  if (route.tag == core::RelayRoute::Tag::ViaCore)
    route.tag = core::RelayRoute::Tag::Paused;
}

std::vector<core::RelayRoute> RecordingRelaySink::published() const {
  std::lock_guard lk(m_);
  return log_;
}

core::RelayRoute RecordingRelaySink::current() const {
  std::lock_guard lk(m_);
  return route;
}

} // namespace zelvik::fakes
