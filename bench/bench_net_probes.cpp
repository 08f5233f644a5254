// Figures of the server probes: a probe's time beside a bare libcurl GET, a probe run of N requests
// to one endpoint, the latency reported against a delay injected at the server (each now and as
// it was when every request parsed its CA bundle), and probe_config runs in parallel with the
// stand-in core (wall time, cores left behind).
#include "core/probes.h"
#include "median.h"
#include "net/tls_reuse.h"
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
#include <optional>

using namespace zelvik;
using bench::median;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

long long micros_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

// The reference: a bare libcurl GET of the same URL with a fresh easy handle, through `proxy`
// (empty: direct), trusting `ca_file`. Microseconds, or -1 when it fails.
long long plain_curl_get(const std::string& url, const std::string& proxy,
                         const std::string& ca_file) {
  CURL* c = curl_easy_init();
  if (!c)
    return -1;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CAINFO, ca_file.c_str());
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
  std::printf("%-44s median %6lld us | plain libcurl GET %6lld us | ratio %.2f\n", what, o, p,
              p > 0 ? double(o) / double(p) : 0.0);
}

// The probe as it was before its requests shared TLS work: every request through libcurl reading
// and parsing its CA bundle itself, inside the timed span.
std::optional<core::Millis> probe_each_request_alone(std::uint16_t port,
                                                     const std::vector<std::string>& endpoints,
                                                     const core::ProbeOptions& options) {
  net::RequestPolicy policy;
  policy.proxy = "socks5h://127.0.0.1:" + std::to_string(port);
  policy.https_only = false;
  policy.timeout = options.request_timeout;
  policy.ca_file = options.ca_file;
  policy.read_body = false;
  for (const auto& url : endpoints) {
    net::HttpRequest request;
    request.url = url;
    const auto start = std::chrono::steady_clock::now();
    auto answer = net::http_request(request, policy);
    if (answer && answer->status == 204)
      return core::to_latency_ms(std::chrono::steady_clock::now() - start);
  }
  return std::nullopt;
}

// Where the overhead goes: HTTPS requests with D = 0, each beside a bare libcurl GET of the same
// URL in alternating runs: direct through net::http_request, and a probe through a local SOCKS5
// server, as it is now (the CA store parsed once, sessions shared within the probe) and as it
// was (each request parsing its bundle), with the test CA alone and with a system-sized bundle.
void overhead(const fs::path& dir) {
  test::ScriptedHttpServer server(&test::TestCa::shared(), 4);
  server.on("/generate_204", test::Reply{204});
  test::Socks5Server socks;
  socks.routes().map("static.probe.test", 443, server.port());
  net::RequestPolicy p;
  p.ca_file = test::TestCa::shared().ca_file();
  p.read_body = false;
  const std::vector<std::string> endpoints = {"https://static.probe.test/generate_204"};
  const std::string socks_proxy = "socks5h://127.0.0.1:" + std::to_string(socks.port());
  std::vector<long long> direct, direct_plain;
  for (int i = 0; i < 50; ++i) {
    net::HttpRequest r;
    r.url = server.origin() + "/generate_204";
    const auto start = std::chrono::steady_clock::now();
    if (net::http_request(r, p))
      direct.push_back(micros_since(start));
    if (auto us = plain_curl_get(r.url, "", p.ca_file); us >= 0)
      direct_plain.push_back(us);
  }
  std::printf("HTTPS 204 with no server delay, 50 alternating runs\n");
  print_pair("direct, net::http_request:", direct, direct_plain);
  for (const auto& [label, bundle] :
       {std::pair<std::string, std::string>{"test CA", test::TestCa::shared().ca_file()},
        {"system roots + test CA", test::write_system_sized_bundle(test::TestCa::shared(), dir)}}) {
    const core::ProbeOptions options{5000ms, bundle, std::make_shared<net::CaStores>()};
    std::vector<long long> now, before, plain;
    for (int i = 0; i < 50; ++i) {
      auto start = std::chrono::steady_clock::now();
      if (core::probe_via_socks(socks.port(), endpoints, options))
        now.push_back(micros_since(start));
      start = std::chrono::steady_clock::now();
      if (probe_each_request_alone(socks.port(), endpoints, options))
        before.push_back(micros_since(start));
      if (auto us = plain_curl_get(endpoints.front(), socks_proxy, bundle); us >= 0)
        plain.push_back(us);
    }
    std::printf("probe_via_socks (local SOCKS5), %s:\n", label.c_str());
    print_pair("  before (bundle parsed per request):", before, plain);
    print_pair("  after (store parsed once):", now, plain);
  }
}

