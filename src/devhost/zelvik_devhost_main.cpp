// zelvik-devhost: the application and its dispatcher without GTK, serving the embedded page and the
// bridge on 127.0.0.1 for a browser (make dev) and for the browser tests.
//
//   zelvik-devhost [--port N] [--data-dir DIR] [--resources-dir DIR] [--ca-file FILE]
//                  [--connect-to HOST:PORT:127.0.0.1:PORT]... [--updater-key BASE64] [--open-hint]
//                  [--telegram-upstream-port N] [--core FILE] [--zapret-package SIZE:SHA256]
//                  [--device-os NAME] [--help]
//
// The first line on standard output is the page URL with its bridge token; everything else goes to
// standard error. Without --data-dir the application data lives in a fresh private folder under the
// system's temporary folder, removed at exit. --ca-file names a CA bundle that the HTTP client
// trusts instead of the system's roots (AppPaths::ca_file), for tests with local TLS servers.
// --connect-to sends requests for HOST:PORT to a local server instead (the URL, SNI and
// certificate check keep the configured name). --updater-key replaces the build's updater public
// key, so that tests can sign packages with a key made at test time; the updater still runs only
// in an installed copy (the install marker beside the program).
// --telegram-upstream-port makes the relay reach its (test profile: loopback) data centres on that
// port instead of 443. --core names the proxy core to run (the tests' stand-in); without it the
// core is looked for beside the program, as the client looks for its own.
// --zapret-package gives the exact size and SHA-256 of the Zapret package in place of the built-in
// ones, for tests that serve a package made at test time. --device-os makes `device_info` name
// another system (only the name; the rest is this machine's), for tests of what the page offers
// only there, such as the Zapret mode on "Windows"; the commands themselves still run here.
// Window commands act on a headless window that only keeps its state; links the page asks to open
// are written to standard error, never opened.
// At its start it repairs what a crashed run left (its core, stale runtime files, a system proxy
// still on) and, like the client, consumes the marker an update install left (update.restart)
// and shows its window, as the client's set-up does. It serves until SIGTERM, SIGINT or SIGHUP (exit 0) or
// until the application asks to exit (quit_app), and then runs the client's exit steps: the core
// stops and the system proxy it switched on is restored.
#include "devhost/bridge_token.h"
#include "devhost/headless_window.h"
#include "devhost/logging_opener.h"
#include "devhost/reported_device.h"
#include "devhost/server.h"
#include "framework/app_config.h"
#include "framework/application.h"
#include "framework/generated_context.h"
#include "framework/opener_command.h"
#include "framework/runtime.h"
#include "framework/window_commands.h"
#include "lib/assembly.h"
#include "lib/deep_links.h"
#include "lib/setup.h"
#include "lib/shell_events.h"
#include "net/net_settings.h"
#include "platform/services.h"
#include "update/update_commands.h"
#include "util/result.h"

#include <boost/asio/signal_set.hpp>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace zelvik;

