// The obfuscated transport's primitives against fixed vectors, the opening checks and the framing.
#include "telegram/framing.h"
#include "telegram/obfs2.h"
#include "telegram/relay_config.h"

#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace zelvik::telegram {
namespace {

std::vector<std::uint8_t> hex(const std::string& h) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

std::string to_hex(std::span<const std::uint8_t> b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (auto x : b) {
    s += d[x >> 4];
    s += d[x & 15];
  }
  return s;
}

// The keystream: the cipher applied to zeros.
std::vector<std::uint8_t> keystream(CtrCipher& c, std::size_t n) {
  std::vector<std::uint8_t> z(n, 0);
  c.apply(z);
  return z;
}

TEST(CtrCipher, MatchesTheNistVectorAndCarriesPositionAcrossCalls) {
  // SP 800-38A F.5.5, CTR-AES256.Encrypt.
  auto key = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  auto iv = hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
  auto plain = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                   "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  const std::string expected = "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
                               "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6";
  for (std::size_t piece : {64u, 1u, 3u, 17u, 60u}) {
    CtrCipher c(std::span<const std::uint8_t, 32>(key.data(), 32),
                std::span<const std::uint8_t, 16>(iv.data(), 16));
    auto data = plain;
    for (std::size_t at = 0; at < data.size(); at += piece)
      c.apply(std::span(data).subspan(at, std::min(piece, data.size() - at)));
    EXPECT_EQ(to_hex(data), expected) << "pieces of " << piece;
  }
}

TEST(CtrCipher, CarriesTheCounterAcrossAll128Bits) {
  std::vector<std::uint8_t> key(32, 0);
  auto iv = hex("0000000000000000ffffffffffffffff");
  CtrCipher c(std::span<const std::uint8_t, 32>(key.data(), 32),
              std::span<const std::uint8_t, 16>(iv.data(), 16));
  auto ks = keystream(c, 32);
  EXPECT_EQ(to_hex(std::span(ks).subspan(16)), "f5956edf02bd36a401bbb6ce77c3d3fb");
}

Record counting_record() {
  Record r{};
  for (int i = 0; i < 64; ++i)
    r[i] = static_cast<std::uint8_t>(i);
  return r;
}

TEST(CipherPair, MatchesFixturesWithAndWithoutASecret) {
  struct Case {
    bool with_secret;
    const char* wire_tail;  // bytes 56..63 as a client would send them
    const char* plain_tail; // the same bytes decrypted
    const char* first_ks;   // the first cipher's keystream after the record
    const char* second_ks;  // the second cipher's first keystream bytes
  };
  const Case cases[] = {
      {true, "e1e25f3c7ae555a9", "efefefef02003e3f", "b52e2517cdae91cd", "4b9bed23e8f5b63b"},
      {false, "752b166de0fffd5d", "ddddddddfeff3e3f", "32a9c12838f16541", "2f9de370decc0640"},
  };
  std::array<std::uint8_t, 16> s{};
  for (int i = 0; i < 16; ++i)
    s[i] = static_cast<std::uint8_t>(0xa0 + i);
  const RelayKey secret(s);
  for (const auto& c : cases) {
    Record r = counting_record();
    auto pair = derive_cipher_pair(r, c.with_secret ? &secret : nullptr);
    auto tail = hex(c.wire_tail);
    std::copy(tail.begin(), tail.end(), r.begin() + 56);
    pair.first.apply(r);
    EXPECT_EQ(to_hex(std::span(r).subspan(56)), c.plain_tail);
    EXPECT_EQ(to_hex(keystream(pair.first, 8)), c.first_ks);
    EXPECT_EQ(to_hex(keystream(pair.second, 8)), c.second_ks);
  }
}

TEST(ClientRecord, AcceptsTheThreeTagsAndTheKnownDataCentresOnly) {
  UpstreamConfig config;
  auto known = [&config](std::int16_t dc) { return find_data_centre(config, dc) != nullptr; };
  auto record = [](std::array<std::uint8_t, 4> tag, std::int16_t dc) {
    Record r{};
    std::copy(tag.begin(), tag.end(), r.begin() + 56);
    r[60] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(dc) & 0xFF);
    r[61] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(dc) >> 8);
    return r;
  };
  for (std::uint8_t t : {0xEF, 0xEE, 0xDD})
    for (std::int16_t dc : {2, -2, 203, -203, 1, 5}) {
      auto got = check_client_record(record({t, t, t, t}, dc), known);
      ASSERT_TRUE(got) << int(t) << " " << dc;
      EXPECT_EQ(got->dc, dc);
      EXPECT_EQ(static_cast<std::uint8_t>(got->tag), t);
    }
  for (std::int16_t dc : {0, 6, -6, 204, -32768})
    EXPECT_FALSE(check_client_record(record({0xEF, 0xEF, 0xEF, 0xEF}, dc), known)) << dc;
  EXPECT_FALSE(check_client_record(record({0xEE, 0xEE, 0xEE, 0xEF}, 2), known));
  EXPECT_FALSE(check_client_record(record({0xAA, 0xAA, 0xAA, 0xAA}, 2), known));
}

