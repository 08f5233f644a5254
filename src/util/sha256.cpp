#include "util/sha256.h"

#include <glib.h>
#include <memory>

namespace zelvik::util {

// GLib's digest rather than OpenSSL's: GLib is in every process of the client from the start,
// while the first OpenSSL digest initialises the whole library (its configuration and providers),
// which the window's first requests from the page would otherwise pay for in memory.
std::string sha256_hex(std::string_view bytes) {
  std::unique_ptr<gchar, decltype(&g_free)> hex(
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                  bytes.size()),
      g_free);
  return hex ? std::string(hex.get()) : std::string();
}

} // namespace zelvik::util
