#include "telegram/ws_codec.h"

#include "telegram/relay_config.h"
#include "util/base64.h"
#include "util/text.h"

#include <cstring>
#include <openssl/sha.h>
#include <optional>

namespace zelvik::telegram {

namespace {

constexpr std::string_view kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

} // namespace

std::string ws_accept_for(std::string_view key) {
  std::string input(key);
  input += kGuid;
  std::array<std::uint8_t, SHA_DIGEST_LENGTH> digest{};
  SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest.data());
  return util::encode_base64(
      std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string build_upgrade_request(std::string_view host, std::string_view key) {
  std::string r;
  r.reserve(200);
  r += "GET /apiws HTTP/1.1\r\nHost: ";
  r += host;
  r += "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
       "Sec-WebSocket-Key: ";
  r += key;
  r += "\r\nSec-WebSocket-Protocol: binary\r\n\r\n";
  return r;
}

UpgradeAnswer check_upgrade_response(std::string_view received, std::string_view key) {
  const auto end = received.find("\r\n\r\n");
  if (end == std::string_view::npos) {
    if (received.size() >= kMaxUpgradeResponse)
      return {UpgradeAnswer::State::Refused};
    return {UpgradeAnswer::State::Incomplete};
  }
  const std::size_t size = end + 4;
  if (size > kMaxUpgradeResponse)
    return {UpgradeAnswer::State::Refused};
  const UpgradeAnswer refused{UpgradeAnswer::State::Refused};
  std::string_view head = received.substr(0, end);
  auto line_end = head.find("\r\n");
  std::string_view status = head.substr(0, line_end);
  // "HTTP/1.1 101 Switching Protocols"
  if (status.substr(0, 5) != "HTTP/" || status.find(' ') == std::string_view::npos)
    return refused;
  std::string_view code = status.substr(status.find(' ') + 1, 3);
  if (code != "101" ||
      (status.size() > status.find(' ') + 4 && status[status.find(' ') + 4] != ' '))
    return refused;
  std::optional<std::string_view> upgrade, connection, accept, protocol;
  head.remove_prefix(line_end == std::string_view::npos ? head.size() : line_end + 2);
  while (!head.empty()) {
    auto e = head.find("\r\n");
    std::string_view line = head.substr(0, e);
    head.remove_prefix(e == std::string_view::npos ? head.size() : e + 2);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
      return refused;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trim(line.substr(colon + 1));
    auto take = [&](std::optional<std::string_view>& slot) {
      if (slot)
        return false; // a repeated header is ambiguous
      slot = value;
      return true;
    };
    bool fine = true;
    if (util::equal_ascii_fold(name, "Upgrade"))
      fine = take(upgrade);
    else if (util::equal_ascii_fold(name, "Connection"))
      fine = take(connection);
    else if (util::equal_ascii_fold(name, "Sec-WebSocket-Accept"))
      fine = take(accept);
    else if (util::equal_ascii_fold(name, "Sec-WebSocket-Protocol"))
      fine = take(protocol);
    if (!fine)
      return refused;
  }
  if (!upgrade || !util::equal_ascii_fold(*upgrade, "websocket"))
    return refused;
  if (!connection || !util::equal_ascii_fold(*connection, "Upgrade"))
    return refused;
  if (!accept || *accept != ws_accept_for(key))
    return refused;
  if (!protocol || *protocol != "binary")
    return refused;
  return {UpgradeAnswer::State::Accepted, size};
}

FrameDecode decode_frame_header(std::span<const std::uint8_t> d, std::uint64_t max_frame) {
  const FrameDecode need{FrameDecode::State::NeedMore, {}};
  const FrameDecode bad{FrameDecode::State::Bad, {}};
  if (d.size() < 2)
    return need;
  FrameHeader h;
  h.fin = (d[0] & 0x80) != 0;
  if (d[0] & 0x70)
    return bad;
  const std::uint8_t op = d[0] & 0x0F;
  if (op != 0 && op != 1 && op != 2 && op != 8 && op != 9 && op != 10)
    return bad;
  h.opcode = static_cast<Opcode>(op);
  if (d[1] & 0x80)
    return bad; // servers never mask
  const std::uint8_t len7 = d[1] & 0x7F;
  if (len7 < 126) {
    h.length = len7;
    h.size = 2;
  } else if (len7 == 126) {
    if (d.size() < 4)
      return need;
    h.length = (static_cast<std::uint64_t>(d[2]) << 8) | d[3];
    h.size = 4;
  } else {
    if (d.size() < 10)
      return need;
    if (d[2] & 0x80)
      return bad;
    h.length = 0;
    for (int i = 2; i < 10; ++i)
      h.length = (h.length << 8) | d[i];
    h.size = 10;
  }
  if (is_control(h.opcode) && (!h.fin || h.length > 125))
    return bad;
  if (h.length > max_frame)
    return bad;
  return {FrameDecode::State::Ready, h};
}

std::size_t encode_client_frame_header(std::uint8_t* end, Opcode op, std::uint64_t length,
                                       std::array<std::uint8_t, 4> mask) {
  std::uint8_t h[kFrameHeadroom];
  std::size_t n = 0;
  h[n++] = static_cast<std::uint8_t>(0x80 | static_cast<std::uint8_t>(op));
  if (length < 126) {
    h[n++] = static_cast<std::uint8_t>(0x80 | length);
  } else if (length <= 0xFFFF) {
    h[n++] = 0x80 | 126;
    h[n++] = static_cast<std::uint8_t>(length >> 8);
    h[n++] = static_cast<std::uint8_t>(length);
  } else {
    h[n++] = 0x80 | 127;
    for (int i = 7; i >= 0; --i)
      h[n++] = static_cast<std::uint8_t>(length >> (8 * i));
  }
  for (auto b : mask)
    h[n++] = b;
  std::memcpy(end - n, h, n);
  return n;
}

void apply_mask(std::span<std::uint8_t> bytes, std::array<std::uint8_t, 4> mask) {
  std::uint64_t word;
  std::uint8_t m8[8];
  for (int i = 0; i < 8; ++i)
    m8[i] = mask[i % 4];
  std::memcpy(&word, m8, 8);
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t v;
    std::memcpy(&v, bytes.data() + i, 8);
    v ^= word;
    std::memcpy(bytes.data() + i, &v, 8);
  }
  for (; i < bytes.size(); ++i)
    bytes[i] ^= mask[i % 4];
}

} // namespace zelvik::telegram
