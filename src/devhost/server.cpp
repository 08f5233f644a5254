#include "devhost/server.h"

#include "devhost/bridge_token.h"
#include "devhost/csp.h"
#include "framework/assets.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace zelvik::devhost {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t max_request_body = 64 * 1024;
constexpr auto http_idle_limit = 30s;
constexpr auto first_backoff = 50ms;
constexpr auto last_backoff = 2s;

struct Target {
  std::string_view path;
  std::string_view query;
};

Target split_target(std::string_view target) {
  auto q = target.find('?');
  if (q == std::string_view::npos)
    return {target, {}};
  auto query = target.substr(q + 1);
  if (auto hash = query.find('#'); hash != std::string_view::npos)
    query = query.substr(0, hash);
  return {target.substr(0, q), query};
}

// The value of one query parameter; none when it is missing or given more than once.
std::optional<std::string_view> query_param(std::string_view query, std::string_view key) {
  std::optional<std::string_view> found;
  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    auto eq = pair.find('=');
    if (pair.substr(0, eq) != key)
      continue;
    if (found)
      return std::nullopt;
    found = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
  }
  return found;
}

} // namespace

class Connection;

struct Server::State : std::enable_shared_from_this<State> {
  State(fw::Application& app, ServerOptions options)
      : app(app), options(std::move(options)), work(asio::make_work_guard(io)), acceptor(io) {}
  ~State();

  // Binds the listener and names the origin and policy after its port.
  Status listen();

  fw::Application& app; // used only until stop()
  ServerOptions options;
  // The server's own event loop, run by one thread (`thread`): every connection is served there,
  // and page messages are handed to the bridge there one at a time, as the GUI host's single UI
  // thread does. A reply that is ready at once is written on the same thread without waking
  // another one; replies from command tasks come from the runtime's threads.
  asio::io_context io{1};
  asio::executor_work_guard<asio::io_context::executor_type> work;
  tcp::acceptor acceptor;
  std::thread thread;
  std::uint16_t port = 0;
  std::string origin;
  std::string csp;
  std::atomic<bool> stopped{false};

  std::mutex m;
  std::map<Connection*, std::weak_ptr<Connection>> connections;
  std::set<int> sinks;

  // False once the server stops: the connection is not served.
  bool track(const std::shared_ptr<Connection>& c);
  void untrack(Connection* c);
  int attach(std::weak_ptr<Connection> c);
  void detach(int sink);
  void deliver(std::string_view text, std::weak_ptr<Connection> from);
  void stop();

  enum class Access { Granted, NotFound, Refused };
  Access bridge_access(const Request& req) const;
  Response answer_http(const Request& req) const;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
  Connection(std::shared_ptr<Server::State> state, tcp::socket socket)
      : state_(std::move(state)), ws_(std::move(socket)) {}

  static asio::awaitable<void> run(std::shared_ptr<Connection> self);
  asio::any_io_executor executor() { return ws_.get_executor(); }

  // Queues one text frame; safe from any thread (on the server's thread, at once). Frames to
  // a closed connection are dropped.
  void send(std::string text);
  // Closes the socket; pending reads and writes end.
  void close();

private:
  asio::awaitable<void> serve_http();
  asio::awaitable<void> serve_bridge(Request req);
  void enqueue(std::string text);
  void write_front();
  template <class Body> asio::awaitable<bool> write(http::response<Body> res);

  std::shared_ptr<Server::State> state_;
  websocket::stream<beast::tcp_stream> ws_;
  void clear_queue();

  // Touched only on the server's thread.
  std::deque<std::string> queue_;
  std::size_t queued_bytes_ = 0;
  bool open_ = false;
  bool writing_ = false;
};

bool Server::State::track(const std::shared_ptr<Connection>& c) {
  std::lock_guard lk(m);
  if (stopped)
    return false;
  connections[c.get()] = c;
  return true;
}

void Server::State::untrack(Connection* c) {
  std::lock_guard lk(m);
  connections.erase(c);
}

int Server::State::attach(std::weak_ptr<Connection> c) {
  std::lock_guard lk(m);
  if (stopped)
    return 0;
  int id = app.bridge().add_event_sink([c](const std::string& message) {
    if (auto conn = c.lock())
      conn->send(message);
  });
  sinks.insert(id);
  return id;
}

void Server::State::detach(int sink) {
  std::lock_guard lk(m);
  if (!stopped && sinks.erase(sink))
    app.bridge().remove_event_sink(sink);
}

// On the server's thread.
void Server::State::deliver(std::string_view text, std::weak_ptr<Connection> from) {
  if (stopped)
    return;
  app.bridge().handle_message(text, "main", [from = std::move(from)](std::string reply) {
    if (auto conn = from.lock())
      conn->send(std::move(reply));
  });
}

