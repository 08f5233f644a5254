#pragma once
// One connection of Telegram Desktop to the relay: the client's opening record checked against
// the secret, the relay's own opening towards Telegram (WebSocket over TLS first, with a fallback
// address raced in, plain TCP last), then the relaying phase. A session reports nothing; its only
// visible effects are its connections and the connection counter, which counts it while it relays.
#include "core/relay_route.h"
#include "telegram/framing.h"
#include "telegram/obfs2.h"
#include "telegram/relay_config.h"
#include "telegram/relay_key.h"
#include "telegram/session_control.h"

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <memory>

namespace zelvik::telegram {

// What every session of one relay run shares; immutable once the run starts.
struct RunContext {
  SharedKey key;
  std::shared_ptr<std::atomic<std::uint64_t>> connections;
  std::shared_ptr<const UpstreamConfig> upstream;
  std::shared_ptr<PacketBudget> budget;
  Timeouts timeouts;
  RandomSource random;
};

// Serves one admitted client until its end; runs on control->strand(). `route` is the route at
// admission, Direct or ViaCore.
fw::Task<void> relay_session(std::shared_ptr<const RunContext> run,
                             std::shared_ptr<SessionControl> control,
                             boost::asio::ip::tcp::socket client, core::RelayRoute route);

} // namespace zelvik::telegram
