/*
 * Plays both ends of the relay for tests: data centres that run one coroutine per accepted socket,
 * and a blocking client on a plain socket. A data centre session takes the relay's opening record,
 * derives a cipher pair from it, then decrypts, logs and answers as its DcMode says. Sessions
 * share one DcLog, whose vectors are guarded by its mutex. The ciphers keep a stream position, so
 * bytes must pass through them once and in the order they travel.
 */
#include "telegram_peers.h"

#include <arpa/inet.h>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zelvik::test {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::redirect_error;
using asio::use_awaitable;

// Returns a copy made under the lock, so a test can inspect it while sessions go on logging.
std::vector<DcLog::Opening> DcLog::seen_openings() const {
  std::lock_guard lk(m);
  return openings;
}

std::vector<std::vector<std::uint8_t>> DcLog::seen_messages() const {
  std::lock_guard lk(m);
  return messages;
}

// Sums the logged message sizes; the opening record is not among them.
std::size_t DcLog::received_bytes() const {
  std::lock_guard lk(m);
  std::size_t n = 0;
  for (const auto& msg : messages)
    n += msg.size();
  return n;
}

namespace {

// Named from the data centre's side: decrypt is for what the relay sends, encrypt for the answers.
// Both must live as long as the session, since they hold the stream positions.
struct ServerPair {
  telegram::CtrCipher decrypt; // the relay's first cipher
  telegram::CtrCipher encrypt;
};

// Reads the relay's opening (no secret) and logs its tag and data centre.
ServerPair open_server_side(telegram::Record& wire, DcLog& log) {
  auto pair = telegram::derive_cipher_pair(wire, nullptr);
  telegram::Record plain = wire;
  // Decrypting the whole record also moves the cipher past it, so the next byte from the relay
  // meets the right part of the key stream. A copy is used to leave wire as received.
  pair.first.apply(plain);
  std::lock_guard lk(log.m);
  // The data centre number is signed and little-endian: bytes FE FF give 0xFFFE, which is -2.
  log.openings.push_back({plain[56], static_cast<std::int16_t>(plain[60] | (plain[61] << 8))});
  return {std::move(pair.first), std::move(pair.second)};
}

asio::awaitable<void> tcp_dc_session(tcp::socket s, std::shared_ptr<DcLog> log, DcMode mode) {
  log->accepted++;
  boost::system::error_code ec;
  telegram::Record wire{};
  // Completes only with a full record; a peer that leaves earlier gets no log entry beyond the two
  // counters.
  co_await asio::async_read(s, asio::buffer(wire), redirect_error(use_awaitable, ec));
  if (!ec) {
    ServerPair p = open_server_side(wire, *log);
    std::vector<std::uint8_t> buf(65536);
    for (;;) {
      const std::size_t n =
          co_await s.async_read_some(asio::buffer(buf), redirect_error(use_awaitable, ec));
      if (ec)
        break;
      std::span<std::uint8_t> got(buf.data(), n);
      // Decrypts in place. One read is one logged message, so message borders depend on how TCP
      // split the stream; compare joined bytes, not single messages.
      p.decrypt.apply(got);
      {
        // The inner scope drops the lock before the next co_await; a mutex held across a
        // suspension could block other sessions or be released on another thread.
        std::lock_guard lk(log->m);
        log->messages.emplace_back(got.begin(), got.end());
      }
      // Over plain TCP only Echo answers; with another mode this session just logs. The log
      // already has its own copy, so the buffer can be encrypted again in place.
      if (mode == DcMode::Echo) {
        p.encrypt.apply(got);
        co_await asio::async_write(s, asio::buffer(got.data(), n), redirect_error(use_awaitable, ec));
        if (ec)
          break;
      }
    }
  }
  log->ended++;
}

} // namespace

FakeTcpDc::FakeTcpDc(const std::string& address, std::uint16_t port, DcMode mode) {
  // The handler captures the shared pointer, not this object, so a running session keeps the log
  // alive by itself.
  auto log = log_;
  server_ = std::make_unique<LoopbackServer>(
      [log, mode](tcp::socket s) { return tcp_dc_session(std::move(s), log, mode); }, 2, true, 64,
      false, address, port);
}

// What the sessions of one server share: the TLS context and the scripted reply. The constructor
// fills both before the server starts.
struct FakeWsDc::Impl {
  asio::ssl::context ssl{asio::ssl::context::tls_server};
  std::string upgrade_reply;
};

