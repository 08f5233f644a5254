// Scheme handler and login start as .desktop files of the current user.
#include "platform/desktop_integration.h"
#include "util/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <glib.h>
#include <optional>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace zelvik::platform {

namespace fs = std::filesystem;

namespace {

// Unset, empty and relative values all give nullopt, so a caller treats them as missing: "/cfg" is
// taken, "cfg" is not.
std::optional<fs::path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || v[0] != '/')
    return std::nullopt;
  return fs::path(v);
}

// The parent folder is made first, since a new account may not have it yet; if that fails, nothing
// is written.
Status write_text(const fs::path& target, const std::string& text) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec)
    return fail("cannot create " + target.parent_path().string() + ": " + ec.message());
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return util::write_file_replacing(target, bytes);
}

class DesktopFiles final : public DesktopIntegration {
public:
  DesktopFiles(std::string identifier, std::string product, std::string exe, XdgDirs dirs,
               std::vector<std::string> login_args)
      : id_(std::move(identifier)), product_(std::move(product)), exe_(std::move(exe)),
        dirs_(std::move(dirs)), login_args_(std::move(login_args)) {}

  // The entry is written before it is named as the default, so a failed write leaves mimeapps.list
  // unchanged.
  Status register_scheme(const std::string& scheme) override {
    const std::string mime = "x-scheme-handler/" + scheme;
    DesktopEntryInput in{product_, exe_, {}, "%u", mime, false};
    ZV_TRY(auto text, desktop_entry_text(in));
    ZV_TRY_VOID(write_text(handler_path(), text));
    return set_default_handler(mime);
  }

  // The file's presence alone is the answer; its content is not read. A missing file gives false,
  // while a check that itself fails is an error.
  Result<bool> autostart_enabled() override {
    std::error_code ec;
    bool there = fs::exists(autostart_path(), ec);
    if (ec)
      return fail(ec.message());
    return there;
  }

  // An existing file is replaced whole, so calling this again brings in the current executable
  // path and login arguments.
  Status enable_autostart() override {
    DesktopEntryInput in{product_, exe_, login_args_, "", "", true};
    ZV_TRY(auto text, desktop_entry_text(in));
    return write_text(autostart_path(), text + "X-GNOME-Autostart-enabled=true\n");
  }

  // Removing a file that is not there sets no error, so switching off twice succeeds.
  Status disable_autostart() override {
    std::error_code ec;
    fs::remove(autostart_path(), ec);
    if (ec)
      return fail(ec.message());
    return {};
  }

private:
  fs::path handler_path() const { return dirs_.data_home / "applications" / (id_ + ".desktop"); }
  fs::path autostart_path() const { return dirs_.config_home / "autostart" / (id_ + ".desktop"); }

  // [Default Applications] <mime>=<id>.desktop in the user's mimeapps.list, other entries kept.
  Status set_default_handler(const std::string& mime) {
    fs::path list = dirs_.config_home / "mimeapps.list";
    GKeyFile* kf = g_key_file_new();
    GError* error = nullptr;
    std::error_code ec;
    // Existing entries are loaded into kf because the whole file is rewritten below. With no list
    // yet, kf stays empty and the result holds just this one entry.
    if (fs::exists(list, ec) &&
        !g_key_file_load_from_file(kf, list.c_str(), G_KEY_FILE_KEEP_COMMENTS, &error)) {
      std::string why = error ? error->message : "unreadable";
      g_clear_error(&error);
      g_key_file_free(kf);
      // A list we cannot parse is left as it is rather than replaced by less.
      return fail("mimeapps.list cannot be read: " + why);
    }
    const std::string entry = id_ + ".desktop";
    g_key_file_set_string(kf, "Default Applications", mime.c_str(), entry.c_str());
    gsize len = 0;
    char* data = g_key_file_to_data(kf, &len, nullptr);
    // Copied by length before g_free releases the buffer that GLib allocated.
    std::string text(data ? data : "", len);
    g_free(data);
    g_key_file_free(kf);
    return write_text(list, text);
  }

  std::string id_, product_, exe_;
  XdgDirs dirs_;
  std::vector<std::string> login_args_;
};

} // namespace

// The passwd entry is consulted only when HOME is unset or not absolute. Each XDG variable
// replaces its own default: HOME=/home/u with XDG_CONFIG_HOME=/cfg gives /home/u/.local/share and
// /cfg.
Result<XdgDirs> user_xdg_dirs() {
  std::optional<fs::path> home = absolute_env("HOME");
  if (!home) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
      home = fs::path(pw->pw_dir);
  }
  auto data = absolute_env("XDG_DATA_HOME");
  auto config = absolute_env("XDG_CONFIG_HOME");
  if ((!data || !config) && !home)
    return fail("no home folder");
  return XdgDirs{data.value_or(*home / ".local" / "share"), config.value_or(*home / ".config")};
}

std::shared_ptr<DesktopIntegration> make_desktop_integration(std::string identifier,
                                                             std::string product_name,
                                                             std::string executable, XdgDirs dirs,
                                                             std::vector<std::string> login_args) {
  return std::make_shared<DesktopFiles>(std::move(identifier), std::move(product_name),
                                        std::move(executable), std::move(dirs),
                                        std::move(login_args));
}

} // namespace zelvik::platform