namespace {

struct Options {
  std::uint16_t port = 0;
  std::optional<fs::path> data_dir;
  std::optional<fs::path> resources_dir;
  std::optional<fs::path> ca_file;
  std::vector<std::string> connect_to;
  std::optional<std::string> updater_key;
  std::optional<fs::path> core;
  std::optional<std::pair<std::uint64_t, std::string>> zapret_package;
  std::optional<std::string> device_os;
  bool open_hint = false;
  bool help = false;
  std::uint16_t telegram_upstream_port = 0;
};

constexpr const char* usage =
    "usage: zelvik-devhost [--port N] [--data-dir DIR] [--resources-dir DIR] [--ca-file FILE]\n"
    "                      [--connect-to HOST:PORT:127.0.0.1:PORT]... [--updater-key BASE64]\n"
    "                      [--telegram-upstream-port N] [--core FILE] [--zapret-package SIZE:SHA256]\n"
    "                      [--device-os NAME] [--open-hint] [--help]\n";

constexpr const char* help_text =
    "Serves the client's page and its command bridge to a browser on 127.0.0.1.\n"
    "The first line on standard output is the page URL with its bridge token.\n"
    "\n"
    "  --port N             port to listen on (0, the default, picks a free one)\n"
    "  --data-dir DIR       application data (default: a fresh temporary folder, removed at exit)\n"
    "  --resources-dir DIR  rule files and other resources (default: resources/ beside the program)\n"
    "  --ca-file FILE       a CA bundle trusted instead of the system's roots\n"
    "  --connect-to H:P:127.0.0.1:Q  send requests for H:P to a local server (repeatable)\n"
    "  --updater-key BASE64 the updater's public key in place of the build's\n"
    "  --telegram-upstream-port N  the port the relay reaches its data centres on (not 443)\n"
    "  --core FILE          the proxy core to run (default: zelvik-core beside the program)\n"
    "  --zapret-package SIZE:SHA256  the Zapret package's size and digest in place of the build's\n"
    "  --device-os NAME     the system name device_info tells the page (default: this system's)\n"
    "  --open-hint          say on standard error how to open the page\n"
    "  --help               print this text and exit\n";

Result<Options> parse_options(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> Result<std::string> {
      if (i + 1 >= args.size())
        return fail(a + " needs a value");
      return args[++i];
    };
    auto file_value = [&]() -> Result<fs::path> {
      ZV_TRY(auto file, value());
      std::error_code ec;
      if (!fs::is_regular_file(file, ec))
        return fail(a + " is not a readable file: " + file);
      return fs::absolute(file);
    };
    auto port_value = [&]() -> Result<std::uint16_t> {
      ZV_TRY(auto text, value());
      unsigned port = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
      if (ec != std::errc() || end != text.data() + text.size() || port > 65535)
        return fail(a + " wants a number from 0 to 65535, not " + text);
      return static_cast<std::uint16_t>(port);
    };
    if (a == "--port") {
      ZV_TRY(o.port, port_value());
    } else if (a == "--telegram-upstream-port") {
      ZV_TRY(o.telegram_upstream_port, port_value());
    } else if (a == "--data-dir") {
      ZV_TRY(auto dir, value());
      o.data_dir = fs::absolute(dir);
    } else if (a == "--resources-dir") {
      ZV_TRY(auto dir, value());
      o.resources_dir = fs::absolute(dir);
    } else if (a == "--ca-file") {
      ZV_TRY(o.ca_file, file_value());
    } else if (a == "--core") {
      ZV_TRY(o.core, file_value());
    } else if (a == "--connect-to") {
      ZV_TRY(auto entry, value());
      if (!entry.ends_with(":127.0.0.1:" + entry.substr(entry.rfind(':') + 1)))
        return fail("--connect-to must lead to 127.0.0.1, not " + entry);
      o.connect_to.push_back(entry);
    } else if (a == "--updater-key") {
      ZV_TRY(auto key, value());
      o.updater_key = key;
    } else if (a == "--zapret-package") {
      ZV_TRY(auto text, value());
      auto colon = text.find(':');
      std::uint64_t size = 0;
      const char* end = text.data() + (colon == std::string::npos ? text.size() : colon);
      auto [at, ec] = std::from_chars(text.data(), end, size);
      std::string digest = colon == std::string::npos ? "" : text.substr(colon + 1);
      if (ec != std::errc() || at != end || size == 0 || digest.size() != 64 ||
          digest.find_first_not_of("0123456789abcdef") != std::string::npos)
        return fail("--zapret-package wants SIZE:SHA256 (64 lower-case hex digits), not " + text);
      o.zapret_package = std::make_pair(size, digest);
    } else if (a == "--device-os") {
      ZV_TRY(auto name, value());
      if (name.empty())
        return fail("--device-os wants a system name");
      o.device_os = name;
    } else if (a == "--open-hint") {
      o.open_hint = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else {
      return fail("unknown option " + a);
    }
  }
  return o;
}

// A new folder only this user can enter, under the system's temporary folder.
Result<fs::path> fresh_data_dir() {
  ZV_TRY(auto suffix, devhost::random_token());
  fs::path dir = fs::temp_directory_path() / ("zelvik-devhost-" + suffix.substr(0, 12));
  std::error_code ec;
  if (!fs::create_directory(dir, ec) || ec)
    return fail("cannot create " + dir.string() + ": " + ec.message());
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec)
    return fail("cannot restrict " + dir.string() + ": " + ec.message());
  return dir;
}

Result<fs::path> ensure_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec)
    return fail("cannot create " + dir.string() + ": " + ec.message());
  return dir;
}

