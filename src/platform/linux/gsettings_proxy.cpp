// GNOME proxy settings through GSettings: `org.gnome.system.proxy` with its `http` and `https`
// children. Switching on writes the servers first and the mode last, switching off writes the
// mode first, so that a write failing half-way never leaves a proxy on at a server we did not set.
#define G_SETTINGS_ENABLE_BACKEND
#include "platform/system_proxy.h"

#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#include <string_view>

namespace zelvik::platform {
namespace {

constexpr const char* kRoot = "org.gnome.system.proxy";
constexpr const gchar* const kBypass[] = {
    "localhost", "127.0.0.0/8", "10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "::1", nullptr};

struct Unref {
  void operator()(gpointer p) const {
    if (p)
      g_object_unref(p);
  }
};
using Settings = std::unique_ptr<GSettings, Unref>;

class GsettingsProxyStore final : public SystemProxyStore {
public:
  GsettingsProxyStore(std::optional<std::filesystem::path> keyfile, ProxyWriteProbe probe)
      : keyfile_(std::move(keyfile)), probe_(std::move(probe)) {}

  Result<bool> read_enabled() override {
    Session ses(keyfile());
    ZV_TRY(auto root, ses.open(kRoot));
    return mode(root.get()) != "none";
  }

  Result<ProxyServerSetting> read() override {
    Session ses(keyfile());
    ZV_TRY(auto root, ses.open(kRoot));
    ZV_TRY(auto http, ses.open("org.gnome.system.proxy.http"));
    ProxyServerSetting s;
    auto m = mode(root.get());
    s.enabled = m != "none";
    if (m == "manual") { // an automatic (PAC) setting has no server that could be ours
      gchar* host = g_settings_get_string(http.get(), "host");
      s.host = host ? host : "";
      g_free(host);
      gint port = g_settings_get_int(http.get(), "port");
      s.port = port >= 0 && port <= 65535 ? std::uint16_t(port) : 0;
    }
    return s;
  }

  Status write_on(std::uint16_t port) override {
    Session ses(keyfile());
    ZV_TRY(auto root, ses.open(kRoot));
    ZV_TRY_VOID(write_server(ses, "http", port));
    ZV_TRY_VOID(write_server(ses, "https", port));
    ZV_TRY_VOID(write_bypass(root.get()));
    ZV_TRY_VOID(write_mode(root.get(), "manual"));
    g_settings_sync();
    return {};
  }

  Status write_off() override {
    Session ses(keyfile());
    ZV_TRY(auto root, ses.open(kRoot));
    ZV_TRY_VOID(write_mode(root.get(), "none"));
    ZV_TRY_VOID(write_server(ses, "http", 0));
    ZV_TRY_VOID(write_server(ses, "https", 0));
    ZV_TRY_VOID(write_bypass(root.get()));
    g_settings_sync();
    return {};
  }

private:
  // Settings objects and a keyfile backend (with the monitors it puts on its file and folder)
  // report to the main context that is the calling thread's default when they are made. Called
  // from a worker thread, that is the process-wide one the GTK loop runs: the loop would then
  // deliver a file event to a backend this thread has already freed. Each operation therefore
  // gives them a context of its own, never run, which outlives them all and is the calling
  // thread's default only for the operation.
  class OwnContext {
  public:
    OwnContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
    ~OwnContext() {
      g_main_context_pop_thread_default(context_);
      g_main_context_unref(context_);
    }
    OwnContext(const OwnContext&) = delete;
    OwnContext& operator=(const OwnContext&) = delete;

  private:
    GMainContext* context_;
  };

  // One settings backend per operation, shared by the objects of all schemas it touches: a
  // keyfile backend rewrites its whole file, so two of them in one operation would undo each other.
  // A fresh backend per operation reads the file as it is now (another process may have written
  // it). Made on the stack of the operation, which releases every settings object it opened
  // before the session ends.
  class Session {
  public:
    explicit Session(const std::optional<std::filesystem::path>& keyfile)
        : backend_(keyfile ? g_keyfile_settings_backend_new(keyfile->c_str(), "/", nullptr)
                           : nullptr) {}

    Result<Settings> open(const char* schema_id) const {
      GSettingsSchemaSource* source = g_settings_schema_source_get_default();
      GSettingsSchema* schema =
          source ? g_settings_schema_source_lookup(source, schema_id, TRUE) : nullptr;
      if (!schema)
        return fail("unsupported");
      g_settings_schema_unref(schema);
      if (!backend_)
        return Settings(g_settings_new(schema_id));
      return Settings(g_settings_new_with_backend(schema_id, backend_.get()));
    }

  private:
    OwnContext context_; // first: it outlives the backend
    std::unique_ptr<GSettingsBackend, Unref> backend_;
  };

  // The file this store's operations open: the one it was given, else the default backend's.
  // Looked up before an operation's own context is in place, so that the process's default
  // backend, made on first use, stays with the context it is made for.
  std::optional<std::filesystem::path> keyfile() const {
    return keyfile_ ? keyfile_ : default_keyfile();
  }

  // The file of the process's default backend when that is the keyfile one
  // (GSETTINGS_BACKEND=keyfile). That backend keeps the copy it read first and hears of other
  // writers only through a running GLib main loop (the dev host has none), so every operation
  // opens the same file afresh instead, as it does for an explicit file. dconf and the memory
  // backend always answer what is current and stay as they are.
  static std::optional<std::filesystem::path> default_keyfile() {
    GSettingsBackend* backend = g_settings_backend_get_default();
    const bool keyfile =
        backend && std::string_view(G_OBJECT_TYPE_NAME(backend)) == "GKeyfileSettingsBackend";
    if (backend)
      g_object_unref(backend);
    if (!keyfile)
      return std::nullopt;
    return std::filesystem::path(g_get_user_config_dir()) / "glib-2.0" / "settings" / "keyfile";
  }

  static std::string mode(GSettings* root) {
    gchar* m = g_settings_get_string(root, "mode");
    std::string out = m ? m : "";
    g_free(m);
    return out;
  }

  // `name` is the value as the probe sees it; `write` stores it and answers whether GSettings took
  // it.
  template <class Write> Status write_value(const std::string& name, Write write) const {
    if (probe_.before_write && !probe_.before_write(name))
      return fail("cannot write proxy setting " + name + ": refused");
    if (!write())
      return fail("cannot write proxy setting " + name);
    return {};
  }

  Status write_mode(GSettings* root, const char* mode) const {
    return write_value("mode", [&] { return g_settings_set_string(root, "mode", mode); });
  }

  // `child` is "http" or "https", a child schema of the proxy root.
  Status write_server(const Session& ses, const std::string& child, std::uint16_t port) const {
    ZV_TRY(auto s, ses.open((std::string(kRoot) + "." + child).c_str()));
    ZV_TRY_VOID(write_value(child + ".host",
                            [&] { return g_settings_set_string(s.get(), "host", "127.0.0.1"); }));
    ZV_TRY_VOID(
        write_value(child + ".port", [&] { return g_settings_set_int(s.get(), "port", port); }));
    return {};
  }

  Status write_bypass(GSettings* root) const {
    return write_value("ignore-hosts",
                       [&] { return g_settings_set_strv(root, "ignore-hosts", kBypass); });
  }

  std::optional<std::filesystem::path> keyfile_;
  ProxyWriteProbe probe_;
};

} // namespace

std::shared_ptr<SystemProxyStore>
make_system_proxy_store(std::optional<std::filesystem::path> keyfile, ProxyWriteProbe probe) {
  return std::make_shared<GsettingsProxyStore>(std::move(keyfile), std::move(probe));
}

} // namespace zelvik::platform