TEST(ClientOpening, AcceptsAClientsOpeningOnlyWithItsSecretAndContinuesItsCiphers) {
  UpstreamConfig config;
  auto known = [&config](std::int16_t dc) { return find_data_centre(config, dc) != nullptr; };
  std::array<std::uint8_t, kSecretSize> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
  const RelayKey secret(bytes);
  ClientInit client = build_client_init(-2, Tag::Padded, &secret, system_random());

  auto accepted = accept_client_opening(client.wire, &secret, known);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->opening.tag, Tag::Padded);
  EXPECT_EQ(accepted->opening.dc, -2);
  std::vector<std::uint8_t> sent{1, 2, 3, 4, 5}, wire = sent;
  client.encrypt.apply(wire);
  accepted->ciphers.first.apply(wire);
  EXPECT_EQ(wire, sent);
  accepted->ciphers.second.apply(wire);
  client.decrypt.apply(wire);
  EXPECT_EQ(wire, sent);

  bytes[0] ^= 1;
  const RelayKey other(bytes);
  EXPECT_FALSE(accept_client_opening(client.wire, &other, known));
  ClientInit unknown_dc = build_client_init(7, Tag::Abridged, &secret, system_random());
  EXPECT_FALSE(accept_client_opening(unknown_dc.wire, &secret, known));
}

TEST(UpstreamInit, RedrawsForbiddenOpeningsAndCarriesTagAndSignedDataCentre) {
  std::vector<std::array<std::uint8_t, 4>> starts = {
      {0xEF, 1, 2, 3}, {0x16, 0x03, 0x01, 0x02}, {'G', 'E', 'T', ' '}, {'H', 'E', 'A', 'D'},
      {'O', 'P', 'T', 'I'}, {'P', 'O', 'S', 'T'}, {0xDD, 0xDD, 0xDD, 0xDD}, {0xEE, 0xEE, 0xEE, 0xEE}};
  std::deque<Record> draws;
  for (auto s : starts) {
    Record d{};
    d.fill(0x55);
    std::copy(s.begin(), s.end(), d.begin());
    draws.push_back(d);
  }
  Record zero_middle{};
  zero_middle.fill(0x55);
  std::fill(zero_middle.begin() + 4, zero_middle.begin() + 8, 0);
  draws.push_back(zero_middle);
  Record valid = counting_record();
  valid[0] = 0x42;
  draws.push_back(valid);
  int calls = 0;
  RandomSource scripted = [&](std::span<std::uint8_t> out) {
    ++calls;
    std::copy(draws.front().begin(), draws.front().end(), out.begin());
    draws.pop_front();
  };
  auto init = build_upstream_init(-2, Tag::Padded, scripted);
  EXPECT_EQ(calls, 10);
  EXPECT_TRUE(std::equal(valid.begin(), valid.begin() + 56, init.wire.begin()));
  // The data centre's side of the same record.
  auto server = derive_cipher_pair(init.wire, nullptr);
  Record plain = init.wire;
  server.first.apply(plain);
  EXPECT_EQ(to_hex(std::span(plain).subspan(56, 6)), "ddddddddfeff");
  // The relay's encryptor continues where the data centre's decryptor is.
  std::vector<std::uint8_t> msg = {1, 2, 3, 4, 5};
  init.encrypt.apply(msg);
  server.first.apply(msg);
  EXPECT_EQ(msg, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
}

TEST(Framing, ReadsTheLengthsOfEachFraming) {
  struct Case {
    Tag tag;
    std::vector<std::uint8_t> header;
    std::size_t length;
  };
  const std::vector<Case> cases = {
      {Tag::Abridged, {0x01}, 4},
      {Tag::Abridged, {0x81}, 4},
      {Tag::Abridged, {0x7F, 0x00, 0x01, 0x00}, 1024},
      {Tag::Abridged, {0x00}, 0},
      {Tag::Abridged, {0x80}, 0},
      {Tag::Intermediate, {0x10, 0x00, 0x00, 0x80}, 16},
      {Tag::Padded, {0x13, 0x00, 0x00, 0x00}, 19},
  };
  for (const auto& c : cases) {
    auto first = read_first_byte(c.tag, c.header[0]);
    ASSERT_EQ(first.header_size, c.header.size());
    std::size_t len = first.payload_length;
    if (first.header_size == 4)
      len = read_long_header(c.tag, std::span<const std::uint8_t, 4>(c.header.data(), 4));
    EXPECT_EQ(len, c.length);
  }
  EXPECT_TRUE(acceptable_payload(4'194'304));
  EXPECT_FALSE(acceptable_payload(4'194'305));
  EXPECT_FALSE(acceptable_payload(0));
}

TEST(PacketBudget, NeverGoesBelowZeroNorAboveItsTotal) {
  PacketBudget budget(1000);
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        if (budget.try_take(7)) {
          taken++;
          EXPECT_LE(budget.left(), 1000u);
          budget.give(7);
        }
      }
    });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(budget.left(), 1000u);
  EXPECT_GT(taken.load(), 0);
  EXPECT_FALSE(budget.try_take(1001));
  EXPECT_TRUE(budget.try_take(1000));
  EXPECT_FALSE(budget.try_take(1));
}

TEST(RelayConfig, DataCentresAndHostNames) {
  UpstreamConfig c;
  c.ws_suffix = "web.example";
  EXPECT_EQ(find_data_centre(c, 203)->tcp_address, "91.105.192.100");
  EXPECT_EQ(find_data_centre(c, -203)->ws_host, 2);
  EXPECT_EQ(find_data_centre(c, -32768), nullptr);
  EXPECT_EQ(ws_host_name(c, 2, false), "kws2.web.example");
  EXPECT_EQ(ws_host_name(c, 2, true), "kws2-1.web.example");
  Timeouts t;
  EXPECT_EQ(t.client_record.count(), 6000);
  EXPECT_EQ(t.fallback_start.count(), 650);
  EXPECT_EQ(t.idle_limit.count(), 300000);
}

} // namespace
} // namespace zelvik::telegram