void Server::State::stop() {
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard lk(m);
    if (stopped.exchange(true))
      return;
    for (int id : sinks)
      app.bridge().remove_event_sink(id);
    sinks.clear();
    for (auto& [_, weak] : connections)
      if (auto c = weak.lock())
        open.push_back(std::move(c));
  }
  asio::post(io, [self = shared_from_this()] {
    beast::error_code ec;
    self->acceptor.close(ec);
  });
  for (auto& c : open)
    c->close();
  open.clear();
  // The loop ends once every connection has closed; then the listener is closed too. The
  // server's own thread cannot wait for itself: there it ends after this handler.
  work.reset();
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
    thread.join();
}

Server::State::~State() {
  if (thread.joinable()) {
    // Only when stop() ran on the server's thread and this is the last reference there.
    if (thread.get_id() == std::this_thread::get_id())
      thread.detach();
    else
      thread.join();
  }
}

Status Server::State::listen() {
  beast::error_code ec;
  tcp::endpoint endpoint(asio::ip::address_v4::loopback(), options.port);
  if (acceptor.open(endpoint.protocol(), ec); ec)
    return fail("cannot open the dev host socket: " + ec.message());
  if (acceptor.set_option(asio::socket_base::reuse_address(true), ec); ec)
    return fail("cannot set up the dev host socket: " + ec.message());
  if (acceptor.bind(endpoint, ec); ec)
    return fail("cannot bind 127.0.0.1:" + std::to_string(options.port) + ": " + ec.message());
  if (acceptor.listen(asio::socket_base::max_listen_connections, ec); ec)
    return fail("cannot listen on the dev host socket: " + ec.message());
  port = acceptor.local_endpoint(ec).port();
  if (ec)
    return fail("cannot read the dev host port: " + ec.message());
  origin = "http://127.0.0.1:" + std::to_string(port);
  csp = extend_connect_src(app.config().content_security_policy,
                           "ws://127.0.0.1:" + std::to_string(port));
  return {};
}

Server::State::Access Server::State::bridge_access(const Request& req) const {
  auto target = split_target(req.target());
  if (target.path != "/bridge")
    return Access::NotFound;
  if (req[http::field::origin] != origin)
    return Access::Refused;
  auto token = query_param(target.query, "token");
  if (!token || !token_matches(*token, options.token))
    return Access::Refused;
  return Access::Granted;
}

Response Server::State::answer_http(const Request& req) const {
  auto make = [&](http::status status, std::string body, std::string_view mime) {
    Response res{status, req.version()};
    res.set(http::field::server, "zelvik-devhost");
    res.set(http::field::content_type, mime);
    res.set(http::field::cache_control, "no-store");
    res.keep_alive(req.keep_alive());
    res.body() = std::move(body);
    res.prepare_payload();
    return res;
  };
  if (req.method() != http::verb::get && req.method() != http::verb::head) {
    auto res = make(http::status::method_not_allowed, "method not allowed\n", "text/plain");
    res.set(http::field::allow, "GET, HEAD");
    return res;
  }
  const fw::EmbeddedAsset* asset = fw::find_asset(split_target(req.target()).path);
  if (!asset)
    return make(http::status::not_found, "not found\n", "text/plain");
  auto bytes = fw::inflate_asset(*asset);
  if (!bytes)
    return make(http::status::internal_server_error, "the page file is damaged\n", "text/plain");
  auto res = make(http::status::ok, std::move(*bytes), asset->mime);
  res.set("Content-Security-Policy", csp);
  if (req.method() == http::verb::head) {
    auto size = res.body().size();
    res.body().clear();
    res.content_length(size);
  }
  return res;
}

asio::awaitable<void> Connection::run(std::shared_ptr<Connection> self) {
  co_await self->serve_http();
  beast::error_code ec;
  beast::get_lowest_layer(self->ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
  self->state_->untrack(self.get());
}

template <class Body> asio::awaitable<bool> Connection::write(http::response<Body> res) {
  auto [ec, n] = co_await http::async_write(ws_.next_layer(), res, use_tuple);
  co_return !ec && res.keep_alive();
}

asio::awaitable<void> Connection::serve_http() {
  auto& stream = ws_.next_layer();
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(max_request_body);
    stream.expires_after(http_idle_limit);
    auto [ec, n] = co_await http::async_read(stream, buffer, parser, use_tuple);
    if (ec)
      co_return;
    Request req = parser.release();
    if (websocket::is_upgrade(req)) {
      switch (state_->bridge_access(req)) {
      case Server::State::Access::Granted:
        co_await serve_bridge(std::move(req));
        co_return;
      case Server::State::Access::NotFound: {
        Response res{http::status::not_found, req.version()};
        res.keep_alive(false);
        res.prepare_payload();
        co_await write(std::move(res));
        co_return;
      }
      case Server::State::Access::Refused: {
        Response res{http::status::forbidden, req.version()};
        res.set(http::field::content_type, "text/plain");
        res.body() = "forbidden\n";
        res.keep_alive(false);
        res.prepare_payload();
        co_await write(std::move(res));
        co_return;
      }
      }
    }
    if (!co_await write(state_->answer_http(req)))
      co_return;
  }
}

