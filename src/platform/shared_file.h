#pragma once
// A file opened for reading only, leaving others free to read, write or delete it meanwhile (the
// integrity check must never get in the way of an update or of the core).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>

namespace zelvik::platform {

enum class FileReadError : std::uint8_t { NotFound, Other };

class SharedReadFile {
public:
  virtual ~SharedReadFile() = default;
  virtual std::expected<std::uint64_t, FileReadError> size() = 0;
  // Up to buffer.size() bytes from the current position; 0 at the end. Interrupted reads are
  // retried inside.
  virtual std::expected<std::size_t, FileReadError> read(std::span<std::uint8_t> buffer) = 0;
};

std::expected<std::unique_ptr<SharedReadFile>, FileReadError>
open_shared_for_reading(const std::filesystem::path& path);

} // namespace zelvik::platform
