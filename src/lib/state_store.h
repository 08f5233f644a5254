#pragma once
// The page's persistent state: one text, sealed for the current user and kept in `state.json` in
// the application data folder, replaced as a whole so that a crash never leaves half a file.
//
// File format: the 16 bytes "zelvik-dpapi-v1\n", then the sealed UTF-8 bytes of the text. A file
// without that header (or shorter than it) is read as plain UTF-8 text; such files are never
// written.
#include "framework/commands.h"
#include "platform/protected_data.h"
#include "util/atomic_file.h"
#include "util/result.h"
#include "util/secure_buffer.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelvik::lib {

inline constexpr std::string_view kStateHeader = "zelvik-dpapi-v1\n";
inline constexpr std::string_view kStateFileName = "state.json";
inline constexpr std::string_view kLegacyStateTemp = "state.json.tmp";
// A larger state.json is refused when read (the page's state is far smaller).
inline constexpr std::uint64_t kMaxStateFileSize = 64ull << 20;
inline constexpr std::string_view kReadStateFailure = "Не удалось открыть сохранённые настройки.";
inline constexpr std::string_view kWriteStateFailure = "Не удалось сохранить настройки.";

// What reading and writing the state needs.
struct StateStorage {
  std::filesystem::path data_dir;
  platform::ProtectedData& sealing;
  const util::FileOps& files = util::system_file_ops();
};

// The application data folder (created with its missing parents, mode 0700) joined with
// state.json.
Result<std::filesystem::path> state_file_path(const std::filesystem::path& data_dir);
Result<std::filesystem::path> state_file_path(const fw::Application& app);

// The stored text, or nullopt when no state was stored yet. Anything but a regular file named
// state.json (a symbolic link, a FIFO, a folder), or a file over kMaxStateFileSize, is a failure
// answered at once and stays as it is. Failures carry the cause for logs;
// the command answers its own text.
Result<std::optional<std::string>> read_state(const StateStorage& storage);

// Replaces the stored text. A text whose sealed file would be over kMaxStateFileSize is refused.
// On failure state.json is untouched and no temporary file is left.
Status write_state(const StateStorage& storage, std::string_view data);

// Commands `read_state` and `write_state`.
void register_state_commands(fw::CommandTable& table);

} // namespace zelvik::lib