asio::awaitable<void> Connection::serve_bridge(Request req) {
  beast::get_lowest_layer(ws_).expires_never();
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws_.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& res) { res.set(http::field::server, "zelvik-devhost"); }));
  ws_.read_message_max(state_->options.max_message_bytes);
  // Each reply goes out as one frame in one write, whatever its size.
  ws_.auto_fragment(false);
  auto [accept_ec] = co_await ws_.async_accept(req, use_tuple);
  if (accept_ec)
    co_return;
  open_ = true;
  int sink = state_->attach(weak_from_this());
  beast::flat_buffer buffer;
  for (;;) {
    auto [ec, n] = co_await ws_.async_read(buffer, use_tuple);
    if (ec)
      break; // closed by the page, refused as too large, or stopped
    if (ws_.got_text()) {
      const auto data = buffer.cdata();
      state_->deliver({static_cast<const char*>(data.data()), data.size()}, weak_from_this());
    }
    buffer.consume(buffer.size());
  }
  open_ = false;
  if (!writing_) // a write in flight still uses the front of the queue; it clears it when done
    clear_queue();
  state_->detach(sink);
}

void Connection::send(std::string text) {
  if (state_->stopped)
    return;
  asio::dispatch(ws_.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
    self->enqueue(std::move(text));
  });
}

void Connection::enqueue(std::string text) {
  if (!open_)
    return;
  if (!queue_.empty() && queued_bytes_ + text.size() > state_->options.max_queued_reply_bytes) {
    // The page does not read its answers: cut it off rather than grow without end.
    open_ = false;
    beast::get_lowest_layer(ws_).close();
    return;
  }
  queued_bytes_ += text.size();
  queue_.push_back(std::move(text));
  if (writing_)
    return;
  writing_ = true;
  write_front();
}

// Writes the queue's front, then the rest in order; on the server's thread.
void Connection::write_front() {
  ws_.text(true);
  ws_.async_write(asio::buffer(queue_.front()),
                  [self = shared_from_this()](beast::error_code ec, std::size_t) {
                    if (!ec) {
                      self->queued_bytes_ -= self->queue_.front().size();
                      self->queue_.pop_front();
                    }
                    if (!ec && self->open_ && !self->queue_.empty())
                      return self->write_front();
                    if (ec || !self->open_)
                      self->clear_queue();
                    self->writing_ = false;
                  });
}

void Connection::clear_queue() {
  queue_.clear();
  queued_bytes_ = 0;
}

void Connection::close() {
  asio::post(ws_.get_executor(), [self = shared_from_this()] {
    self->open_ = false;
    beast::get_lowest_layer(self->ws_).close();
  });
}

namespace {

asio::awaitable<void> accept_loop(std::shared_ptr<Server::State> state) {
  auto backoff = std::chrono::milliseconds(first_backoff);
  for (;;) {
    auto [ec, socket] = co_await state->acceptor.async_accept(state->io, use_tuple);
    if (state->stopped || !state->acceptor.is_open())
      co_return;
    if (ec) {
      // Running out of descriptors or an aborted handshake: wait and keep serving.
      asio::steady_timer pause(state->acceptor.get_executor(), backoff);
      co_await pause.async_wait(use_tuple);
      backoff = std::min<std::chrono::milliseconds>(backoff * 2, last_backoff);
      continue;
    }
    backoff = first_backoff;
    // Replies and page assets are written as they are ready; without this a reply over a few
    // kilobytes waits ~40 ms for the browser's delayed acknowledgement (Nagle).
    boost::system::error_code nodelay_ec;
    socket.set_option(tcp::no_delay(true), nodelay_ec);
    auto conn = std::make_shared<Connection>(state, tcp::socket(std::move(socket)));
    if (!state->track(conn))
      co_return;
    asio::co_spawn(conn->executor(), Connection::run(conn), asio::detached);
  }
}

} // namespace

Result<std::unique_ptr<Server>> Server::start(fw::Application& app, ServerOptions options) {
  if (options.token.empty()) {
    ZV_TRY(options.token, random_token());
  }
  if (options.max_message_bytes == 0 || options.max_queued_reply_bytes == 0)
    return fail("the bridge message limits must be positive");
  auto state = std::make_shared<State>(app, std::move(options));
  ZV_TRY_VOID(state->listen());
  asio::co_spawn(state->io, accept_loop(state), asio::detached);
  state->thread = std::thread([io = &state->io] { io->run(); });
  return std::unique_ptr<Server>(new Server(std::move(state)));
}

Server::Server(std::shared_ptr<State> state) : state_(std::move(state)) {}
Server::~Server() {
  stop();
}
void Server::stop() {
  state_->stop();
}
std::uint16_t Server::port() const {
  return state_->port;
}
const std::string& Server::token() const {
  return state_->options.token;
}
std::string Server::origin() const {
  return state_->origin;
}
std::string Server::page_url() const {
  return state_->origin + "/index.html?token=" + token();
}

} // namespace zelvik::devhost
