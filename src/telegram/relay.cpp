#include "telegram/relay.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <charconv>
#include <openssl/crypto.h>

namespace zelvik::telegram {

using tcp = asio::ip::tcp;

OJson to_json(const RelayStatus& s) {
  OJson j = OJson::object();
  j["port"] = s.port ? OJson(*s.port) : OJson(nullptr);
  j["connections"] = s.connections;
  j["paused"] = s.paused;
  return j;
}

ProxyLink::ProxyLink(std::uint16_t port, const RelayKey& key) {
  static constexpr std::string_view kHead = "tg://proxy?server=127.0.0.1&port=";
  static constexpr std::string_view kSecret = "&secret=dd";
  static constexpr char kHex[] = "0123456789abcdef";
  char* p = buf_.data();
  p = std::copy(kHead.begin(), kHead.end(), p);
  p = std::to_chars(p, p + 5, port).ptr;
  p = std::copy(kSecret.begin(), kSecret.end(), p);
  for (std::uint8_t b : key.bytes()) {
    *p++ = kHex[b >> 4];
    *p++ = kHex[b & 0x0F];
  }
  size_ = static_cast<std::size_t>(p - buf_.data());
}

ProxyLink::~ProxyLink() {
  OPENSSL_cleanse(buf_.data(), buf_.size());
}

Relay::Relay(fw::Runtime& runtime, RelayEnvironment env)
    : runtime_(runtime), env_(std::move(env)), route_(std::make_shared<RouteWatch>()),
      budget_(std::make_shared<PacketBudget>(kPacketBudget)) {}

Relay::~Relay() = default;

RelayStatus Relay::snapshot() const {
  if (!running_ || !running_->live())
    return {};
  return {running_->port, running_->connections->load(),
          route_->current().tag == RelayRoute::Tag::Paused};
}

fw::Task<Result<RelayStatus, std::string>> Relay::start(core::NetworkTransition& transition) {
  // Released in reverse order: `running` first, then the transition lock.
  auto transition_guard = co_await transition.lock();
  auto guard = co_await mutex_.lock();
  if (stopping_.load())
    co_return fail(kClosed);
  if (running_ && running_->live())
    co_return snapshot();
  std::optional<std::filesystem::path> folder = env_.data_dir ? env_.data_dir() : std::nullopt;
  std::shared_ptr<platform::ProtectedData> sealing = env_.sealing ? env_.sealing() : nullptr;
  if (!folder || !sealing)
    co_return fail(kStorage);
  const ListenerSettings* settings = &env_.listener;
  platform::ProtectedData* seal = sealing.get();
  const std::filesystem::path* dir = &*folder;
  auto open_job = [dir, seal, settings]() -> std::optional<Result<RelayListener>> {
    try {
      return open_relay_listener(*dir, *seal, *settings);
    } catch (...) {
      return std::nullopt;
    }
  };
  std::optional<Result<RelayListener>> opened = co_await runtime_.run_blocking(open_job);
  if (!opened)
    co_return fail(kStorage);
  if (!*opened)
    co_return fail(opened->error());
  RelayListener listener = std::move(**opened);
  opened.reset();

  Strand strand = asio::make_strand(runtime_.executor());
  tcp::acceptor acceptor(strand);
  error_code ec;
  acceptor.assign(tcp::v4(), listener.socket.get(), ec);
  if (ec)
    co_return fail(kBind); // the descriptor closes and the key zeroes itself
  listener.socket.release();
  if (stopping_.load())
    co_return fail(kClosed); // the acceptor closes the listener

  const auto proxy = env_.active_proxy ? env_.active_proxy() : std::nullopt;
  route_->publish(proxy ? RelayRoute::via_core(proxy->port) : RelayRoute::direct());
  RouteReceiver receiver = route_->subscribe();
  const auto local = acceptor.local_endpoint(ec);
  if (ec)
    co_return fail(kBind);

  Running r;
  r.key = std::make_shared<const RelayKey>(listener.key);
  listener.key.wipe();
  r.connections = std::make_shared<std::atomic<std::uint64_t>>(0);
  r.end = std::make_shared<LoopEnd>();
  r.shutdown = std::make_shared<ShutdownSignal>();
  r.port = local.port();
  auto run = std::make_shared<RunContext>(
      RunContext{r.key, r.connections, env_.upstream, budget_, env_.timeouts, env_.random});
  spawn_accept_loop(AcceptLoopInputs{std::move(acceptor), strand, std::move(receiver), run,
                                     r.shutdown, r.end, runtime_.executor(), env_.on_accept});
  if (env_.on_accept_loop_spawned)
    env_.on_accept_loop_spawned();
  running_ = std::move(r); // a stale record goes: its loop has already ended
  co_return snapshot();
}

fw::Task<void> Relay::stop() {
  auto guard = co_await mutex_.lock();
  if (!running_)
    co_return;
  Running r = std::move(*running_);
  running_.reset();
  r.shutdown->fire();
  co_await r.end->wait();
}

fw::Task<RelayStatus> Relay::status() {
  auto guard = co_await mutex_.lock();
  co_return snapshot();
}

fw::Task<bool> Relay::open_link() {
  auto guard = co_await mutex_.lock();
  if (!running_ || !running_->live())
    co_return false;
  auto opener = env_.opener ? env_.opener() : nullptr;
  if (!opener)
    co_return false;
  ProxyLink link(running_->port, *running_->key);
  co_return opener->open_url(link.text()).has_value();
}

void Relay::shutdown() {
  stopping_.exchange(true);
  // Held, not just published: a start already past its last look at the flag, or the engine's
  // connection commands during the exit, would otherwise make it live again.
  route_->hold_paused();
  auto done = asio::co_spawn(runtime_.executor(), stop(), asio::use_future);
  done.get();
}

} // namespace zelvik::telegram
