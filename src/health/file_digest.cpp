#include "health/file_digest.h"

#include "platform/shared_file.h"
#include "util/text.h"

#include <memory>
#include <openssl/evp.h>
#include <string>
#include <vector>

namespace zelvik::health {

namespace {

constexpr std::uint32_t kMaxHeaderOffset = 3500;
constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;

std::uint32_t u32_le(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

std::uint16_t u16_le(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

struct MdDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// A streaming SHA-256 that remembers whether any step failed.
class Sha256 {
public:
  Sha256() : ctx_(EVP_MD_CTX_new()) {
    ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) == 1;
  }
  void update(std::span<const std::uint8_t> bytes) {
    if (ok_ && !bytes.empty())
      ok_ = EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()) == 1;
  }
  std::optional<std::string> hex() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), out, &len) != 1)
      return std::nullopt;
    return util::hex_lower(std::span(out, len));
  }

private:
  std::unique_ptr<EVP_MD_CTX, MdDeleter> ctx_;
  bool ok_ = false;
};

FileState state_of(platform::FileReadError e) {
  return e == platform::FileReadError::NotFound ? FileState::Missing : FileState::Unreadable;
}

// Fills the buffer completely; false when the file ends first or a read fails (`error` then set).
bool read_exact(platform::SharedReadFile& file, std::span<std::uint8_t> buffer,
                std::optional<FileState>& error) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    auto n = file.read(buffer.subspan(got));
    if (!n) {
      error = state_of(n.error());
      return false;
    }
    if (*n == 0) {
      error = FileState::Unreadable; // the file is shorter than its range: it shrank
      return false;
    }
    got += *n;
  }
  return true;
}

// Hashes the next `count` bytes of the file in chunks.
bool hash_next(platform::SharedReadFile& file, std::uint64_t count, Sha256& sha,
               std::optional<FileState>& error) {
  std::vector<std::uint8_t> chunk(kReadChunk);
  while (count > 0) {
    const std::size_t want = count < kReadChunk ? static_cast<std::size_t>(count) : kReadChunk;
    std::span<std::uint8_t> part(chunk.data(), want);
    if (!read_exact(file, part, error))
      return false;
    sha.update(part);
    count -= want;
  }
  return true;
}

} // namespace

std::string_view to_text(FileState s) {
  switch (s) {
  case FileState::Ok:
    return "ok";
  case FileState::Changed:
    return "changed";
  case FileState::Missing:
    return "missing";
  case FileState::Unreadable:
    break;
  }
  return "unreadable";
}

std::optional<ImageDigestPlan>
plan_image_digest(std::span<const std::uint8_t, kImageHeaderSize> header, std::uint64_t file_size) {
  if (header[0] != 'M' || header[1] != 'Z')
    return std::nullopt;
  const std::uint32_t sig = u32_le(header, 60);
  if (sig > kMaxHeaderOffset)
    return std::nullopt;
  if (header[sig] != 'P' || header[sig + 1] != 'E' || header[sig + 2] != 0 ||
      header[sig + 3] != 0)
    return std::nullopt;
  const std::uint16_t magic = u16_le(header, sig + 24);
  std::uint32_t entry;
  if (magic == kMagicPe32)
    entry = sig + 152;
  else if (magic == kMagicPe32Plus)
    entry = sig + 168;
  else
    return std::nullopt;
  // 64-bit arithmetic throughout: offset + size of a hostile entry may not fit in 32 bits.
  const std::uint64_t offset = u32_le(header, entry);
  const std::uint64_t size = u32_le(header, entry + 4);
  std::uint64_t end = file_size;
  if (offset != 0 || size != 0) {
    if (offset < kImageHeaderSize || size < 8 || offset + size != file_size || offset % 8 != 0)
      return std::nullopt;
    end = offset;
  }
  return ImageDigestPlan{sig + 88, entry, end};
}

FileState file_digest_state(const std::filesystem::path& path, std::string_view expected_hex,
                            DigestKind kind) {
  auto opened = platform::open_shared_for_reading(path);
  if (!opened)
    return state_of(opened.error());
  platform::SharedReadFile& file = **opened;
  auto size = file.size();
  if (!size)
    return state_of(size.error());
  if (*size == 0 || *size > kMaxCheckedSize)
    return FileState::Unreadable;

  Sha256 sha;
  std::optional<FileState> error;
  if (kind == DigestKind::WholeFile) {
    if (!hash_next(file, *size, sha, error))
      return *error;
  } else {
    std::array<std::uint8_t, kImageHeaderSize> header{};
    if (!read_exact(file, header, error))
      return *error;
    auto plan = plan_image_digest(header, *size);
    if (!plan)
      return FileState::Unreadable;
    const std::span<const std::uint8_t> h(header);
    sha.update(h.subspan(0, plan->checksum_at));
    sha.update(h.subspan(plan->checksum_at + 4, plan->cert_entry_at - plan->checksum_at - 4));
    sha.update(h.subspan(plan->cert_entry_at + 8));
    if (!hash_next(file, plan->range_end - kImageHeaderSize, sha, error))
      return *error;
    static constexpr std::uint8_t zeros[8] = {};
    const std::size_t pad = static_cast<std::size_t>((8 - plan->range_end % 8) % 8);
    sha.update(std::span<const std::uint8_t>(zeros, pad));
  }
  auto digest = sha.hex();
  if (!digest)
    return FileState::Unreadable;
  return *digest == expected_hex ? FileState::Ok : FileState::Changed;
}

} // namespace zelvik::health
