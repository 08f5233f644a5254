// Linux executables carry no platform code signature: every file is what an unsigned file is.
#include "platform/code_signature.h"

namespace zelvik::platform {

namespace {
class NoPlatformSignature final : public CodeSignature {
public:
  SignatureState state(const std::filesystem::path&) override { return SignatureState::Unsigned; }
};
} // namespace

std::unique_ptr<CodeSignature> make_system_code_signature() {
  return std::make_unique<NoPlatformSignature>();
}

} // namespace zelvik::platform
