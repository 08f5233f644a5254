#pragma once
// Stand-ins for the two ends of the Telegram relay, speaking the real obfuscated transport: data
// centres (plain TCP, and TLS WebSocket served by Boost.Beast with the test CA) that decrypt and log
// what the relay sends and answer as their mode says, and a client that opens like Telegram Desktop.
#include "loopback_server.h"
#include "telegram/obfs2.h"
#include "test_ca.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelvik::test {

using telegram::Tag;

// What a fake data centre saw.
struct DcLog {
  struct Opening {
    std::uint8_t tag;
    std::int16_t dc;
  };
  mutable std::mutex m;
  std::vector<Opening> openings;
  std::vector<std::vector<std::uint8_t>> messages; // decrypted, one per WS message or TCP read
  std::vector<std::string> requests;              // raw WebSocket opening requests
  std::vector<std::string> server_names;          // SNI of each TLS connection
  std::atomic<int> accepted{0};
  std::atomic<int> ended{0};

  std::vector<Opening> seen_openings() const;
  std::vector<std::vector<std::uint8_t>> seen_messages() const;
  std::size_t received_bytes() const;
};

enum class DcMode {
  Echo,          // every message (or chunk) back as it came
  Sink,          // keep, answer nothing
  TextAfter,     // a text message after the first client message (WebSocket)
  PingFirst,     // a ping before echoing (WebSocket)
  StallTls,      // accept TCP and never answer (WebSocket)
  LateTls,       // hold the TLS handshake for 600 ms, then echo (WebSocket)
  NoProtocol,    // answer the upgrade without Sec-WebSocket-Protocol (WebSocket)
  CutTls,        // read the first bytes of the TLS handshake, then close (WebSocket)
  RawUpgrade,    // answer the upgrade with the scripted reply, then only read (WebSocket)
  DropAfterEcho, // echo the first message, then close the connection without a close frame
};

class FakeTcpDc {
public:
  FakeTcpDc(const std::string& address, std::uint16_t port = 0, DcMode mode = DcMode::Echo);
  std::uint16_t port() const { return server_->port(); }
  DcLog& log() { return *log_; }
  void stop() { server_->stop(); }

private:
  std::shared_ptr<DcLog> log_ = std::make_shared<DcLog>();
  std::unique_ptr<LoopbackServer> server_;
};

class FakeWsDc {
public:
  // `upgrade_reply` (RawUpgrade) is sent as it is, with "{accept}" replaced by the right
  // Sec-WebSocket-Accept value for the request's key; the bytes the relay sends afterwards are
  // logged as one message per read.
  FakeWsDc(const std::string& address, const TestCa& ca, std::uint16_t port = 0,
           DcMode mode = DcMode::Echo, std::string upgrade_reply = {});
  ~FakeWsDc();
  std::uint16_t port() const { return server_->port(); }
  DcLog& log() { return *log_; }
  void stop() { server_->stop(); }

  struct Impl;

private:
  std::shared_ptr<DcLog> log_ = std::make_shared<DcLog>();
  std::shared_ptr<Impl> impl_;
  std::unique_ptr<LoopbackServer> server_;
};

// A client of the relay that opens as Telegram Desktop does; blocking calls with time limits.
class ObfsClient {
public:
  ObfsClient(std::uint16_t relay_port, const telegram::RelayKey& key, std::int16_t dc, Tag tag);
  // Connects only; nothing is sent.
  explicit ObfsClient(std::uint16_t relay_port);
  // Only makes the socket: connect() and open() come later (a test can connect while this process
  // may open no further descriptor).
  ObfsClient();
  ~ObfsClient();

  bool connect(std::uint16_t relay_port);
  // Sends the opening as Telegram Desktop does; the client then speaks the framing of `tag`.
  void open(const telegram::RelayKey& key, std::int16_t dc, Tag tag);
  bool connected() const { return connected_; }
  // One transport packet in the client's framing.
  void send_packet(const std::vector<std::uint8_t>& payload);
  // Bytes encrypted with the client's cipher and sent as they are (no framing).
  void send_stream(const std::vector<std::uint8_t>& plain);
  void send_raw(const std::vector<std::uint8_t>& bytes);
  // Exactly n decrypted bytes, or fewer when the connection ended or the time ran out.
  std::vector<std::uint8_t> read(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(20));
  // True when the relay closes the connection within `limit`; `got` counts bytes that came first.
  bool closed_within(std::chrono::milliseconds limit, std::size_t* got = nullptr);
  void close();
  // The framed form of a payload (what send_packet encrypts).
  static std::vector<std::uint8_t> frame(Tag tag, const std::vector<std::uint8_t>& payload);

private:
  int fd_ = -1;
  bool connected_ = false;
  Tag tag_ = Tag::Abridged;
  std::optional<telegram::CtrCipher> enc_, dec_;
};

// Random bytes of a fixed pattern for payloads.
std::vector<std::uint8_t> pattern_bytes(std::size_t n, std::uint32_t seed = 1);

} // namespace zelvik::test
