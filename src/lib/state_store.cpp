#include "lib/state_store.h"

#include "platform/services.h"
#include "util/private_dirs.h"
#include "util/utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvik::lib {

namespace fs = std::filesystem;

Result<fs::path> state_file_path(const fs::path& data_dir) {
  if (data_dir.empty())
    return fail("the application data folder is unknown");
  ZV_TRY_VOID(util::create_private_dirs(data_dir));
  return data_dir / kStateFileName;
}

Result<fs::path> state_file_path(const fw::Application& app) {
  return state_file_path(app.paths().data);
}

namespace {

// The whole file, or nullopt when it does not exist. A link, a FIFO, a device or a folder in
// place of the file, and a file over the cap, are refused at once; none is changed. The open does
// not wait (O_NONBLOCK: a FIFO with no writer would hold it for ever) and the descriptor is
// checked to be a regular file before anything is read.
Result<std::optional<std::vector<std::uint8_t>>> read_whole(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT)
      return std::optional<std::vector<std::uint8_t>>();
    return fail("cannot open " + p.string() + ": " + util::sys_message(errno));
  }
  std::vector<std::uint8_t> content;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(p.string() + " is not a regular file");
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxStateFileSize) {
    ::close(fd);
    return fail(p.string() + " is too large");
  }
  content.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return fail("cannot read " + p.string() + ": " + util::sys_message(err));
    }
    if (n == 0)
      break;
    if (content.size() + static_cast<std::size_t>(n) > kMaxStateFileSize) { // grew meanwhile
      ::close(fd);
      return fail(p.string() + " is too large");
    }
    content.insert(content.end(), buf, buf + n);
  }
  ::close(fd);
  return std::optional<std::vector<std::uint8_t>>(std::move(content));
}

bool has_header(std::span<const std::uint8_t> content) {
  return content.size() >= kStateHeader.size() &&
         util::as_text(content.first(kStateHeader.size())) == kStateHeader;
}

Result<std::string> utf8_text(std::span<const std::uint8_t> bytes) {
  auto text = util::as_text(bytes);
  if (!util::is_valid_utf8(text))
    return fail("the state is not valid UTF-8");
  return std::string(text);
}

} // namespace

Result<std::optional<std::string>> read_state(const StateStorage& storage) {
  ZV_TRY(fs::path path, state_file_path(storage.data_dir));
  ZV_TRY(auto content, read_whole(path));
  if (!content)
    return std::optional<std::string>();
  std::span<const std::uint8_t> bytes(*content);
  if (!has_header(bytes)) {
    ZV_TRY(std::string text, utf8_text(bytes));
    return std::optional<std::string>(std::move(text));
  }
  ZV_TRY(util::SecureBytes plain,
         platform::dpapi_crypt(storage.sealing, bytes.subspan(kStateHeader.size()), false));
  ZV_TRY(std::string text, utf8_text(plain));
  return std::optional<std::string>(std::move(text));
}

Status write_state(const StateStorage& storage, std::string_view data) {
  // A file that read_state would refuse is never written: the stored state would be lost.
  if (data.size() > kMaxStateFileSize - kStateHeader.size())
    return fail("the state is too large to be read back");
  ZV_TRY(fs::path path, state_file_path(storage.data_dir));
  const fs::path dir = path.parent_path();
  if (dir.empty())
    return fail("Missing application state directory");
  ZV_TRY(util::SecureBytes blob, platform::dpapi_crypt(storage.sealing, util::as_bytes(data), true));
  if (blob.size() > kMaxStateFileSize - kStateHeader.size())
    return fail("the sealed state is too large to be read back");
  ZV_TRY(util::TempFile tmp, util::TempFile::create_in(dir, storage.files));
  ZV_TRY_VOID(tmp.write_all(util::as_bytes(kStateHeader)));
  ZV_TRY_VOID(tmp.write_all(blob));
  ZV_TRY_VOID(tmp.flush());
  if (auto r = util::persist_replacing(std::move(tmp), path); !r)
    return fail(std::move(r.error().message)); // the temporary file goes with the error
  storage.files.remove(dir / kLegacyStateTemp);
  return {};
}

namespace {

// The storage of a running application, or null when the host installed no sealing.
template <class Fn> fw::Answer with_storage(fw::Application& app, std::string_view failure_text, Fn fn) {
  auto services = app.services();
  if (!services || !services->protected_data)
    return fw::failure(OJson(std::string(failure_text)));
  StateStorage storage{app.paths().data, *services->protected_data, *services->files};
  return fn(storage);
}

} // namespace

void register_state_commands(fw::CommandTable& table) {
  table.add({"read_state", fw::Mode::Sync, fw::failure(OJson(std::string(kReadStateFailure))),
             [](const fw::CommandInput& in) -> Result<fw::Body> {
               fw::Application& app = in.app;
               return fw::sync_body([&app]() -> fw::Answer {
                 return with_storage(app, kReadStateFailure, [](const StateStorage& s) {
                   auto r = read_state(s);
                   if (!r) // the cause is dropped: the page shows its own message
                     return fw::failure(OJson(std::string(kReadStateFailure)));
                   return *r ? fw::ok(OJson(std::move(**r))) : fw::ok(nullptr);
                 });
               });
             }});
  table.add({"write_state", fw::Mode::Sync, fw::failure(OJson(std::string(kWriteStateFailure))),
             [](const fw::CommandInput& in) -> Result<fw::Body> {
               ZV_TRY(std::string data, in.text("data"));
               fw::Application& app = in.app;
               return fw::sync_body([&app, data = std::move(data)]() -> fw::Answer {
                 return with_storage(app, kWriteStateFailure, [&](const StateStorage& s) {
                   if (!write_state(s, data))
                     return fw::failure(OJson(std::string(kWriteStateFailure)));
                   return fw::ok(nullptr);
                 });
               });
             }});
}

} // namespace zelvik::lib
