#include "telegram/key_store.h"

#include "util/private_dirs.h"
#include "telegram/relay_config.h"
#include "util/secure_buffer.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace zelvik::telegram {

namespace fs = std::filesystem;

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    reset();
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

void UniqueFd::reset() {
  if (fd_ >= 0)
    ::close(std::exchange(fd_, -1));
}

namespace {

// Reads at most `limit` bytes. nullopt: the file does not exist; an error: any other failure.
Result<std::optional<util::SecureBytes>> read_capped(const fs::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT)
      return std::optional<util::SecureBytes>();
    return fail(util::sys_message(errno));
  }
  UniqueFd owned(fd);
  util::SecureBytes data(limit);
  std::size_t have = 0;
  while (have < limit) {
    const ssize_t n = ::read(fd, data.data() + have, limit - have);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return fail(util::sys_message(errno));
    if (n == 0)
      break;
    have += static_cast<std::size_t>(n);
  }
  data.resize(have);
  return std::optional<util::SecureBytes>(std::move(data));
}

Result<RelayKey> load_or_create_key(const fs::path& folder, platform::ProtectedData& sealing,
                                    const util::FileOps& files) {
  const fs::path path = folder / "telegram.key";
  auto found = read_capped(path, kMaxKeyFileRead);
  if (!found)
    return fail(kStorage);
  if (*found) {
    const util::SecureBytes& blob = **found;
    if (blob.size() > kMaxKeyFileSize)
      return fail(kStorage);
    auto plain = platform::dpapi_crypt(sealing, blob, false);
    if (!plain || plain->size() != kSecretSize)
      return fail(kStorage); // the plaintext buffer zeroes itself
    RelayKey key(std::span<const std::uint8_t, kSecretSize>(plain->data(), kSecretSize));
    return key;
  }
  RelayKey key;
  if (RAND_bytes(key.mutable_bytes().data(), static_cast<int>(kSecretSize)) != 1)
    return fail(kStorage);
  auto blob = platform::dpapi_crypt(sealing, key.bytes(), true);
  if (!blob)
    return fail(kStorage);
  // Moved into place only when no key exists: a key another instance placed meanwhile wins, and
  // this start fails rather than overwrite it.
  auto placed = util::write_file_no_replace(path, *blob, files);
  if (!placed || *placed != util::Placed::Written)
    return fail(kStorage);
  return key;
}

std::optional<std::uint16_t> stored_port(const fs::path& folder) {
  auto found = read_capped(folder / "telegram.port", 2);
  if (!found || !*found || (*found)->size() < 2)
    return std::nullopt;
  const auto& b = **found;
  const auto port = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  if (port < 1024)
    return std::nullopt;
  return port;
}

// A listening socket on 127.0.0.1:port, or the errno of the failed step.
Result<UniqueFd, int> listen_on(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0)
    return fail(errno);
  // Lets a restart bind the port while connections the relay closed linger in TIME_WAIT. It never
  // admits a second listener on a busy port (SO_REUSEPORT would, and is never set).
  const int one = 1;
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
    return fail(errno);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
    return fail(errno);
  if (::listen(fd.get(), kListenBacklog) != 0)
    return fail(errno);
  return fd;
}

std::optional<std::uint16_t> local_port(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return std::nullopt;
  return ntohs(addr.sin_port);
}

} // namespace

Result<RelayListener> open_relay_listener(const fs::path& folder, platform::ProtectedData& sealing,
                                          const ListenerSettings& settings) {
  if (!util::create_private_dirs(folder, *settings.files))
    return fail(kStorage);
  ZV_TRY(RelayKey key, load_or_create_key(folder, sealing, *settings.files));
  const auto stored = stored_port(folder);
  auto bound = listen_on(stored.value_or(settings.default_port));
  if (!bound && !stored && bound.error() == EADDRINUSE)
    bound = listen_on(0);
  if (!bound)
    return fail(kBind); // `key` zeroes itself
  if (!stored) {
    const auto port = local_port(bound->get());
    if (!port)
      return fail(kBind);
    const std::array<std::uint8_t, 2> bytes{static_cast<std::uint8_t>(*port & 0xFF),
                                            static_cast<std::uint8_t>(*port >> 8)};
    if (!util::write_file_replacing(folder / "telegram.port", bytes, *settings.files))
      return fail(kStorage);
  }
  return RelayListener{std::move(*bound), std::move(key)};
}

} // namespace zelvik::telegram
