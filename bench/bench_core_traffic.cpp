// Cost of one core_traffic reading: the metrics GET through the metrics client, parsing and
// summing, against a local metrics endpoint with a realistic document.
#include "net/traffic.h"
#include "support/scripted_http_server.h"

#include <algorithm>
#include <cstdio>

using namespace zelvik;
using namespace std::chrono_literals;

// Serves one fixed document from a local server and times a thousand consecutive readings of it by
// a single client. The samples are then sorted for the percentiles, and the answered and
// connection counts are printed beside them to show whether the timings came from successful reads
// and how far connections were reused.
int main() {
  test::ScriptedHttpServer server(nullptr);
  Json doc = {{"cmdline", {"zelvik-core", "run"}}, {"memstats", {{"Alloc", 123456}}}};
  for (const char* tag : {"proxy", "direct", "block", "dns-out"})
    doc["stats"]["outbound"][tag] = {{"uplink", 123456789}, {"downlink", 987654321}};
  for (const char* tag : {"socks-in", "http-in"})
    doc["stats"]["inbound"][tag] = {{"uplink", 1}, {"downlink", 2}};
  server.on("/debug/vars", test::Reply{200, {}, doc.dump()});
  // The port passed is five below the server's, for example 40000 for a server on 40005. The
  // subtraction yields an int, so brace initialisation needs the cast.
  const net::ActiveProxy core{static_cast<std::uint16_t>(server.port() - 5),
                               net::ActiveProxy::Kind::Proxy};
  net::MetricsClient client(net::NetLimits{});
  constexpr int calls = 1000;
  std::vector<double> us;
  int answered = 0;
  for (int i = 0; i < calls; ++i) {
    const auto start = std::chrono::steady_clock::now();
    // A failed reading adds 0 here but its time is still recorded, so the figures describe
    // successes alone only when answered equals calls.
    answered += client.read(core).has_value();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  // The percentile indices and back() as the maximum rely on this order: with 1000 samples, p50 is
  // us[500] and p99 is us[990].
  std::sort(us.begin(), us.end());
  double mean = 0;
  for (double v : us)
    mean += v;
  mean /= us.size();
  std::printf("core_traffic reading (%d calls, document %zu bytes)\n", calls, doc.dump().size());
  std::printf(
      "p50 %.0f us, p99 %.0f us, max %.0f us, mean %.0f us, answered %d, TCP connections %zu\n",
      us[us.size() / 2], us[us.size() * 99 / 100], us.back(), mean, answered, server.connections());
}
