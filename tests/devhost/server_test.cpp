// The dev host server over real sockets on 127.0.0.1, with a small Beast client playing the page.
#include "devhost/csp.h"
#include "devhost/server.h"
#include "framework/generated_context.h"
#include "page_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

using namespace zelvik;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

using test::PageClient;

// Makes one HTTP/1.1 request on a connection of its own, so no state carries over between calls.
http::response<http::string_body> http_get(std::uint16_t port, const std::string& target,
                                           http::verb verb = http::verb::get) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect({asio::ip::address_v4::loopback(), port});
  http::request<http::empty_body> req{verb, target, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  http::write(socket, req);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // A HEAD answer announces a Content-Length but carries no body; without the skip the parser
  // would wait for bytes that never come.
  parser.skip(verb == http::verb::head);
  http::read(socket, buffer, parser);
  return parser.release();
}

// Runs a real server around an application whose commands are scripted. A test calls start()
// first, since bridge_target() and page() read the port, token and origin from server_. The
// members are declared in order of dependence, so the server is destroyed before the application
// and the application before the runtime it was given.
class DevhostServer : public ::testing::Test {
protected:
  void SetUp() override {
    auto config = fw::parse_app_config(generated::app_config_json());
    ASSERT_TRUE(config) << config.error();
    app_.emplace(*config, fw::AppPaths{}, runtime_);
    // A scripted dispatcher: "echo" answers its arguments, "announce" emits them first.
    app_->bridge().set_dispatcher([this](fw::Call& call) {
      if (call.name == "echo") {
        call.reply->ok(OJson(call.args));
        return true;
      }
      if (call.name == "announce") {
        app_->emit("announced", OJson(call.args));
        call.reply->ok(nullptr);
        return true;
      }
      // False reports the command as unknown, and the caller then gets the not-found failure.
      return false;
    });
  }
  // The server stops before the runtime shuts down, so no connection is left to bring in new
  // calls. The check covers a test that ended before start() set server_.
  void TearDown() override {
    if (server_)
      server_->stop();
    runtime_.shutdown();
  }

  devhost::Server& start(devhost::ServerOptions options = {}) {
    auto started = devhost::Server::start(*app_, std::move(options));
    EXPECT_TRUE(started) << started.error();
    server_ = std::move(*started);
    return *server_;
  }
  std::string bridge_target() const { return "/bridge?token=" + server_->token(); }
  // Uses the right token and the server's own origin, so a refusal here is a failure of the server
  // and not of the request.
  PageClient page() { return PageClient(server_->port(), bridge_target(), server_->origin()); }

  fw::Runtime runtime_{2, 1};
  std::optional<fw::Application> app_;
  std::unique_ptr<devhost::Server> server_;
};

TEST_F(DevhostServer, CallsAreAnsweredOnTheSameBridge) {
  auto& server = start();
  EXPECT_EQ(server.token().size(), 32u);
  EXPECT_EQ(server.page_url(), server.origin() + "/index.html?token=" + server.token());
  auto client = page();
  ASSERT_TRUE(client.open());
  // The Cyrillic text shows that UTF-8 survives the way through the bridge in both directions.
  EXPECT_EQ(client.call(7, "echo", {{"text", "Привет"}, {"n", 1}}),
            (Json{{"id", 7}, {"ok", true}, {"value", {{"text", "Привет"}, {"n", 1}}}}));
  EXPECT_EQ(client.call(8, "no_such_command"),
            (Json{{"id", 8}, {"ok", false}, {"value", fw::not_found_failure("no_such_command")}}));
  // A message that is not a call has no id to answer; the bridge stays open for the next one.
  client.send("not json");
  EXPECT_EQ(client.call(9, "echo")["id"], 9);
}

