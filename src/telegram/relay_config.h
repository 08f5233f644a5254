#pragma once
// The relay's fixed numbers and the settings a session reaches Telegram with. The defaults are the
// product's; tests point the hosts at loopback and shrink the time limits.
#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct x509_store_st X509_STORE;

namespace zelvik::telegram {

using std::chrono::milliseconds;

inline constexpr std::uint16_t kDefaultPort = 1443;
inline constexpr int kListenBacklog = 128;
inline constexpr std::size_t kSessionCap = 32;
inline constexpr std::size_t kMaxKeyFileSize = 4096;
inline constexpr std::size_t kMaxKeyFileRead = kMaxKeyFileSize + 1;
inline constexpr std::size_t kMaxPayload = 4'194'304;
inline constexpr std::uint64_t kPacketBudget = 16'777'216;
inline constexpr std::size_t kTcpChunk = 16'384;
inline constexpr std::size_t kMaxWsMessage = 4'194'308;
inline constexpr std::size_t kWsReadBuffer = 16'384;
inline constexpr std::size_t kMaxUpgradeResponse = 16'384;
inline constexpr std::uint16_t kUpstreamPort = 443;

struct Timeouts {
  milliseconds client_record{6000};
  milliseconds ws_media_attempt{3000};
  milliseconds ws_plain_attempt{4000};
  milliseconds fallback_start{650};
  milliseconds ws_record_send{6000};
  milliseconds tcp_connect{6000};
  milliseconds tcp_record_write{6000};
  milliseconds header_rest{6000};
  milliseconds payload_read{30000};
  milliseconds ws_send{30000};
  milliseconds write{30000};
  milliseconds idle_interval{300000};
  milliseconds idle_limit{300000};
  milliseconds accept_backoff{250};
};

// One data centre: the number of its WebSocket host names and its plain TCP address.
struct DataCentre {
  int number;
  int ws_host;
  std::string tcp_address;
};

// The data centres by the absolute value of the number a client asks for.
std::vector<DataCentre> default_data_centres();
inline constexpr const char* kWsFallbackAddress = "149.154.167.220";

struct UpstreamConfig {
  std::vector<DataCentre> data_centres = default_data_centres();
  std::string ws_fallback = kWsFallbackAddress;
  // The domain the "kws" host names are formed under ("kws2." + suffix).
  std::string ws_suffix;
  std::uint16_t port = kUpstreamPort;
  // Names to addresses; empty: the system resolver. Tests map host names to loopback.
  std::function<std::vector<boost::asio::ip::address>(const std::string& host)> resolve;
  // The roots the TLS connections trust; null: the built-in Mozilla set.
  std::shared_ptr<X509_STORE> trust;
};

// The data centre for |dc| (computed wide, so -32768 is simply unknown), or none.
const DataCentre* find_data_centre(const UpstreamConfig& config, std::int16_t dc);

// "kws<n>.<suffix>", and for media data centres "kws<n>-1.<suffix>".
std::string ws_host_name(const UpstreamConfig& config, int ws_host, bool media);

} // namespace zelvik::telegram
