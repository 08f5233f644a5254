/*
 * Parses minisign key and signature files and verifies a package held in memory with OpenSSL.
 * verify_minisign drives the rest: it parses both files, compares key ids, checks the data
 * signature, then the global signature over the trusted comment, and last the version named in
 * that comment. Each step relies on the ones before it, so their order must stay. The first
 * failure ends the run with its own VerifyError, which describe turns into text.
 */
#include "update/minisign.h"

#include "util/base64.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <openssl/evp.h>
#include <vector>

namespace zelvik::update {
namespace {

// The lines of a small text file; a final line end is optional, CR before LF is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The result holds views into the text, so the decoded file must outlive them. "a\n" gives one
  // line but "a\n\n" gives two, the second empty, which matters to the parsers because they demand
  // an exact line count.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos)
      break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// Reads exactly N bytes without looking at the length of the source; the parsers check the decoded
// sizes before calling it.
template <std::size_t N> void copy_to(std::array<std::uint8_t, N>& out, std::string_view from) {
  std::memcpy(out.data(), from.data(), N);
}

struct PkeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// The signature pointer must lead to 64 bytes. Ed25519 hashes internally, so no digest is named at
// init and the message goes in with one call. Only a result of 1 counts as verified; zero and
// negative error codes both give false.
bool ed25519_verify(const MinisignKey& key, const std::uint8_t* sig, std::string_view message) {
  std::unique_ptr<EVP_PKEY, PkeyDeleter> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
    return false;
  return EVP_DigestVerify(ctx.get(), sig, 64,
                          reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

// Answers the 64 raw digest bytes, not hex, because those bytes are the message that a prehashed
// signature covers.
std::optional<std::string> blake2b512(std::string_view data) {
  std::string out(64, '\0');
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(out.data()), &len,
                 EVP_blake2b512(), nullptr) != 1 ||
      len != 64)
    return std::nullopt;
  return out;
}

} // namespace

std::string_view describe(VerifyError e) {
  switch (e) {
  case VerifyError::MalformedKey:
    return "the public key is malformed";
  case VerifyError::MalformedSignature:
    return "the signature is malformed";
  case VerifyError::KeyMismatch:
    return "the signature was made with another key";
  case VerifyError::BadSignature:
    return "the signature does not match the data";
  case VerifyError::BadTrustedComment:
    return "the trusted comment does not match its signature";
  case VerifyError::VersionMismatch:
    return "the signed version is not the offered one";
  }
  return "verification failed";
}

Result<MinisignKey, VerifyError> parse_public_key(std::string_view base64_key_file) {
  auto file = util::decode_base64(base64_key_file);
  if (!file)
    return fail(VerifyError::MalformedKey);
  auto lines = lines_of(*file);
  if (lines.size() != 2 || !lines[0].starts_with("untrusted comment:"))
    return fail(VerifyError::MalformedKey);
  auto raw = util::decode_base64(lines[1]);
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key, which gives the offsets 2 and 10 used
  // below.
  if (!raw || raw->size() != 42 || !raw->starts_with("Ed"))
    return fail(VerifyError::MalformedKey);
  MinisignKey key;
  copy_to(key.id, std::string_view(*raw).substr(2, 8));
  copy_to(key.key, std::string_view(*raw).substr(10, 32));
  return key;
}

Result<MinisignSignature, VerifyError> parse_signature(std::string_view base64_signature_file) {
  auto file = util::decode_base64(base64_signature_file);
  if (!file)
    return fail(VerifyError::MalformedSignature);
  auto lines = lines_of(*file);
  // The space belongs to the prefix. What follows it must be kept byte for byte, since the global
  // signature covers exactly that text.
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") ||
      !lines[2].starts_with(kTrusted))
    return fail(VerifyError::MalformedSignature);
  auto raw = util::decode_base64(lines[1]);
  auto global = util::decode_base64(lines[3]);
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature. With the sizes settled here, the
  // copies below stay in range.
  if (!raw || raw->size() != 74 || !global || global->size() != 64)
    return fail(VerifyError::MalformedSignature);
  MinisignSignature sig;
  // The two markers differ only in the case of the second letter, and that letter decides whether
  // the digest or the raw data is verified.
  if (raw->starts_with("ED"))
    sig.prehashed = true;
  else if (raw->starts_with("Ed"))
    sig.prehashed = false;
  else
    return fail(VerifyError::MalformedSignature);
  copy_to(sig.key_id, std::string_view(*raw).substr(2, 8));
  copy_to(sig.signature, std::string_view(*raw).substr(10, 64));
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  copy_to(sig.global_signature, *global);
  return sig;
}

// Splits at spaces and tabs and counts the tokens that start with "version:". "timestamp:5
// version:1.0.12" gives "1.0.12"; a second version token makes the count 2 and the answer empty,
// so an ambiguous comment names no version.
std::string signed_version(std::string_view comment) {
  constexpr std::string_view kToken = "version:";
  std::string found;
  int count = 0;
  std::size_t at = 0;
  while (at < comment.size()) {
    auto start = comment.find_first_not_of(" \t", at);
    if (start == std::string_view::npos)
      break;
    auto end = comment.find_first_of(" \t", start);
    auto token = comment.substr(start, end == std::string_view::npos ? comment.npos : end - start);
    if (token.starts_with(kToken)) {
      found = std::string(token.substr(kToken.size()));
      ++count;
    }
    if (end == std::string_view::npos)
      break;
    at = end;
  }
  return count == 1 ? found : std::string();
}

Result<void, VerifyError> verify_minisign(std::string_view data, std::string_view base64_signature,
                                          std::string_view base64_key,
                                          std::string_view expected_version) {
  ZV_TRY(auto key, parse_public_key(base64_key));
  ZV_TRY(auto sig, parse_signature(base64_signature));
  // The id mainly serves a clearer error: data signed with another key would fail the next check
  // too, but as BadSignature.
  if (sig.key_id != key.id)
    return fail(VerifyError::KeyMismatch);
  std::string digest;
  if (sig.prehashed) {
    auto d = blake2b512(data);
    if (!d)
      return fail(VerifyError::BadSignature);
    digest = std::move(*d);
  }
  if (!ed25519_verify(key, sig.signature.data(), sig.prehashed ? std::string_view(digest) : data))
    return fail(VerifyError::BadSignature);
  // The global signature covers the 64 signature bytes followed by the comment without its prefix.
  // This ties the comment to this one signature, so it cannot be moved to another package.
  std::string signed_comment(reinterpret_cast<const char*>(sig.signature.data()),
                             sig.signature.size());
  signed_comment += sig.trusted_comment;
  if (!ed25519_verify(key, sig.global_signature.data(), signed_comment))
    return fail(VerifyError::BadTrustedComment);
  // Only now is the comment known to be the signer's.
  const auto version = signed_version(sig.trusted_comment);
  // The comparison is by exact text, so "1.0.12" and "1.0.12+a" do not match. The separate test
  // for empty keeps an empty expected version from matching a comment without a version token.
  if (version.empty() || version != expected_version)
    return fail(VerifyError::VersionMismatch);
  return {};
}

} // namespace zelvik::update