// A probe run of N requests to one endpoint through one proxy: one TLS run (the store and the
// sessions shared, a connection of its own per request) against the same requests without it and
// against N bare libcurl GETs. Median time per request over 15 alternating runs.
void run_of_requests(const fs::path& dir) {
  test::ScriptedHttpServer server(&test::TestCa::shared(), 4);
  server.on("/generate_204", test::Reply{204});
  test::Socks5Server socks;
  socks.routes().map("static.probe.test", 443, server.port());
  const std::string url = "https://static.probe.test/generate_204";
  const std::string socks_proxy = "socks5h://127.0.0.1:" + std::to_string(socks.port());
  std::printf("\na probe run of N requests to one endpoint through one SOCKS5 proxy, median per "
              "request over 15 alternating runs\n");
  for (const auto& [label, bundle] :
       {std::pair<std::string, std::string>{"test CA", test::TestCa::shared().ca_file()},
        {"system roots + test CA", test::write_system_sized_bundle(test::TestCa::shared(), dir)}}) {
    net::RequestPolicy policy;
    policy.proxy = socks_proxy;
    policy.https_only = false;
    policy.ca_file = bundle;
    policy.read_body = false;
    net::CaStores stores;
    for (int n : {1, 8, 32}) {
      std::vector<long long> shared, alone, plain;
      const auto resumed_before = server.resumed_handshakes();
      for (int run = 0; run < 15; ++run) {
        net::HttpRequest r;
        r.url = url;
        auto start = std::chrono::steady_clock::now();
        {
          const net::TlsReuse tls(stores.get(bundle));
          for (int i = 0; i < n; ++i)
            (void)net::http_request(r, policy, nullptr, &tls);
        }
        shared.push_back(micros_since(start) / n);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
          (void)net::http_request(r, policy);
        alone.push_back(micros_since(start) / n);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
          (void)plain_curl_get(url, socks_proxy, bundle);
        plain.push_back(micros_since(start) / n);
      }
      std::printf("%s, N = %d (%zu of %d handshakes resumed):\n", label.c_str(), n,
                  server.resumed_handshakes() - resumed_before, 15 * n);
      print_pair("  each request alone:", alone, plain);
      print_pair("  one run (store + sessions shared):", shared, plain);
    }
  }
}

// The probe's error against a delay D injected at the server, now and as it was before (each
// request parsing its bundle), alternating, with the test CA and with a system-sized bundle.
void accuracy(const fs::path& dir) {
  test::ScriptedHttpServer server(&test::TestCa::shared(), 4);
  test::Socks5Server socks;
  socks.routes().map("static.probe.test", 443, server.port());
  const std::vector<std::string> endpoints = {"https://static.probe.test/generate_204"};
  std::printf("\nprobe accuracy (probe_via_socks through a local SOCKS5 server, TLS server delay "
              "D): error = figure - D, ms\n");
  std::printf("%-32s %6s %5s %12s %12s %12s\n", "bundle", "D ms", "runs", "median err",
              "mean err", "worst err");
  auto print = [](const char* what, int d, std::vector<long long> err) {
    std::sort(err.begin(), err.end());
    if (err.empty()) {
      std::printf("%-32s %6d  no answers\n", what, d);
      return;
    }
    double mean = 0;
    for (auto e : err)
      mean += e;
    mean /= err.size();
    std::printf("%-32s %6d %5zu %12lld %12.1f %12lld\n", what, d, err.size(), err[err.size() / 2],
                mean, err.back());
  };
  for (const auto& [label, bundle] :
       {std::pair<std::string, std::string>{"test CA", test::TestCa::shared().ca_file()},
        {"system roots + test CA", test::write_system_sized_bundle(test::TestCa::shared(), dir)}}) {
    const core::ProbeOptions options{5000ms, bundle, std::make_shared<net::CaStores>()};
    for (int d : {20, 50, 200}) {
      server.on("/generate_204", test::Reply{204, {}, "", std::chrono::milliseconds(d)});
      const int runs = d == 200 ? 15 : 30;
      std::vector<long long> now, before;
      for (int i = 0; i < runs; ++i) {
        if (auto ms = core::probe_via_socks(socks.port(), endpoints, options))
          now.push_back(static_cast<long long>(*ms) - d);
        if (auto ms = probe_each_request_alone(socks.port(), endpoints, options))
          before.push_back(static_cast<long long>(*ms) - d);
      }
      print((label + ", before").c_str(), d, before);
      print((label + ", after").c_str(), d, now);
    }
  }
}

void parallel() {
  test::ScriptedHttpServer server(&test::TestCa::shared(), 8);
  server.on("/generate_204", test::Reply{204});
  const std::vector<std::string> endpoints = {"https://static.probe.test/generate_204"};
  const core::ProbeOptions options{5000ms, test::TestCa::shared().ca_file(),
                                   std::make_shared<net::CaStores>()};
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
  const fs::path dir = fs::temp_directory_path() / ("zelvik-bench-ca-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  overhead(dir);
  run_of_requests(dir);
  accuracy(dir);
  parallel();
  fs::remove_all(dir);
}
