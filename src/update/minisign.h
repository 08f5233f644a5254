#pragma once
// Verification of minisign signatures (Ed25519) against a public key fixed at build time.
//
// Key: the Base64 text of a minisign public-key file ("untrusted comment: ..." line, then the
// Base64 of "Ed" + 8-byte key id + 32-byte key). Signature: the Base64 text of a minisign
// signature file (untrusted comment; Base64 of the algorithm "ED" (message hashed with
// BLAKE2b-512) or "Ed" (legacy, the raw message) + key id + 64-byte signature; "trusted comment: "
// line; Base64 of the 64-byte global signature over the signature bytes followed by the trusted
// comment).
//
// The version a package was signed for is a token "version:<version>" of the trusted comment. It
// is read only after the global signature has been verified, so an edited comment is refused
// rather than believed.
#include "util/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelvik::update {

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignKey {
  KeyId id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = true; // "ED"; false for the legacy "Ed"
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

enum class VerifyError {
  MalformedKey,
  MalformedSignature,
  KeyMismatch,      // signed with another key
  BadSignature,     // the data is not what was signed
  BadTrustedComment, // the trusted comment is not what was signed
  VersionMismatch,  // the verified comment names another version, or none
};

std::string_view describe(VerifyError e);

Result<MinisignKey, VerifyError> parse_public_key(std::string_view base64_key_file);
Result<MinisignSignature, VerifyError> parse_signature(std::string_view base64_signature_file);

// The version token of a trusted comment ("version:1.0.12" among white-space separated tokens);
// empty when there is none or more than one.
std::string signed_version(std::string_view trusted_comment);

// Checks the whole of `data` against the signature and key, then the trusted comment, then that
// the comment names `expected_version`.
Result<void, VerifyError> verify_minisign(std::string_view data, std::string_view base64_signature,
                                          std::string_view base64_key,
                                          std::string_view expected_version);

} // namespace zelvik::update
