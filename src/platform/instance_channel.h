#pragma once
// One primary instance per user and application. The first process to claim the channel becomes
// the primary and is told about every later start (its arguments and working folder); a later
// process hands its arguments over and ends. On Linux: a per-user AF_UNIX socket in a 0700 folder
// under XDG_RUNTIME_DIR, named from the identifier's "-sic" / "-siw" names; only a peer of the same
// user is heard and a message is capped in size.
#include "util/result.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvik::platform {

inline constexpr std::size_t kMaxForwardedBytes = 64 * 1024;

struct SecondStart {
  std::vector<std::string> args; // program path first
  std::string cwd;
};

// Held by the primary for as long as it serves; destroying it stops listening.
class InstanceChannel {
public:
  virtual ~InstanceChannel() = default;
};

struct Claim {
  // Set when this process is the primary; null when the arguments went to the running primary.
  std::unique_ptr<InstanceChannel> primary;
};

// `on_second` runs on the channel's own thread, once per accepted later start.
Result<Claim> claim_single_instance(const std::string& identifier,
                                    const std::filesystem::path& runtime_dir,
                                    const SecondStart& own,
                                    std::function<void(SecondStart)> on_second);

// The runtime folder of this user's session ($XDG_RUNTIME_DIR), when it is set and absolute.
std::optional<std::filesystem::path> session_runtime_dir();

} // namespace zelvik::platform
