#pragma once
// The obfuscated MTProto transport: AES-256-CTR stream ciphers, the cipher pair an opening record
// gives, the check of a client's opening record and the relay's own opening record.
#include "telegram/relay_key.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace zelvik::telegram {

inline constexpr std::size_t kRecordSize = 64;
using Record = std::array<std::uint8_t, kRecordSize>;

// AES-256 in counter mode with a 128-bit big-endian counter; one state runs across every call (the
// position inside a block carries over), and encrypting is decrypting. Works in place.
class CtrCipher {
public:
  CtrCipher(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t, 16> iv);
  CtrCipher(CtrCipher&& o) noexcept;
  CtrCipher& operator=(CtrCipher&& o) noexcept;
  CtrCipher(const CtrCipher&) = delete;
  CtrCipher& operator=(const CtrCipher&) = delete;
  ~CtrCipher();

  void apply(std::span<std::uint8_t> bytes);

private:
  EVP_CIPHER_CTX* ctx_ = nullptr;
};

struct CipherPair {
  CtrCipher first;  // key = bytes 8..39, counter = bytes 40..55
  CtrCipher second; // the same 48 bytes reversed
};

// With a secret, each key is SHA-256(key ‖ secret).
CipherPair derive_cipher_pair(std::span<const std::uint8_t, kRecordSize> record,
                              const RelayKey* secret);

enum class Tag : std::uint8_t { Abridged = 0xEF, Intermediate = 0xEE, Padded = 0xDD };

struct ClientOpening {
  Tag tag;
  std::int16_t dc;
};

// Checks a decrypted client record: four equal tag bytes of the three known ones, and a data-centre
// number whose absolute value `known_dc` accepts.
std::optional<ClientOpening> check_client_record(std::span<const std::uint8_t, kRecordSize> plain,
                                                 const std::function<bool(std::int16_t)>& known_dc);

// A client's opening record as read from the wire, checked against the secret: the opening and the
// client's cipher pair (the decryptor advanced past the record), or none. The decrypted copy is
// zeroed on every path.
struct AcceptedOpening {
  ClientOpening opening;
  CipherPair ciphers; // first: decrypts what the client sends; second: encrypts what it receives
};
std::optional<AcceptedOpening> accept_client_opening(std::span<const std::uint8_t, kRecordSize> wire,
                                                     const RelayKey* secret,
                                                     const std::function<bool(std::int16_t)>& known_dc);

// Random bytes; the system's generator unless a test scripts the draws.
using RandomSource = std::function<void(std::span<std::uint8_t>)>;
RandomSource system_random();

// A draw the relay may not open with (it would look like another protocol to a middlebox).
bool is_forbidden_opening(std::span<const std::uint8_t, kRecordSize> draw);

struct UpstreamInit {
  Record wire;       // what goes to Telegram
  CtrCipher encrypt; // advanced past the 64 bytes
  CtrCipher decrypt;
};

UpstreamInit build_upstream_init(std::int16_t dc, Tag tag, const RandomSource& random);

// The client's side of the same opening (what Telegram Desktop sends), with its pair: used by the
// test client and the benchmark.
struct ClientInit {
  Record wire;
  CtrCipher encrypt;
  CtrCipher decrypt;
};
ClientInit build_client_init(std::int16_t dc, Tag tag, const RelayKey* secret,
                             const RandomSource& random);

} // namespace zelvik::telegram
