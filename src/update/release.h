#pragma once
// What a feed check found, and the settings the check and the download are given.
#include <chrono>
#include <cstdint>
#include <string>

namespace zelvik::update {

struct Release {
  std::string version;         // as the feed wrote it
  std::string current_version; // the running version
  std::string url;             // the package for this platform
  std::string signature;       // Base64 of its minisign signature file
  std::string notes;
  bool operator==(const Release&) const = default;
};

// The platform key under which the feed lists this build's package.
#if defined(_WIN32)
inline constexpr const char* kPlatformKey = "windows-x86_64";
#else
inline constexpr const char* kPlatformKey = "linux-x86_64";
#endif

} // namespace zelvik::update
