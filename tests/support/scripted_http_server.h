#pragma once
// An HTTP/1.1 server on 127.0.0.1 whose answers are scripted per path (status, headers, body,
// a delay before answering, chunked transfer, a declared length) and which records every request
// it got (method, path with query, headers). With a TestCa it speaks TLS with the CA's server
// certificate; without one it is plain HTTP. Connections are kept alive between requests.
#include "loopback_server.h"
#include "test_ca.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvik::test {

using Headers = std::vector<std::pair<std::string, std::string>>;

// One scripted answer. Tests write it positionally (`Reply{204}`, `Reply{200, {}, body, 30ms}`), so
// it takes its fields through one constructor whose later arguments all have defaults.
struct Reply {
  Reply(int status = 200, Headers headers = {}, std::string body = {},
        std::chrono::milliseconds delay = std::chrono::milliseconds(0), bool chunked = false,
        std::optional<std::size_t> declared_length = std::nullopt)
      : status(status), headers(std::move(headers)), body(std::move(body)), delay(delay),
        chunked(chunked), declared_length(declared_length) {}

  int status;
  Headers headers;
  std::string body;
  std::chrono::milliseconds delay; // before the first byte of the answer
  bool chunked;
  std::optional<std::size_t> declared_length; // Content-Length sent instead of the body's size
  // After the body, the connection stays silent this long (a transfer that stalls midway).
  std::chrono::milliseconds silence_after{0};
};

// A reply with every other field at its default (no aggregate initialisation with fields left out).
Reply reply(int status, std::string body = {}, Headers headers = {},
            std::chrono::milliseconds delay = std::chrono::milliseconds(0));

struct SeenRequest {
  std::string method, target;
  Headers headers;
  std::string body;
  // The value of the first header of this name (case-insensitive), if any.
  std::optional<std::string> header(std::string_view name) const;
};

class ScriptedHttpServer {
public:
  explicit ScriptedHttpServer(const TestCa* ca = &TestCa::shared(), int threads = 2);
  ~ScriptedHttpServer();

  std::uint16_t port() const;
  // Answers for a path (the target without its query); others get `fallback` (404 by default).
  void on(const std::string& path, Reply reply);
  void fallback(Reply reply);
  std::vector<SeenRequest> requests() const;
  std::size_t connections() const;
  // TLS handshakes that resumed an earlier session instead of a full handshake.
  std::size_t resumed_handshakes() const;
  // "https://<host>:<port>" (or http), for building URLs.
  std::string origin(const std::string& host = "127.0.0.1") const;

  struct State; // shared with the connection coroutines

private:
  std::shared_ptr<State> state_;
  std::unique_ptr<LoopbackServer> server_;
};

} // namespace zelvik::test
