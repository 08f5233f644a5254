#pragma once
// A SOCKS5 client (RFC 1928, no authentication, CONNECT only) for the way through the core's
// local SOCKS inbound: the request bytes, the reply check and the exchange on a connected socket.
#include "framework/runtime.h"
#include "util/result.h"

#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace zelvik::telegram {

// 05 01 00, the destination (01 + 4 bytes for an IPv4 literal, 04 + 16 for IPv6, else 03 + length
// + name) and the port. A name longer than 255 bytes has no request.
Result<std::vector<std::uint8_t>> socks5_request(const std::string& host, std::uint16_t port);

// Greets, asks for host:port and reads the whole reply. Any refusal or malformed answer fails.
fw::Task<Status> socks5_connect(boost::asio::ip::tcp::socket& socket, const std::string& host,
                                std::uint16_t port);

} // namespace zelvik::telegram
