#pragma once
// The Zapret tests' package: the layout of the real release (top folder, bin with the engines,
// lists, lua, one batch file per profile written the way the package writes them), with the
// stand-in engine of this build as bin/winws.exe and bin/winws2.exe, plus entries the client must
// skip.
#include "support/tar_package.h"
#include "util/sha256.h"
#include "zapret/package.h"

#include <map>
#include <string>
#include <vector>

namespace zelvik::test {

// The stand-in engine built beside the tests.
std::string stand_in_engine_bytes();

// A batch file as the package writes them: CR LF line ends, set-up lines, then a launch line of
// `engine` continued with "^" over the given option lines.
std::string batch_file(const std::string& engine, const std::vector<std::string>& option_lines);

// The usual profile batch (a real-looking winws.exe launch over four lines); `extra` is appended
// to the last option line (e.g. "--fake-exit").
std::string profile_batch(const std::string& extra = "");

// Entries of the test package. `extra_options` gives a profile's additional options.
std::vector<TarEntry> package_entries(const std::map<std::string, std::string>& extra_options = {});

std::string top(const std::string& rest); // "zapret-discord-youtube-2.0.0/" + rest

inline zapret::PackageSpec spec_for(const std::string& bytes, std::string url = "") {
  return {std::move(url), bytes.size(), util::sha256_hex(bytes)};
}

} // namespace zelvik::test
