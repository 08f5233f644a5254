#pragma once
// The user's consent to the presence report: the file online.consent in the application data
// folder holding exactly "online-v1". Anything else (missing, another length, other bytes, a read
// error) is no consent.
#include "util/atomic_file.h"
#include "util/result.h"

#include <filesystem>
#include <string_view>

namespace zelvik::presence {

namespace fs = std::filesystem;

inline constexpr std::string_view kConsentFileName = "online.consent";
inline constexpr std::string_view kConsentContent = "online-v1";

fs::path consent_path(const fs::path& data_dir);

bool consent_given(const fs::path& file);

// Creates the folder (with parents) and replaces the file atomically; on failure no temporary
// file is left.
Status write_consent(const fs::path& file, const util::FileOps& ops = util::system_file_ops());

// A missing file counts as deleted.
Status delete_consent(const fs::path& file);

} // namespace zelvik::presence
