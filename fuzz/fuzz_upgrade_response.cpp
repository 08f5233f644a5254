// The check of the server's answer to the WebSocket upgrade request, fed as the connection feeds
// it: the bytes read so far, growing.
//
// Input: byte 0 sets the size of the pieces the answer arrives in; the rest is the answer. Each
// "@ACCEPT@" in it is replaced by the right Sec-WebSocket-Accept value for the request's key, so
// that accepted answers are reachable.
#include "telegram/relay_config.h"
#include "telegram/ws_codec.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace zelvik::telegram;

namespace {

void check(bool ok) {
  if (!ok)
    std::abort();
}

constexpr std::string_view kKey = "dGhlIHNhbXBsZSBub25jZQ==";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::size_t piece = std::size_t{1} + data[0];
  std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);
  static const std::string accept = ws_accept_for(kKey);
  for (std::size_t at; (at = answer.find("@ACCEPT@")) != std::string::npos;)
    answer.replace(at, 8, accept);

  std::size_t have = 0;
  while (have < answer.size()) {
    have = std::min(answer.size(), have + piece);
    const std::string_view received(answer.data(), have);
    const UpgradeAnswer a = check_upgrade_response(received, kKey);
    const auto end = received.find("\r\n\r\n");
    switch (a.state) {
    case UpgradeAnswer::State::Incomplete:
      check(end == std::string_view::npos && have < kMaxUpgradeResponse);
      continue;
    case UpgradeAnswer::State::Accepted:
      check(a.header_size == end + 4 && a.header_size <= have);
      check(a.header_size <= kMaxUpgradeResponse);
      check(received.substr(0, 5) == "HTTP/");
      // The verdict does not change with more bytes after the header block (the first frames).
      check(check_upgrade_response(answer, kKey).state == UpgradeAnswer::State::Accepted);
      return 0;
    case UpgradeAnswer::State::Refused:
      check(end != std::string_view::npos || have >= kMaxUpgradeResponse);
      check(check_upgrade_response(answer, kKey).state == UpgradeAnswer::State::Refused);
      return 0;
    }
  }
  return 0;
}
