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

long long micros_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

long long median(std::vector<long long> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The reference: a bare libcurl GET of the same URL with a fresh easy handle, through `proxy`
// (empty: direct). Microseconds, or -1 when it fails.
long long plain_curl_get(const std::string& url, const std::string& proxy) {
  CURL* c = curl_easy_init();
  if (!c)
    return -1;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CAINFO, test::TestCa::shared().ca_file().c_str());
  curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 5000L);
  if (!proxy.empty())
    curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());
  const auto start = std::chrono::steady_clock::now();
  const CURLcode rc = curl_easy_perform(c);
  const long long us = micros_since(start);
  curl_easy_cleanup(c);
  return rc == CURLE_OK ? us : -1;
}

void print_pair(const char* what, const std::vector<long long>& ours,
                const std::vector<long long>& plain) {
  const long long o = median(ours), p = median(plain);
  std::printf("%-34s median %6lld us | plain libcurl GET %6lld us | ratio %.2f\n", what, o, p,
              p > 0 ? double(o) / double(p) : 0.0);
}

// Where the overhead goes: HTTPS requests with D = 0, each beside a bare libcurl GET of the same
// URL in alternating runs: direct through net::http_request, and a probe through a local SOCKS5
// server.
void overhead() {
  test::ScriptedHttpServer server(&test::TestCa::shared(), 4);
  server.on("/generate_204", test::Reply{204});
  test::Socks5Server socks;
  socks.routes().map("static.probe.test", 443, server.port());
  net::RequestPolicy p;
  p.ca_file = test::TestCa::shared().ca_file();
  p.read_body = false;
  const std::vector<std::string> endpoints = {"https://static.probe.test/generate_204"};
  const core::ProbeOptions options{5000ms, test::TestCa::shared().ca_file()};
  const std::string socks_proxy = "socks5h://127.0.0.1:" + std::to_string(socks.port());
  std::vector<long long> direct, direct_plain, probe, probe_plain;
  for (int i = 0; i < 50; ++i) {
    net::HttpRequest r;
    r.url = server.origin() + "/generate_204";
    const auto start = std::chrono::steady_clock::now();
    if (net::http_request(r, p))
      direct.push_back(micros_since(start));
    if (auto us = plain_curl_get(r.url, ""); us >= 0)
      direct_plain.push_back(us);
    const auto probe_start = std::chrono::steady_clock::now();
    if (core::probe_via_socks(socks.port(), endpoints, options))
      probe.push_back(micros_since(probe_start));
    if (auto us = plain_curl_get(endpoints.front(), socks_proxy); us >= 0)
      probe_plain.push_back(us);
  }
  std::printf("HTTPS 204 with no server delay, 50 alternating runs\n");
  print_pair("direct, net::http_request:", direct, direct_plain);
  print_pair("probe_via_socks (local SOCKS5):", probe, probe_plain);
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
