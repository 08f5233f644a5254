#include "telegram/obfs2.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>
#include <utility>

namespace zelvik::telegram {

CtrCipher::CtrCipher(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t, 16> iv)
    : ctx_(EVP_CIPHER_CTX_new()) {
  if (!ctx_ || EVP_EncryptInit_ex(ctx_, EVP_aes_256_ctr(), nullptr, key.data(), iv.data()) != 1)
    std::abort(); // only an exhausted allocator gets here
}

CtrCipher::CtrCipher(CtrCipher&& o) noexcept : ctx_(std::exchange(o.ctx_, nullptr)) {}

CtrCipher& CtrCipher::operator=(CtrCipher&& o) noexcept {
  if (this != &o) {
    EVP_CIPHER_CTX_free(ctx_);
    ctx_ = std::exchange(o.ctx_, nullptr);
  }
  return *this;
}

CtrCipher::~CtrCipher() {
  EVP_CIPHER_CTX_free(ctx_); // cleanses the key schedule
}

void CtrCipher::apply(std::span<std::uint8_t> bytes) {
  // EVP_EncryptUpdate takes an int length; feed large buffers in pieces.
  constexpr std::size_t kStep = 1u << 30;
  for (std::size_t at = 0; at < bytes.size(); at += kStep) {
    const int n = static_cast<int>(std::min(kStep, bytes.size() - at));
    int out = 0;
    EVP_EncryptUpdate(ctx_, bytes.data() + at, &out, bytes.data() + at, n);
  }
}

namespace {

std::array<std::uint8_t, 32> keyed(std::span<const std::uint8_t> key32, const RelayKey* secret) {
  std::array<std::uint8_t, 32> out{};
  if (!secret) {
    std::copy(key32.begin(), key32.end(), out.begin());
    return out;
  }
  std::array<std::uint8_t, 48> input{};
  std::copy(key32.begin(), key32.end(), input.begin());
  std::copy(secret->bytes().begin(), secret->bytes().end(), input.begin() + 32);
  unsigned len = 0;
  EVP_Digest(input.data(), input.size(), out.data(), &len, EVP_sha256(), nullptr);
  OPENSSL_cleanse(input.data(), input.size());
  return out;
}

} // namespace

CipherPair derive_cipher_pair(std::span<const std::uint8_t, kRecordSize> r,
                              const RelayKey* secret) {
  std::array<std::uint8_t, 48> reversed{};
  std::reverse_copy(r.begin() + 8, r.begin() + 56, reversed.begin());
  auto k1 = keyed(r.subspan<8, 32>(), secret);
  auto k2 = keyed(std::span<const std::uint8_t>(reversed).first(32), secret);
  CipherPair pair{CtrCipher(k1, r.subspan<40, 16>()),
                  CtrCipher(k2, std::span<const std::uint8_t, 16>(reversed.data() + 32, 16))};
  OPENSSL_cleanse(k1.data(), k1.size());
  OPENSSL_cleanse(k2.data(), k2.size());
  OPENSSL_cleanse(reversed.data(), reversed.size());
  return pair;
}

std::optional<ClientOpening> check_client_record(std::span<const std::uint8_t, kRecordSize> p,
                                                 const std::function<bool(std::int16_t)>& known_dc) {
  const std::uint8_t t = p[56];
  if (p[57] != t || p[58] != t || p[59] != t)
    return std::nullopt;
  if (t != 0xEF && t != 0xEE && t != 0xDD)
    return std::nullopt;
  const auto dc = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[60] | (p[61] << 8)));
  if (!known_dc(dc))
    return std::nullopt;
  return ClientOpening{static_cast<Tag>(t), dc};
}

std::optional<AcceptedOpening> accept_client_opening(std::span<const std::uint8_t, kRecordSize> wire,
                                                     const RelayKey* secret,
                                                     const std::function<bool(std::int16_t)>& known_dc) {
  CipherPair pair = derive_cipher_pair(wire, secret);
  Record plain;
  std::copy(wire.begin(), wire.end(), plain.begin());
  pair.first.apply(plain);
  auto opening = check_client_record(plain, known_dc);
  OPENSSL_cleanse(plain.data(), plain.size());
  if (!opening)
    return std::nullopt;
  return AcceptedOpening{*opening, std::move(pair)};
}

RandomSource system_random() {
  return [](std::span<std::uint8_t> out) {
    if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1)
      std::abort(); // no randomness: nothing safe can be done
  };
}

bool is_forbidden_opening(std::span<const std::uint8_t, kRecordSize> u) {
  if (u[0] == 0xEF)
    return true;
  if (u[4] == 0 && u[5] == 0 && u[6] == 0 && u[7] == 0)
    return true;
  static constexpr std::array<std::array<std::uint8_t, 4>, 7> kStarts{{
      {0x16, 0x03, 0x01, 0x02},
      {'G', 'E', 'T', ' '},
      {'H', 'E', 'A', 'D'},
      {'O', 'P', 'T', 'I'},
      {'P', 'O', 'S', 'T'},
      {0xDD, 0xDD, 0xDD, 0xDD},
      {0xEE, 0xEE, 0xEE, 0xEE},
  }};
  for (const auto& s : kStarts)
    if (std::equal(s.begin(), s.end(), u.begin()))
      return true;
  return false;
}

namespace {

struct Opening {
  Record wire;
  CipherPair pair;
};

Opening make_opening(std::int16_t dc, Tag tag, const RelayKey* secret, const RandomSource& random) {
  Record draw{};
  do {
    random(draw);
  } while (is_forbidden_opening(draw));
  CipherPair pair = derive_cipher_pair(draw, secret);
  Record copy = draw;
  std::fill(copy.begin() + 56, copy.begin() + 60, static_cast<std::uint8_t>(tag));
  const auto u = static_cast<std::uint16_t>(dc);
  copy[60] = static_cast<std::uint8_t>(u & 0xFF);
  copy[61] = static_cast<std::uint8_t>(u >> 8);
  pair.first.apply(copy);
  Record wire = draw;
  std::copy(copy.begin() + 56, copy.end(), wire.begin() + 56);
  OPENSSL_cleanse(copy.data(), copy.size());
  OPENSSL_cleanse(draw.data(), draw.size());
  return Opening{wire, std::move(pair)};
}

} // namespace

UpstreamInit build_upstream_init(std::int16_t dc, Tag tag, const RandomSource& random) {
  Opening o = make_opening(dc, tag, nullptr, random);
  return UpstreamInit{o.wire, std::move(o.pair.first), std::move(o.pair.second)};
}

ClientInit build_client_init(std::int16_t dc, Tag tag, const RelayKey* secret,
                             const RandomSource& random) {
  Opening o = make_opening(dc, tag, secret, random);
  return ClientInit{o.wire, std::move(o.pair.first), std::move(o.pair.second)};
}

} // namespace zelvik::telegram