namespace {

// The Sec-WebSocket-Accept value for a request's key (RFC 6455, section 4.2.2).
std::string accept_value(const std::string& request) {
  static constexpr std::string_view kField = "Sec-WebSocket-Key: ";
  const auto at = request.find(kField);
  // A request without the field, spelled exactly so, yields an empty value.
  if (at == std::string::npos)
    return {};
  const auto end = request.find("\r\n", at);
  const std::string key = request.substr(at + kField.size(), end - at - kField.size()) +
                          "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest);
  // The 20-byte digest becomes 28 base64 characters plus a terminating zero, which fits in 32; n
  // is 28, without the zero.
  unsigned char text[32]{};
  const int n = EVP_EncodeBlock(text, digest, SHA_DIGEST_LENGTH);
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(n));
}

// Keeps reading until the peer goes, logging what came.
template <class Stream> asio::awaitable<void> read_until_gone(Stream& s, DcLog& log) {
  // Used after a scripted upgrade: bytes are logged as they come out of TLS, with WebSocket
  // framing and relay encryption still on them.
  boost::system::error_code ec;
  std::array<std::uint8_t, 4096> buf{};
  for (;;) {
    const std::size_t n =
        co_await s.async_read_some(asio::buffer(buf), redirect_error(use_awaitable, ec));
    if (ec)
      co_return;
    std::lock_guard lk(log.m);
    log.messages.emplace_back(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
  }
}

// Goes through TCP, TLS, the HTTP upgrade, the opening record and then messages; the mode decides
// at which stage it departs from normal behaviour. Errors go into ec and end the session quietly,
// and each way out through the code counts it as ended.
asio::awaitable<void> ws_dc_session(tcp::socket s, std::shared_ptr<DcLog> log,
                                    std::shared_ptr<FakeWsDc::Impl> impl, DcMode mode) {
  log->accepted++;
  boost::system::error_code ec;
  if (mode == DcMode::StallTls) {
    std::array<char, 1024> sink{};
    // Keeps draining without an answer, so the session notices when the relay gives up and closes.
    while (!ec)
      co_await s.async_read_some(asio::buffer(sink), redirect_error(use_awaitable, ec));
    log->ended++;
    co_return;
  }
  if (mode == DcMode::CutTls) {
    std::array<char, 16> hello{};
    // Waits for some handshake bytes first, so the close hits a relay that has already begun TLS.
    co_await s.async_read_some(asio::buffer(hello), redirect_error(use_awaitable, ec));
    s.close(ec);
    log->ended++;
    co_return;
  }
  if (mode == DcMode::LateTls) {
    asio::steady_timer late(s.get_executor(), std::chrono::milliseconds(600));
    co_await late.async_wait(redirect_error(use_awaitable, ec));
  }
  beast::ssl_stream<beast::tcp_stream> tls(beast::tcp_stream(std::move(s)), impl->ssl);
  co_await tls.async_handshake(asio::ssl::stream_base::server, redirect_error(use_awaitable, ec));
  if (!ec) {
    // Null when the client sent no SNI, so server_names can have fewer entries than accepted
    // counts.
    if (const char* sni = SSL_get_servername(tls.native_handle(), TLSEXT_NAMETYPE_host_name)) {
      std::lock_guard lk(log->m);
      log->server_names.emplace_back(sni);
    }
    // The raw request, as the relay wrote it.
    std::string raw;
    // The read may run past the blank line; head counts only up to and including it, hence the cut
    // below.
    const std::size_t head =
        co_await asio::async_read_until(tls, asio::dynamic_buffer(raw), "\r\n\r\n",
                                        redirect_error(use_awaitable, ec));
    if (!ec) {
      {
        std::lock_guard lk(log->m);
        log->requests.push_back(raw.substr(0, head));
      }
      if (mode == DcMode::RawUpgrade) {
        std::string reply = impl->upgrade_reply;
        // Only the first placeholder is replaced, 8 being the length of "{accept}"; a reply
        // without one goes out unchanged.
        if (const auto at = reply.find("{accept}"); at != std::string::npos)
          reply.replace(at, 8, accept_value(raw));
        co_await asio::async_write(tls, asio::buffer(reply), redirect_error(use_awaitable, ec));
        if (!ec)
          co_await read_until_gone(tls, *log);
        log->ended++;
        co_return;
      }
      // The request has already been taken off the stream, so it is parsed from raw and handed to
      // async_accept, which then does not read it again.
      http::request_parser<http::empty_body> parser;
      parser.eager(true);
      parser.put(asio::buffer(raw.data(), head), ec);
      websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws(std::move(tls));
      ws.set_option(websocket::stream_base::decorator([mode](websocket::response_type& res) {
        if (mode != DcMode::NoProtocol)
          res.set(http::field::sec_websocket_protocol, "binary");
      }));
      // Allows messages of up to 64 MiB (67108864 bytes).
      ws.read_message_max(64u << 20);
      co_await ws.async_accept(parser.get(), redirect_error(use_awaitable, ec));
      ws.binary(true);
      beast::flat_buffer first;
      if (!ec)
        co_await ws.async_read(first, redirect_error(use_awaitable, ec));
      // The opening must be a WebSocket message of its own, exactly one record long; otherwise the
      // session ends without logging it.
      if (!ec && first.size() == telegram::kRecordSize) {
        telegram::Record wire{};
        asio::buffer_copy(asio::buffer(wire), first.data());
        ServerPair p = open_server_side(wire, *log);
        bool pinged = false, texted = false;
        for (;;) {
          // The ping goes out after the opening and before the first message is read. Beast
          // handles the pong inside a later async_read.
          if (mode == DcMode::PingFirst && !pinged) {
            pinged = true;
            co_await ws.async_ping(websocket::ping_data("hi"), redirect_error(use_awaitable, ec));
          }
          beast::flat_buffer buf;
          // Returns one whole message even if it came in several frames, so log entries match the
          // relay's messages here.
          co_await ws.async_read(buf, redirect_error(use_awaitable, ec));
          if (ec)
            break;
          std::vector<std::uint8_t> msg(buf.size());
          asio::buffer_copy(asio::buffer(msg), buf.data());
          p.decrypt.apply(msg);
          {
            std::lock_guard lk(log->m);
            log->messages.push_back(msg);
          }
          // Sends plain text once and leaves the encrypt cipher untouched. Binary mode is then
          // restored, and later messages are only logged.
          if (mode == DcMode::TextAfter && !texted) {
            texted = true;
            ws.text(true);
            co_await ws.async_write(asio::buffer(std::string("nope")),
                                    redirect_error(use_awaitable, ec));
            ws.binary(true);
            continue;
          }
          if (mode == DcMode::Echo || mode == DcMode::PingFirst || mode == DcMode::LateTls ||
              mode == DcMode::DropAfterEcho) {
            p.encrypt.apply(msg);
            co_await ws.async_write(asio::buffer(msg), redirect_error(use_awaitable, ec));
            if (ec)
              break;
          }
          if (mode == DcMode::DropAfterEcho) {
            // Closes the TCP socket beneath TLS and WebSocket, so the relay gets neither a close
            // frame nor a TLS close notice. The echo has been written by then.
            beast::get_lowest_layer(ws).socket().close(ec);
            break;
          }
        }
      }
    }
  }
  log->ended++;
}

} // namespace