TEST_F(DevhostServer, EventsReachEveryConnectedPage) {
  start();
  auto first = page();
  auto second = page();
  ASSERT_TRUE(first.open());
  ASSERT_TRUE(second.open());
  // A finished call shows that the page's event sink is in place.
  ASSERT_EQ(second.call(1, "echo")["ok"], true);
  first.send(R"({"id": 2, "cmd": "announce", "args": {"what": "core-exit"}})");
  Json event = {{"event", "announced"}, {"payload", {{"what", "core-exit"}}}};
  // The dispatcher emits before it replies, so the calling page reads the event first and its own
  // reply second.
  EXPECT_EQ(first.read(), event);
  EXPECT_EQ(first.read(), (Json{{"id", 2}, {"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(second.read(), event);
}

TEST_F(DevhostServer, BridgeRefusesWrongTokensAndForeignOrigins) {
  auto& server = start();
  // As long as the real token, so the refusal has to come from comparing the contents and not the
  // length.
  auto other_token = std::string(server.token().size(), '0');
  struct Case {
    const char* what;
    std::string target;
    std::optional<std::string> origin;
    unsigned status;
  };
  // Each row spoils one thing and keeps the rest valid. A repeated token is refused although its
  // first value is right, and `localhost` is refused although it usually names the same machine,
  // because the origin must be the exact one with 127.0.0.1. An upgrade on another path gets 404
  // even with valid credentials.
  const Case cases[] = {
      {"wrong token", "/bridge?token=" + other_token, server.origin(), 403},
      {"token prefix", "/bridge?token=" + server.token().substr(0, 31), server.origin(), 403},
      {"no token", "/bridge", server.origin(), 403},
      {"token twice", bridge_target() + "&token=" + other_token, server.origin(), 403},
      {"foreign origin", bridge_target(), std::string("http://evil.example"), 403},
      {"other port", bridge_target(), std::string("http://127.0.0.1:1"), 403},
      {"localhost name", bridge_target(), "http://localhost:" + std::to_string(server.port()), 403},
      {"no origin", bridge_target(), std::nullopt, 403},
      {"other path", "/index.html?token=" + server.token(), server.origin(), 404},
  };
  for (const auto& c : cases) {
    PageClient client(server.port(), c.target, c.origin);
    EXPECT_FALSE(client.open()) << c.what;
    EXPECT_EQ(client.handshake_status(), c.status) << c.what;
  }
  // The refusals above leave the server ready to accept a proper page.
  EXPECT_TRUE(page().open());
}

TEST_F(DevhostServer, ServesThePageWithThePolicyThatAdmitsItsBridge) {
  auto& server = start();
  // The policy names the port, which is known only once the server is listening, so the expected
  // text is built after start().
  auto expected_csp = devhost::extend_connect_src(
      app_->config().content_security_policy, "ws://127.0.0.1:" + std::to_string(server.port()));
  // The query plays no part in serving the page: `abc` is not the server's token, yet the answer
  // is the same 200.
  for (const char* target : {"/", "/index.html", "/index.html?token=abc"}) {
    auto res = http_get(server.port(), target);
    EXPECT_EQ(res.result_int(), 200u) << target;
    EXPECT_TRUE(res[http::field::content_type].starts_with("text/html")) << target;
    EXPECT_EQ(res["Content-Security-Policy"], expected_csp) << target;
    EXPECT_NE(res.body().find("<html"), std::string::npos) << target;
  }
  auto head = http_get(server.port(), "/index.html", http::verb::head);
  EXPECT_EQ(head.result_int(), 200u);
  // The length is still announced although a HEAD answer has no body.
  EXPECT_GT(std::stoul(std::string(head[http::field::content_length])), 0u);
  EXPECT_EQ(http_get(server.port(), "/index.html", http::verb::post).result_int(), 405u);
}

TEST_F(DevhostServer, UnknownPathsAreNotFound) {
  auto& server = start();
  // The targets go out exactly as written, so the `..` segments reach the server unresolved.
  // `/bridge` is not found here because this is a plain GET without a WebSocket upgrade.
  for (const char* target : {"/nothing.js", "/../../etc/passwd", "/assets/", "/bridge"})
    EXPECT_EQ(http_get(server.port(), target).result_int(), 404u) << target;
}

TEST_F(DevhostServer, MessagesOverTheLimitCloseTheBridge) {
  devhost::ServerOptions options;
  options.max_message_bytes = 1024;
  start(options);
  auto client = page();
  ASSERT_TRUE(client.open());
  // A call of exactly the limit is still served.
  std::string prefix = R"({"id":1,"cmd":"echo","args":{"pad":")";
  std::string suffix = R"("}})";
  // The prefix has 36 bytes and the suffix 3, so 985 bytes of padding make exactly 1024. The
  // second message below has 36 + 1024 + 3 = 1063 bytes and crosses the limit.
  std::string fits = prefix + std::string(1024 - prefix.size() - suffix.size(), 'x') + suffix;
  ASSERT_EQ(fits.size(), 1024u);
  client.send(fits);
  EXPECT_EQ((*client.read())["ok"], true);
  client.send(prefix + std::string(1024, 'x') + suffix);
  EXPECT_EQ(client.read(), std::nullopt);
  EXPECT_EQ(client.close_reason().code, websocket::close_code::too_big);
}

TEST_F(DevhostServer, APageThatLeavesWithRepliesPendingIsClosedAndOthersStayServed) {
  start();
  auto leaving = page();
  ASSERT_TRUE(leaving.open());
  // More replies than the socket buffers hold, so that writes are still pending when the page's
  // end of the stream arrives; the rest is then read so that pending writes go on.
  std::string pad(64 * 1024, 'x');
  // 300 replies of 64 KiB come to nearly 19 MiB. The client reads nothing during these blocking
  // sends, so the server has to go on receiving while its own writes wait, or both sides would
  // stall.
  for (int id = 1; id <= 300; ++id)
    leaving.send(Json{{"id", id}, {"cmd", "echo"}, {"args", {{"pad", pad}}}}.dump());
  // Only the sending side is shut: a full close would end the pending writes with an error instead
  // of letting them go on.
  leaving.half_close();
  leaving.read_until_closed();
  auto other = page();
  ASSERT_TRUE(other.open());
  EXPECT_EQ(other.call(1, "echo")["ok"], true);
}

TEST_F(DevhostServer, StopClosesOpenBridgesAndTheListener) {
  auto& server = start();
  auto client = page();
  ASSERT_TRUE(client.open());
  // Kept before the stop, for the connection attempt at the end.
  auto port = server.port();
  // TearDown calls stop() once more, so a second stop has to be harmless.
  server.stop();
  EXPECT_EQ(client.read(), std::nullopt);
  // Once the listener is closed, a new connection is refused (or, at best, never answered).
  asio::io_context io;
  tcp::socket socket(io);
  beast::error_code ec;
  socket.connect({asio::ip::address_v4::loopback(), port}, ec);
  EXPECT_TRUE(ec);
}

} // namespace
