#pragma once
// The dev host's HTTP and WebSocket server on 127.0.0.1: it serves the embedded page (public) and
// the bridge at /bridge?token=<token>, which admits only this server's own origin with the token.
// Each bridge text frame is one page message for the application's bridge, handed over on the
// server's own thread one at a time (as the GUI host's UI thread does); replies and events go back
// as text frames. Beast stays inside server.cpp.
#include "framework/application.h"
#include "util/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zelvik::devhost {

struct ServerOptions {
  std::uint16_t port = 0; // 0: a free port chosen by the system
  std::string token;      // empty: a fresh random token
  std::size_t max_message_bytes = fw::kMaxPageMessageBytes;
  // Replies and events waiting to be written to one page. A page that sends calls and reads no
  // answers would otherwise grow the host without end: past this much the connection is closed
  // (one message alone is always queued, however large).
  std::size_t max_queued_reply_bytes = 64u << 20;
};

class Server {
public:
  // Binds 127.0.0.1:<port> and starts accepting on a thread of the server's own.
  static Result<std::unique_ptr<Server>> start(fw::Application& app, ServerOptions options);
  ~Server(); // stops
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const;
  const std::string& token() const;
  std::string origin() const;   // http://127.0.0.1:<port>
  std::string page_url() const; // <origin>/index.html?token=<token>

  // Stops accepting, closes every connection, detaches from the bridge and waits for the server's
  // thread to end; replies that arrive later are dropped. Idempotent. Call it before the runtime
  // shuts down, and not from a command the server handed over.
  void stop();

  struct State;

private:
  explicit Server(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

} // namespace zelvik::devhost
