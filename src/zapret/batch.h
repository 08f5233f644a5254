#pragma once
// The launch line of a Zapret profile's batch file, taken apart without any shell: the engine it
// names and its options as separate arguments, with the package's batch variables replaced by
// fixed values. Anything the rules below do not know (another variable, an open quote, an
// argument that is not an option) is refused, never guessed.
#include "util/result.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvik::zapret {

// At most this much of a batch file is read.
inline constexpr std::size_t kBatchReadCap = 65536;

struct EngineCommand {
  std::string engine; // "winws2.exe" or "winws.exe", a file of the package's bin folder
  std::vector<std::string> args;
  bool operator==(const EngineCommand&) const = default;
};

// The eight batch variables with their values, in the order they are replaced. `media_domain` is
// the video service's media delivery domain of the build settings.
std::vector<std::pair<std::string, std::string>> batch_variables(std::string_view media_domain);

// The launch line's options joined over `^` continuations (the text after the engine marker).
struct LaunchLine {
  std::string engine;
  std::string options;
};
Result<LaunchLine> find_launch_line(std::string_view text);

// Splits options into arguments: white space outside quotes separates, quotes group and are
// dropped, `^` takes the next character literally; any `%` fails, as do an open quote, no
// argument at all and an argument not starting with "--".
Result<std::vector<std::string>> split_options(std::string_view options);

// The whole reading of a batch file's bytes (already cut at kBatchReadCap): valid UTF-8, the
// launch line, the variables, the arguments.
Result<EngineCommand> parse_profile_batch(std::string_view bytes, std::string_view media_domain);

} // namespace zelvik::zapret
