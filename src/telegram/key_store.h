#pragma once
// The relay's stored secret and port, and its listening socket: the blocking step of a relay
// start. `telegram.key` holds the sealed 16-byte secret (the raw sealed blob, no header, at most
// 4096 bytes) and is never replaced once it exists; `telegram.port` holds the port as two bytes,
// little-endian, and is rewritten only when the port was not the stored one.
#include "platform/protected_data.h"
#include "telegram/relay_config.h"
#include "telegram/relay_key.h"
#include "util/atomic_file.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <utility>

namespace zelvik::telegram {

// An owned socket descriptor.
class UniqueFd {
public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset();

private:
  int fd_ = -1;
};

struct RelayListener {
  UniqueFd socket; // bound to 127.0.0.1, listening, non-blocking
  RelayKey key;
};

struct ListenerSettings {
  std::uint16_t default_port = kDefaultPort;
  const util::FileOps* files = &util::system_file_ops();
};

// The answer words of a failed open.
inline constexpr const char* kStorage = "storage";
inline constexpr const char* kBind = "bind";

// Loads or creates the secret, binds the listener (the stored port, else the default one, else one
// the system picks) and remembers the port. Fails with kStorage or kBind. Blocks.
Result<RelayListener> open_relay_listener(const std::filesystem::path& folder,
                                          platform::ProtectedData& sealing,
                                          const ListenerSettings& settings = {});

} // namespace zelvik::telegram
