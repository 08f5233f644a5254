// The relay's reading of a client's 64-byte opening record: key derivation from the record and the
// secret, the decryption of the record, the tag and data-centre check, and then the transport
// headers of the traffic that follows.
//
// Input, first byte even: the record as it arrives from the wire (bytes 1..64; a short input is
// padded with zeros). First byte odd: a record a client builds (bytes 1..64 are its draw, byte 65
// the tag, bytes 66..67 the data centre, little-endian), then the client's traffic. A built record
// must be accepted exactly when its tag and data centre are known, and then both directions must
// decrypt to what was sent.
#include "telegram/framing.h"
#include "telegram/obfs2.h"
#include "telegram/relay_config.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zelvik::telegram;

namespace {

void check(bool ok) {
  if (!ok)
    std::abort();
}

// Walks the decrypted client stream packet by packet as the relay cuts it.
void walk_packets(Tag tag, std::span<const std::uint8_t> s) {
  while (!s.empty()) {
    const FirstByte first = read_first_byte(tag, s[0]);
    check(first.header_size == 1 || first.header_size == 4);
    std::size_t length = first.payload_length;
    if (first.header_size == 4) {
      if (s.size() < 4)
        return;
      length = read_long_header(tag, s.first<4>());
    }
    check(length < (std::size_t{1} << 31));
    if (!acceptable_payload(length))
      return; // the relay ends the session here
    check(length <= kMaxPayload);
    const std::size_t packet = first.header_size + length;
    if (packet > s.size())
      return;
    s = s.subspan(packet);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const UpstreamConfig config;
  const auto known = [](std::int16_t dc) { return find_data_centre(config, dc) != nullptr; };
  std::array<std::uint8_t, kSecretSize> secret_bytes{};
  for (std::size_t i = 0; i < secret_bytes.size(); ++i)
    secret_bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
  const RelayKey secret(secret_bytes);
  if (size == 0)
    return 0;
  const bool built = (data[0] & 1) != 0;
  ++data;
  --size;

  Record given{};
  std::memcpy(given.data(), data, std::min(size, given.size()));
  if (!built) {
    auto accepted = accept_client_opening(given, &secret, known);
    if (accepted) {
      check(known(accepted->opening.dc));
      const auto t = static_cast<std::uint8_t>(accepted->opening.tag);
      check(t == 0xEF || t == 0xEE || t == 0xDD);
    }
    return 0;
  }

  if (size < kRecordSize + 3)
    return 0;
  const std::uint8_t tag_byte = data[kRecordSize];
  const auto dc = static_cast<std::int16_t>(
      static_cast<std::uint16_t>(data[kRecordSize + 1] | (data[kRecordSize + 2] << 8)));
  std::vector<std::uint8_t> traffic(data + kRecordSize + 3, data + size);

  // The draw comes from the input; a forbidden one is redrawn from a fixed sequence.
  bool first_draw = true;
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  RandomSource random = [&](std::span<std::uint8_t> out) {
    if (first_draw) {
      std::copy(given.begin(), given.begin() + static_cast<std::ptrdiff_t>(out.size()), out.begin());
      first_draw = false;
      return;
    }
    for (auto& b : out) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      b = static_cast<std::uint8_t>(state);
    }
  };
  const Tag tag = static_cast<Tag>(tag_byte);
  ClientInit client = build_client_init(dc, tag, &secret, random);
  auto accepted = accept_client_opening(client.wire, &secret, known);
  const bool valid_tag = tag_byte == 0xEF || tag_byte == 0xEE || tag_byte == 0xDD;
  check(accepted.has_value() == (valid_tag && known(dc)));
  if (!accepted)
    return 0;
  check(accepted->opening.tag == tag && accepted->opening.dc == dc);

  // Client to relay, then relay to client: each side's cipher undoes the other's.
  std::vector<std::uint8_t> wire = traffic;
  client.encrypt.apply(wire);
  accepted->ciphers.first.apply(wire);
  check(wire == traffic);
  walk_packets(tag, wire);
  accepted->ciphers.second.apply(wire);
  client.decrypt.apply(wire);
  check(wire == traffic);
  return 0;
}
