#pragma once
// The SHA-256 state of one shipped file against its expected digest: over the whole file, or, for
// an executable image, over the image without its checksum and attached signature (so that a
// re-signed core still counts as unchanged). Files are streamed in 8 KiB chunks and never held
// whole.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace zelvik::health {

enum class FileState : std::uint8_t { Ok, Changed, Missing, Unreadable };
enum class DigestKind : std::uint8_t { WholeFile, Image };

// Larger files (and empty ones) are unreadable.
inline constexpr std::uint64_t kMaxCheckedSize = 268435456; // 256 MiB
inline constexpr std::size_t kImageHeaderSize = 4096;
inline constexpr std::size_t kReadChunk = 8192;

std::string_view to_text(FileState s);

// Where the image digest skips and ends, read from the first 4096 bytes of a Portable Executable
// image of `file_size` bytes: nothing when the header is not one this check accepts.
struct ImageDigestPlan {
  std::uint32_t checksum_at = 0;   // 4 bytes skipped
  std::uint32_t cert_entry_at = 0; // 8 bytes skipped
  std::uint64_t range_end = 0;     // hashed up to here, then zero-padded to a multiple of 8
};
std::optional<ImageDigestPlan>
plan_image_digest(std::span<const std::uint8_t, kImageHeaderSize> header, std::uint64_t file_size);

// `expected_hex` is 64 lower-case hexadecimal digits.
FileState file_digest_state(const std::filesystem::path& path, std::string_view expected_hex,
                            DigestKind kind);

} // namespace zelvik::health
