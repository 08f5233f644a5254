#pragma once
// The application handle: build-time configuration, paths, the typed managed-state registry, the
// bridge with its event emitter, the window and the exit request.
#include "framework/app_config.h"
#include "framework/bridge.h"
#include "framework/runtime.h"
#include "framework/window.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

namespace zelvik::platform {
struct Services;
} // namespace zelvik::platform

namespace zelvik::fw {

struct AppPaths {
  std::filesystem::path data;      // per-user application data (roaming on Windows)
  std::filesystem::path cache;     // per-user cache (local)
  std::filesystem::path resources; // shipped resources beside the executable
  std::filesystem::path executable;
  // A CA bundle the HTTP client trusts in place of the system's roots; empty in the client. The dev
  // host sets it (--ca-file) so that tests can stand in local TLS servers for the service hosts.
  std::filesystem::path ca_file;
};

// The short type name used in registry messages: the last component of the demangled name.
std::string short_type_name(const std::type_info& t);

class Application {
public:
  Application(AppConfig config, AppPaths paths, Runtime& runtime);

  const AppConfig& config() const { return config_; }
  const AppPaths& paths() const { return paths_; }
  Runtime& runtime() { return runtime_; }
  Bridge& bridge() { return bridge_; }

  // The OS services (platform/services.h) the host installs before commands run; null until then.
  void set_services(std::shared_ptr<const platform::Services> s);
  std::shared_ptr<const platform::Services> services() const;

  // Registers a managed state. While the application is being assembled a second registration of
  // a type is a programming error and stops the program; once it runs, the first value is kept and
  // the call answers false.
  template <class T> bool manage(std::shared_ptr<T> value);

  // The state of type T, or null when none was registered.
  template <class T> std::shared_ptr<T> try_state() const;

  // The state of type T; stops the program when none was registered.
  template <class T> T& state() const;

  // Type names in registration order.
  std::vector<std::string> managed_names() const;

  // Ends assembly: later registrations follow the running-application rule.
  void mark_running();
  bool running() const;

  void emit(std::string_view event, const OJson& payload) { bridge_.emit(event, payload); }

  void set_window(std::shared_ptr<Window> w);
  std::shared_ptr<Window> window(std::string_view label = "main") const;

  // The host (GTK loop or dev host) installs how to end its loop; exit(code) asks for it.
  void set_exit_handler(std::function<void(int)> h);
  void exit(int code);

  // Process arguments (argv[0] first), as the host received them.
  std::vector<std::string> args;

private:
  [[noreturn]] static void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
  }
  bool put(std::type_index type, std::string name, std::shared_ptr<void> value);
  std::shared_ptr<void> find(std::type_index type) const;

  AppConfig config_;
  AppPaths paths_;
  Runtime& runtime_;
  Bridge bridge_;
  mutable std::mutex m_;
  struct Entry {
    std::type_index type;
    std::string name;
    std::shared_ptr<void> value;
  };
  std::vector<Entry> states_;
  bool running_ = false;
  std::shared_ptr<Window> window_;
  std::shared_ptr<const platform::Services> services_;
  std::function<void(int)> exit_handler_;
};

template <class T> bool Application::manage(std::shared_ptr<T> value) {
  return put(std::type_index(typeid(T)), short_type_name(typeid(T)), std::move(value));
}

template <class T> std::shared_ptr<T> Application::try_state() const {
  return std::static_pointer_cast<T>(find(std::type_index(typeid(T))));
}

template <class T> T& Application::state() const {
  auto p = try_state<T>();
  if (!p)
    fatal("state() called before manage() for " + short_type_name(typeid(T)));
  return *p;
}

} // namespace zelvik::fw
