#include "platform/code_signature.h"

namespace zelvik::platform {

namespace {
constexpr std::uint32_t kUntrustedRoot = 0x800B0109; // CERT_E_UNTRUSTEDROOT
constexpr std::uint32_t kChaining = 0x800B010A;      // CERT_E_CHAINING
constexpr std::uint32_t kNoSignature = 0x800B0100;   // TRUST_E_NOSIGNATURE
} // namespace

std::string_view to_text(SignatureState s) {
  switch (s) {
  case SignatureState::Trusted:
    return "trusted";
  case SignatureState::Untrusted:
    return "untrusted";
  case SignatureState::Unsigned:
    return "unsigned";
  case SignatureState::Invalid:
    break;
  }
  return "invalid";
}

SignatureState signature_state_for_trust_result(std::uint32_t hresult) {
  switch (hresult) {
  case 0:
    return SignatureState::Trusted;
  case kUntrustedRoot:
  case kChaining:
    return SignatureState::Untrusted;
  case kNoSignature:
    return SignatureState::Unsigned;
  default:
    return SignatureState::Invalid;
  }
}

} // namespace zelvik::platform
