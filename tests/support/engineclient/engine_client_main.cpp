// zelvik-engine-client <data> <assets> <core> <socks port> <settings keyfile> <config file>
// Starts the core in proxy mode with the system proxy (check skipped) from a short-lived thread,
// prints "ready" and waits until it is killed.
#include "core/core_start.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace zelvik;

int main(int argc, char** argv) {
  if (argc != 7)
    return 2;
  core::CoreEnvironment env;
  env.data_dir = argv[1];
  env.assets = argv[2];
  env.core_executable = std::filesystem::path(argv[3]);
  env.proxy_store = platform::make_system_proxy_store(std::filesystem::path(argv[5]));
  env.launcher = platform::make_system_launcher();
  env.is_elevated = [] { return false; };
  env.tun_device_present = [] { return false; };
  // Waits a start on a busy machine never reaches.
  env.limits.socks_wait.limit = std::chrono::seconds(15);
  env.limits.http_wait.limit = std::chrono::seconds(15);
  std::ifstream in(argv[6]);
  std::stringstream text;
  text << in.rdbuf();
  core::CoreManager manager(std::move(env));
  core::StartRequest request{text.str(), std::uint16_t(std::stoi(argv[4])),
                              core::StartMode::Proxy, true, true};
  std::string outcome;
  // The start runs on a thread that ends before the kill: the core must still die with us.
  std::thread([&] {
    auto started = core::start_core(manager, request);
    outcome = started ? "ready" : "failed: " + started.error().code + " " + started.error().message;
  }).join();
  std::cout << outcome << std::endl;
  for (;;)
    ::pause();
}
