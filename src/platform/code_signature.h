#pragma once
// Whether an executable carries a code signature that this system trusts. Read-only; the answer
// is an indicator for the page and never decides whether anything runs.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace zelvik::platform {

enum class SignatureState : std::uint8_t { Trusted, Untrusted, Unsigned, Invalid };

// "trusted", "untrusted", "unsigned" or "invalid".
std::string_view to_text(SignatureState s);

// The state for a result of the Windows trust provider: 0 trusted; an untrusted root or a broken
// chain untrusted; no signature unsigned; anything else invalid.
SignatureState signature_state_for_trust_result(std::uint32_t hresult);

class CodeSignature {
public:
  virtual ~CodeSignature() = default;
  virtual SignatureState state(const std::filesystem::path& executable) = 0;
};

// The implementation for this system. Linux has no platform code signature, so every file is
// answered as unsigned there.
std::unique_ptr<CodeSignature> make_system_code_signature();

} // namespace zelvik::platform