int serve(const Options& options, const std::vector<std::string>& args) {
  auto config = fw::parse_app_config(generated::app_config_json());
  if (!config) {
    std::fprintf(stderr, "zelvik-devhost: the built-in configuration is broken: %s\n",
                 config.error().c_str());
    return 1;
  }
  if (options.updater_key) {
    config->updater_pubkey = *options.updater_key;
    config->raw["updater"]["pubkey"] = *options.updater_key;
  }

  if (options.zapret_package) {
    config->zapret_size = options.zapret_package->first;
    config->zapret_sha256 = options.zapret_package->second;
  }

  bool temporary = !options.data_dir;
  auto data = temporary ? fresh_data_dir() : ensure_dir(*options.data_dir);
  if (!data) {
    std::fprintf(stderr, "zelvik-devhost: %s\n", data.error().c_str());
    return 1;
  }
  auto cache = ensure_dir(*data / "cache");
  if (!cache) {
    std::fprintf(stderr, "zelvik-devhost: %s\n", cache.error().c_str());
    return 1;
  }
  fw::AppPaths paths;
  paths.data = *data;
  paths.cache = *cache;
  paths.executable = fs::absolute(args.front());
  paths.resources = options.resources_dir.value_or(paths.executable.parent_path() / "resources");
  paths.ca_file = options.ca_file.value_or(fs::path{});

  std::promise<int> exit_code;
  std::once_flag exit_once;
  auto request_exit = [&](int code) {
    std::call_once(exit_once, [&] { exit_code.set_value(code); });
  };

  int code = 1;
  {
    fw::Runtime runtime(2, 4);
    fw::Application app(*config, paths, runtime);
    app.args = args;
    app.set_exit_handler(request_exit);
    // The dev host's data folder is its own: the sealing key stays in it, never in a keyring.
    // Links the page or the relay opens are only logged: the dev host never launches programs.
    auto opener = std::make_shared<devhost::LoggingOpener>();
    auto services = std::make_shared<platform::Services>();
    services->protected_data = platform::key_file_protected_data(paths.data);
    services->opener = opener;
    app.set_services(services);
    auto window = std::make_shared<devhost::HeadlessWindow>(app.config().window);
    app.set_window(window);
    if (!options.connect_to.empty()) {
      auto net = std::make_shared<net::NetSettings>();
      net->connect_to = options.connect_to;
      app.manage(std::move(net));
    }
    lib::assemble(app, {.gui = false,
                        .shell = nullptr,
                        .telegram_upstream_port = options.telegram_upstream_port,
                        .core_executable = options.core,
                        .device = options.device_os
                                      ? std::make_shared<devhost::ReportedOsDevice>(
                                            platform::make_system_device(), *options.device_os)
                                      : nullptr});
    lib::updater_step(app, app.state<platform::ShellPlatform>());
    fw::register_window_commands(app);
    fw::register_opener_command(app.bridge(), opener);
    app.mark_running();
    lib::repair_after_crash(app);
    const bool after_update = lib::consume_update_marker(update::update_restart_path(app));
    if (lib::window_start(app.args, after_update) == lib::WindowStart::Show)
      lib::show_main_window(app);

    boost::asio::signal_set signals(runtime.io(), SIGINT, SIGTERM, SIGHUP);
    signals.async_wait([&](const boost::system::error_code& ec, int) {
      if (!ec)
        lib::request_quit(app);
    });

    devhost::ServerOptions server_options;
    server_options.port = options.port;
    auto server = devhost::Server::start(app, server_options);
    if (!server) {
      std::fprintf(stderr, "zelvik-devhost: %s\n", server.error().c_str());
      request_exit(1);
    } else {
      std::printf("%s\n", (*server)->page_url().c_str());
      std::fflush(stdout);
      std::fprintf(stderr, "zelvik-devhost: application data in %s\n", paths.data.c_str());
      if (options.open_hint)
        std::fprintf(stderr, "zelvik-devhost: open the URL above in a browser; Ctrl+C stops\n");
    }

    code = exit_code.get_future().get();
    lib::on_exit(app);
    if (server)
      (*server)->stop();
    boost::system::error_code ignored;
    signals.cancel(ignored);
    runtime.shutdown();
  }
  if (temporary) {
    std::error_code ec;
    fs::remove_all(*data, ec); // best effort: a leftover temporary folder harms nothing
  }
  return code;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  auto options = parse_options(args);
  if (!options) {
    std::fprintf(stderr, "zelvik-devhost: %s\n%s", options.error().c_str(), usage);
    return 2;
  }
  if (options->help) {
    std::printf("%s\n%s", usage, help_text);
    return 0;
  }
  return serve(*options, args);
}
