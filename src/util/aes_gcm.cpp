#include "util/aes_gcm.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace zelvik::util {

namespace {

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// EVP takes int lengths: feed large inputs in pieces.
constexpr std::size_t kPiece = std::size_t{1} << 30;

template <class Update>
bool run_pieces(std::span<const std::uint8_t> in, std::uint8_t* out, Update update) {
  while (!in.empty()) {
    int n = static_cast<int>(std::min(in.size(), kPiece));
    int len = 0;
    if (update(out, &len, in.data(), n) != 1)
      return false;
    out += len;
    in = in.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

} // namespace

Result<std::vector<std::uint8_t>> aes_gcm_seal(std::span<const std::uint8_t> key,
                                               std::uint8_t version,
                                               std::span<const std::uint8_t> plain) {
  if (key.size() != kAesKeySize)
    return fail("sealing key has the wrong size");
  std::vector<std::uint8_t> blob(kGcmOverhead + plain.size());
  blob[0] = version;
  std::uint8_t* nonce = blob.data() + 1;
  std::uint8_t* body = nonce + kGcmNonceSize;
  if (RAND_bytes(nonce, static_cast<int>(kGcmNonceSize)) != 1)
    return fail("no random bytes for a nonce");
  Ctx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  bool ok = ctx &&
            EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &len, blob.data(), 1) == 1 &&
            run_pieces(plain, body,
                       [&](std::uint8_t* o, int* l, const std::uint8_t* i, int n) {
                         return EVP_EncryptUpdate(ctx.get(), o, l, i, n);
                       }) &&
            EVP_EncryptFinal_ex(ctx.get(), body + plain.size(), &len) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagSize),
                                body + plain.size()) == 1;
  if (!ok)
    return fail("sealing failed");
  return blob;
}

Result<SecureBytes> aes_gcm_open(std::span<const std::uint8_t> key,
                                 std::span<const std::uint8_t> blob) {
  if (key.size() != kAesKeySize)
    return fail("sealing key has the wrong size");
  if (blob.size() < kGcmOverhead)
    return fail("sealed data is too short");
  const std::uint8_t* nonce = blob.data() + 1;
  auto body = blob.subspan(1 + kGcmNonceSize, blob.size() - kGcmOverhead);
  std::uint8_t tag[kGcmTagSize];
  std::copy_n(blob.end() - kGcmTagSize, kGcmTagSize, tag);
  SecureBytes plain(body.size());
  std::uint8_t scratch[16]; // GCM's final step writes nothing
  Ctx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  bool ok =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, blob.data(), 1) == 1 &&
      run_pieces(body, plain.data(),
                 [&](std::uint8_t* o, int* l, const std::uint8_t* i, int n) {
                   return EVP_DecryptUpdate(ctx.get(), o, l, i, n);
                 }) &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagSize), tag) ==
          1 &&
      EVP_DecryptFinal_ex(ctx.get(), scratch, &len) == 1;
  if (!ok)
    return fail("sealed data does not open with this key");
  return plain;
}

Result<SecureBytes> random_aes_key() {
  SecureBytes key(kAesKeySize);
  if (RAND_priv_bytes(key.data(), static_cast<int>(key.size())) != 1)
    return fail("no random bytes for a key");
  return key;
}

} // namespace zelvik::util
