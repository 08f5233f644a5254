#include "presence/consent.h"

#include <fstream>
#include <span>
#include <string>
#include <system_error>

namespace zelvik::presence {

fs::path consent_path(const fs::path& data_dir) {
  return data_dir / kConsentFileName;
}

bool consent_given(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec || size != kConsentContent.size())
    return false;
  std::ifstream in(file, std::ios::binary);
  std::string content(kConsentContent.size(), '\0');
  if (!in.read(content.data(), static_cast<std::streamsize>(content.size())))
    return false;
  return content == kConsentContent;
}

Status write_consent(const fs::path& file, const util::FileOps& ops) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec)
    return fail("cannot create the consent folder: " + ec.message());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(kConsentContent.data());
  return util::write_file_replacing(file, std::span(bytes, kConsentContent.size()), ops);
}

Status delete_consent(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  if (ec && ec != std::errc::no_such_file_or_directory)
    return fail("cannot delete the consent file: " + ec.message());
  return {};
}

} // namespace zelvik::presence
