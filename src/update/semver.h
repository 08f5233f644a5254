#pragma once
// Semantic Versioning 2.0.0 values as the updater compares them: the feed's version is offered
// whenever it differs from the running one in any part, build metadata included, so an older
// release is offered too.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvik::update {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release; // without the "-"
  std::string build;       // without the "+"
  bool operator==(const SemVer&) const = default;
};

// Strict: three numeric parts without leading zeros, dot-separated identifiers of
// [0-9A-Za-z-], no empty identifier, numeric pre-release identifiers without leading zeros.
std::optional<SemVer> parse_semver(std::string_view text);

// True when any part of the two versions differs.
bool versions_differ(const SemVer& offered, const SemVer& running);

} // namespace zelvik::update
