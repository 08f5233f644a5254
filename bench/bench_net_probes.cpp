// Figures of the server probes: the latency reported against a delay injected at the server, and
// probe_config runs in parallel with the stand-in core (wall time, cores left behind).
#include "core/probes.h"
#include "support/child_processes.h"
#include "support/engine_rig.h"
#include "support/proxy_servers.h"
#include "support/scripted_http_server.h"

#include <algorithm>
#include <cstdio>
#include <curl/curl.h>
#include <filesystem>
#include <fstream>
#include <future>
using namespace zelvik;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

void accuracy() {
  test::ScriptedHttpServer server(&test::TestCa::shared(), 4);
  test::Socks5Server socks;
  socks.routes().map("static.probe.test", 443, server.port());
  const std::vector<std::string> endpoints = {"https://static.probe.test/generate_204"};
  const core::ProbeOptions options{5000ms, test::TestCa::shared().ca_file()};
  std::printf(
      "probe accuracy (probe_via_socks through a local SOCKS5 server, TLS server delay D)\n");
  std::printf("%6s %5s %12s %12s %12s\n", "D ms", "runs", "median err", "mean err", "worst err");
  for (int d : {20, 50, 200}) {
    server.on("/generate_204", test::Reply{204, {}, "", std::chrono::milliseconds(d)});
    const int runs = d == 200 ? 25 : 50;
    std::vector<long long> err;
    for (int i = 0; i < runs; ++i)
      if (auto ms = core::probe_via_socks(socks.port(), endpoints, options))
        err.push_back(static_cast<long long>(*ms) - d);
    std::sort(err.begin(), err.end());
    if (err.empty()) {
      std::printf("%6d  no answers\n", d);
      continue;
    }
    double mean = 0;
    for (auto e : err)
      mean += e;
    mean /= err.size();
    std::printf("%6d %5zu %12lld %12.1f %12lld\n", d, err.size(), err[err.size() / 2], mean,
                err.back());
  }
}

// Where the overhead goes: one direct HTTPS request (no proxy) with D = 0, timed by libcurl's
// phases.
void overhead() {
  test::ScriptedHttpServer server(&test::TestCa::shared(), 4);
  server.on("/generate_204", test::Reply{204});
  net::RequestPolicy p;
  p.ca_file = test::TestCa::shared().ca_file();
  p.read_body = false;
  std::vector<long long> total;
  for (int i = 0; i < 50; ++i) {
    net::HttpRequest r;
    r.url = server.origin() + "/generate_204";
    const auto start = std::chrono::steady_clock::now();
    auto a = net::http_request(r, p);
    total.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count());
  }
  std::sort(total.begin(), total.end());
  std::printf("direct HTTPS 204, no delay, no proxy: median %lld us, worst %lld us\n",
              total[total.size() / 2], total.back());
}

void parallel() {
  test::ScriptedHttpServer server(&test::TestCa::shared(), 8);
  server.on("/generate_204", test::Reply{204});
  const std::vector<std::string> endpoints = {"https://static.probe.test/generate_204"};
  const core::ProbeOptions options{5000ms, test::TestCa::shared().ca_file()};
  auto launcher = platform::make_system_launcher();
  const fs::path dir = fs::temp_directory_path() / ("zelvik-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  core::ProbeLaunch launch;
  launch.launcher = launcher.get();
  launch.executable = test::stand_in_core();
  launch.assets = dir;
  std::printf("\nprobe_config in parallel (stand-in core, one thread per probe)\n");
  std::printf("%6s %10s %10s %8s %8s\n", "N", "wall ms", "answered", "figures", "left");
  for (int n : {1, 16, 64}) {
    std::vector<fs::path> pids;
    std::vector<std::future<Result<std::optional<core::Millis>, core::CommandError>>> runs;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      pids.push_back(dir / ("p" + std::to_string(n) + "-" + std::to_string(i)));
      Json config = {
          {"inbounds", {{{"protocol", "socks"}, {"port", 0}}}},
          {"outbounds", {{{"tag", "proxy"}}}},
          {"zelvikFake",
           {{"pidFile", pids.back().string()},
            {"hosts", {{"static.probe.test:443", "127.0.0.1:" + std::to_string(server.port())}}}}}};
      runs.push_back(std::async(std::launch::async, [&, config] {
        return core::run_probe_config(config, launch, endpoints, options);
      }));
    }
    int answered = 0, figures = 0;
    for (auto& r : runs) {
      auto a = r.get();
      answered += a.has_value();
      figures += a && a->has_value();
    }
    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    const int left = test::count_children_named("zelvik-core");
    std::printf("%6d %10lld %10d %8d %8d\n", n, static_cast<long long>(wall.count()), answered,
                figures, left);
  }
  fs::remove_all(dir);
}

} // namespace

int main() {
  overhead();
  accuracy();
  parallel();
}
