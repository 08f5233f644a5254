#pragma once
// The relaying phase of a session: client to Telegram, Telegram to client and the idle watch, until
// the first of them ends. Each limit that passes ends the session through its control block.
#include "telegram/obfs2.h"
#include "telegram/session.h"
#include "telegram/ws_client.h"

#include <boost/asio/ip/tcp.hpp>

namespace zelvik::telegram {

struct SessionCiphers {
  CtrCipher client_decrypt;
  CtrCipher client_encrypt;
  CtrCipher upstream_encrypt;
  CtrCipher upstream_decrypt;
};

// WebSocket mode: the client's stream cut into transport packets, one message each.
fw::Task<void> relay_ws(const RunContext& run, SessionControl* ctl,
                        boost::asio::ip::tcp::socket& client, WsConnection& upstream,
                        SessionCiphers& c, Tag tag);

// TCP mode: the byte stream passed through in chunks.
fw::Task<void> relay_tcp(const RunContext& run, SessionControl* ctl,
                         boost::asio::ip::tcp::socket& client, boost::asio::ip::tcp::socket& upstream,
                         SessionCiphers& c);

} // namespace zelvik::telegram
