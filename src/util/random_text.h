#pragma once
// Random names: text drawn without bias from the cryptographic generator.
#include <cstddef>
#include <string>

namespace zelvik::util {

// `n` characters from A-Z, a-z and 0-9.
std::string random_alnum(std::size_t n);

} // namespace zelvik::util
