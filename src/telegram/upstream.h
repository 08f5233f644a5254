#pragma once
// The relay's connections towards Telegram: TCP to port 443 of a host, directly or through the
// core's SOCKS5 inbound, and a WebSocket over TLS on top of it. Each call is one attempt with no
// time limit of its own; closing `drop` abandons it and closes whatever it opened.
#include "telegram/relay_config.h"
#include "telegram/session_control.h"
#include "telegram/ws_client.h"

#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <optional>
#include <string>

namespace zelvik::telegram {

using tcp = asio::ip::tcp;

// The error of every failure on the SOCKS path and in the TLS and WebSocket openings.
error_code invalid_data();

// A connected stream with TCP no-delay set. Direct: the system's error of the last address tried,
// or invalid_argument when the name has no address.
fw::Task<Result<tcp::socket, error_code>> open_upstream_tcp(const std::string& tcp_host,
                                                            std::optional<std::uint16_t> socks_port,
                                                            const UpstreamConfig& config,
                                                            Closers& drop);

fw::Task<Result<std::unique_ptr<WsConnection>, error_code>>
open_upstream_ws(const std::string& ws_host, const std::string& tcp_host,
                 std::optional<std::uint16_t> socks_port, const UpstreamConfig& config,
                 Closers& drop);

} // namespace zelvik::telegram