FakeWsDc::FakeWsDc(const std::string& address, const TestCa& ca, std::uint16_t port, DcMode mode,
                   std::string upgrade_reply)
    : impl_(std::make_shared<Impl>()) {
  // The reply and certificates must be in place before the server is created, since a session may
  // start at once.
  impl_->upgrade_reply = std::move(upgrade_reply);
  impl_->ssl.use_certificate_chain_file(ca.cert_file());
  impl_->ssl.use_private_key_file(ca.key_file(), asio::ssl::context::pem);
  auto log = log_;
  auto impl = impl_;
  server_ = std::make_unique<LoopbackServer>(
      [log, impl, mode](tcp::socket s) { return ws_dc_session(std::move(s), log, impl, mode); }, 2,
      true, 64, false, address, port);
}

FakeWsDc::~FakeWsDc() {
  server_->stop();
}

// If no socket can be made, fd_ is -1 and connect() reports the failure.
ObfsClient::ObfsClient() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}

ObfsClient::ObfsClient(std::uint16_t relay_port) : ObfsClient() {
  connect(relay_port);
}

ObfsClient::ObfsClient(std::uint16_t relay_port, const telegram::RelayKey& key, std::int16_t dc,
                       Tag tag)
    : ObfsClient(relay_port) {
  // Runs even when connecting failed: the ciphers are set up, but send_raw sends nothing on a
  // closed descriptor. Check connected() to tell.
  open(key, dc, tag);
}

bool ObfsClient::connect(std::uint16_t relay_port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(relay_port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    // Gives up the descriptor, so a failed client cannot connect again; make a new one.
    close();
    return false;
  }
  const int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return connected_ = true;
}

// Must come before send_stream or send_packet, which use enc_ unchecked. The record is sent raw
// because build_client_init returns it in wire form, with ciphers to carry on from it.
void ObfsClient::open(const telegram::RelayKey& key, std::int16_t dc, Tag tag) {
  tag_ = tag;
  auto init = telegram::build_client_init(dc, tag, &key, telegram::system_random());
  enc_.emplace(std::move(init.encrypt));
  dec_.emplace(std::move(init.decrypt));
  send_raw(std::vector<std::uint8_t>(init.wire.begin(), init.wire.end()));
}

ObfsClient::~ObfsClient() {
  close();
}

void ObfsClient::close() {
  connected_ = false;
  // The exchange makes a second close, such as the destructor's, do nothing.
  if (fd_ >= 0)
    ::close(std::exchange(fd_, -1));
}

std::vector<std::uint8_t> ObfsClient::frame(Tag tag, const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> out;
  const std::size_t len = payload.size();
  if (tag == Tag::Abridged) {
    // The abridged header counts 4-byte words, so the payload length should be a multiple of 4.
    // 504 bytes are 126 words and give the single byte 7E; 508 bytes are 127 words and give 7F 7F
    // 00 00.
    const std::size_t words = len / 4;
    if (words < 0x7F) {
      out.push_back(static_cast<std::uint8_t>(words));
    } else {
      out.push_back(0x7F);
      out.push_back(static_cast<std::uint8_t>(words));
      out.push_back(static_cast<std::uint8_t>(words >> 8));
      out.push_back(static_cast<std::uint8_t>(words >> 16));
    }
  } else {
    // Other tags get the byte length in four little-endian bytes: 300 gives 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<std::uint8_t>(len >> (8 * i)));
  }
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

void ObfsClient::send_raw(const std::vector<std::uint8_t>& bytes) {
  std::size_t at = 0;
  while (fd_ >= 0 && at < bytes.size()) {
    // Loops because send may take only part. MSG_NOSIGNAL turns a gone peer into an error, not a
    // SIGPIPE that would kill the test; the rest is then dropped silently.
    const ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0)
      return;
    at += static_cast<std::size_t>(n);
  }
}

void ObfsClient::send_stream(const std::vector<std::uint8_t>& plain) {
  auto bytes = plain;
  enc_->apply(bytes);
  send_raw(bytes);
}

void ObfsClient::send_packet(const std::vector<std::uint8_t>& payload) {
  send_stream(frame(tag_, payload));
}

namespace {
// Waits until the socket is readable; false when the time ran out.
bool wait_readable(int fd, std::chrono::steady_clock::time_point until) {
  // Rounded down to milliseconds, so less than one left counts as run out.
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  if (left.count() <= 0)
    return false;
  pollfd p{fd, POLLIN, 0};
  // Also true on hang-up or error, which the following recv then reports.
  return ::poll(&p, 1, static_cast<int>(left.count())) > 0;
}
} // namespace

std::vector<std::uint8_t> ObfsClient::read(std::size_t n, std::chrono::milliseconds limit) {
  std::vector<std::uint8_t> out(n);
  std::size_t have = 0;
  // One deadline for the whole read, not a fresh limit per chunk.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (fd_ >= 0 && have < n && wait_readable(fd_, until)) {
    const ssize_t got = ::recv(fd_, out.data() + have, n - have, 0);
    if (got <= 0)
      break;
    have += static_cast<std::size_t>(got);
  }
  out.resize(have);
  // After the resize only received bytes are decrypted, which keeps dec_ in step after a short
  // read. Before open() there is no cipher and the bytes come back raw.
  if (dec_)
    dec_->apply(out);
  return out;
}

// Swallows incoming bytes without passing them through dec_, so a later read() would decrypt out
// of step. A reset counts as closed too; a client that closed its own socket gets false.
bool ObfsClient::closed_within(std::chrono::milliseconds limit, std::size_t* got) {
  const auto until = std::chrono::steady_clock::now() + limit;
  std::size_t total = 0;
  bool closed = false;
  while (fd_ >= 0 && wait_readable(fd_, until)) {
    std::array<std::uint8_t, 4096> buf{};
    const ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
    if (n <= 0) {
      closed = true;
      break;
    }
    total += static_cast<std::size_t>(n);
  }
  if (got)
    *got = total;
  return closed;
}

std::vector<std::uint8_t> pattern_bytes(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> out(n);
  // A xorshift generator, so the same seed always gives the same bytes. Seed 0 starts at 1, moves
  // to 270369 and yields 0x21 first.
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return out;
}

} // namespace zelvik::test
