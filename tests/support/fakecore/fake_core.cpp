// A stand-in for the proxy core, speaking what the client relies on: started as
// `zelvik-core run -c stdin:` with XRAY_LOCATION_ASSET set, it reads its whole configuration from
// standard input, opens the declared SOCKS5 and HTTP inbounds, serves /debug/vars on the metrics
// address with counters of the bytes it carried, and carries traffic only to loopback destinations
// (or to names mapped to loopback by its test settings). It never dials anything else. An inbound
// or metrics address it cannot listen on ends it, as in the real core.
//
// Test behaviour comes from the object "zelvikFake" of the configuration, or from FAKE_CORE_*
// environment variables (the configuration wins):
//   exitNow / FAKE_CORE_EXIT_NOW                 exit right after reading the configuration
//   exitAfterMs / FAKE_CORE_EXIT_AFTER_MS        exit this long after start-up
//   exitCode / FAKE_CORE_EXIT_CODE               code for the exits above (default 1)
//   listenDelayMs / FAKE_CORE_LISTEN_DELAY_MS    wait before opening the inbounds
//   noSocks / FAKE_CORE_NO_SOCKS                 never open the SOCKS inbounds
//   dropConnections / FAKE_CORE_DROP             accept on SOCKS/HTTP, then close every connection
//   skipHttp / FAKE_CORE_SKIP_HTTP               do not open the HTTP inbounds
//   dumpConfig / FAKE_CORE_DUMP_CONFIG           write the received bytes to this file
//   pidFile / FAKE_CORE_PIDFILE                  write the process id to this file
//   hosts {"name[:port]": "127.0.0.1:port"}      where host names are carried
//   FAKE_CORE_CLOSE_STDIN_EARLY                  exit before reading anything (stdin closed)
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using nlohmann::json;

namespace {

// Filled by main before any other thread starts and only read afterwards, so the threads need no
// lock.
struct Faults {
  bool exit_now = false;
  // Negative means no timed exit; 0 is a valid delay and ends the process as soon as the timer
  // thread runs.
  long exit_after_ms = -1;
  int exit_code = 1;
  long listen_delay_ms = 0;
  bool no_socks = false;
  bool drop = false;
  bool skip_http = false;
  std::string dump_config;
  std::string pid_file;
  // Keys are "name:port" or a bare name; values must carry a port.
  std::map<std::string, std::string> hosts;
};

// Every relay thread adds to these while metrics threads read them, hence the atomics. They are
// totals for the whole process, not per inbound or outbound.
struct Counters {
  std::atomic<std::uint64_t> uplink{0}, downlink{0};
};

Faults g_faults;
Counters g_counters;
// The outbound tag that is credited with all traffic in the metrics; main changes it only when the
// tags it found do not include "proxy".
std::string g_main_tag = "proxy";
std::vector<std::string> g_tags;

// An empty variable counts as unset, so callers need to test only for null.
const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// The switches look only at presence: FAKE_CORE_DROP=0 turns dropping on just as 1 does.
void faults_from_env(Faults& f) {
  if (env("FAKE_CORE_EXIT_NOW"))
    f.exit_now = true;
  if (auto v = env("FAKE_CORE_EXIT_AFTER_MS"))
    f.exit_after_ms = std::atol(v);
  if (auto v = env("FAKE_CORE_EXIT_CODE"))
    f.exit_code = std::atoi(v);
  if (auto v = env("FAKE_CORE_LISTEN_DELAY_MS"))
    f.listen_delay_ms = std::atol(v);
  if (env("FAKE_CORE_NO_SOCKS"))
    f.no_socks = true;
  if (env("FAKE_CORE_DROP"))
    f.drop = true;
  if (env("FAKE_CORE_SKIP_HTTP"))
    f.skip_http = true;
  if (auto v = env("FAKE_CORE_DUMP_CONFIG"))
    f.dump_config = v;
  if (auto v = env("FAKE_CORE_PIDFILE"))
    f.pid_file = v;
}

// Overwrites a field only when its key is present with the expected JSON type; otherwise the value
// from the environment stays. A false here can therefore switch off what a variable switched on.
void faults_from_config(Faults& f, const json& c) {
  auto b = [&](const char* k, bool& out) {
    if (c.contains(k) && c[k].is_boolean())
      out = c[k].get<bool>();
  };
  // Generic over the target so that the same check serves the long delays and the int exit code.
  auto n = [&](const char* k, auto& out) {
    if (c.contains(k) && c[k].is_number_integer())
      out = c[k].get<std::decay_t<decltype(out)>>();
  };
  auto s = [&](const char* k, std::string& out) {
    if (c.contains(k) && c[k].is_string())
      out = c[k].get<std::string>();
  };
  b("exitNow", f.exit_now);
  n("exitAfterMs", f.exit_after_ms);
  n("exitCode", f.exit_code);
  n("listenDelayMs", f.listen_delay_ms);
  b("noSocks", f.no_socks);
  b("dropConnections", f.drop);
  b("skipHttp", f.skip_http);
  s("dumpConfig", f.dump_config);
  s("pidFile", f.pid_file);
  if (c.contains("hosts") && c["hosts"].is_object())
    for (auto& [k, v] : c["hosts"].items())
      if (v.is_string())
        f.hosts[k] = v.get<std::string>();
}

// Written beside the target and renamed over it, so that a reader (a test that kills this
// process at any moment) sees no file or the whole of it, never an empty one.
bool write_file(const std::string& path, const std::string& bytes) {
  // The temporary file must sit in the target's folder, since rename cannot cross file systems;
  // the process id keeps two cores writing the same target apart.
  const std::string tmp = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
      return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

bool file_exists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

// ---- sockets ----

bool send_all(int fd, const void* data, std::size_t n) {
  // Loops because send may take only part of the data. MSG_NOSIGNAL turns a closed peer into an
  // error return; without it SIGPIPE would end the whole process.
  auto p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      return false;
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

// False also when the peer closes before n bytes came, so a handler never works on a half-filled
// buffer.
bool recv_exact(int fd, void* data, std::size_t n) {
  auto p = static_cast<char*>(data);
  while (n > 0) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR)
      continue;
    if (r <= 0)
      return false;
    p += r;
    n -= std::size_t(r);
  }
  return true;
}

// Accepts literal addresses only and never resolves names. len is set only on success and must go
// with the result to bind or connect.
std::optional<sockaddr_storage> parse_ip_port(const std::string& host, int port, socklen_t& len) {
  sockaddr_storage ss{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
  if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(std::uint16_t(port));
    len = sizeof(sockaddr_in);
    return ss;
  }
  std::string h = host;
  // Strips URL-style brackets, which inet_pton rejects: "[::1]" becomes "::1".
  if (h.size() > 2 && h.front() == '[' && h.back() == ']')
    h = h.substr(1, h.size() - 2);
  if (::inet_pton(AF_INET6, h.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(std::uint16_t(port));
    len = sizeof(sockaddr_in6);
    return ss;
  }
  return std::nullopt;
}

bool is_loopback(const sockaddr_storage& ss) {
  if (ss.ss_family == AF_INET) {
    auto a = ntohl(reinterpret_cast<const sockaddr_in&>(ss).sin_addr.s_addr);
    return (a >> 24) == 127;
  }
  auto& a6 = reinterpret_cast<const sockaddr_in6&>(ss).sin6_addr;
  return IN6_IS_ADDR_LOOPBACK(&a6);
}

// Splits "host:port" (host may be bracketed).
bool split_host_port(const std::string& hp, std::string& host, int& port) {
  // The last colon is the separator, so "[::1]:443" gives host "[::1]" and port 443.
  auto colon = hp.rfind(':');
  if (colon == std::string::npos || colon + 1 >= hp.size())
    return false;
  host = hp.substr(0, colon);
  port = std::atoi(hp.c_str() + colon + 1);
  // atoi gives 0 for text that is not a number, which this range check rejects.
  return port > 0 && port < 65536;
}

// Where a requested destination is carried: a loopback address as given, a mapped name, or none.
std::optional<sockaddr_storage> destination(const std::string& host, int port, socklen_t& len) {
  // The entry with the port is tried before the bare name, so one port of a host can go elsewhere.
  // With "a.test:443" and "a.test" both mapped, port 443 uses the first and port 80 the second.
  std::string h = host;
  int p = port;
  auto mapped = g_faults.hosts.find(host + ":" + std::to_string(port));
  if (mapped == g_faults.hosts.end())
    mapped = g_faults.hosts.find(host);
  if (mapped != g_faults.hosts.end()) {
    if (!split_host_port(mapped->second, h, p))
      return std::nullopt;
  } else if (host == "localhost") {
    h = "127.0.0.1";
  }
  auto ss = parse_ip_port(h, p, len);
  // Checked after mapping, so a mapped value cannot lead off loopback either. An unmapped name
  // other than localhost fails in parse_ip_port, as nothing is looked up.
  if (!ss || !is_loopback(*ss))
    return std::nullopt;
  return ss;
}

// Relayed sockets carry small request/reply exchanges: like a real core, send each write at once
// instead of holding it back for the peer's delayed acknowledgement (Nagle).
void send_without_delay(int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int connect_to(const sockaddr_storage& ss, socklen_t len) {
  int fd = ::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&ss), len) != 0) {
    ::close(fd);
    return -1;
  }
  send_without_delay(fd);
  return fd;
}

// Copies bytes both ways until either side ends or fails, then returns without waiting for the
// other direction. It closes neither socket; the callers do that. initial_up holds bytes already
// read from the client, which must reach the upstream first.
void relay(int client, int upstream, const std::string& initial_up) {
  if (!initial_up.empty()) {
    if (!send_all(upstream, initial_up.data(), initial_up.size()))
      return;
    g_counters.uplink += initial_up.size();
  }
  // Slot 0 is the client and slot 1 the upstream, so 1 - i below is always the opposite side.
  pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
  char buf[16384];
  for (;;) {
    int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR)
      continue;
    if (r <= 0)
      return;
    for (int i = 0; i < 2; ++i) {
      // Hang-ups and errors go to recv as well: it first returns data still queued, then 0 or an
      // error, which ends the relay. Ignoring them would make poll return at once forever.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
      if (n <= 0)
        return;
      // The bytes are counted only after the whole chunk was passed on.
      if (!send_all(fds[1 - i].fd, buf, std::size_t(n)))
        return;
      (i == 0 ? g_counters.uplink : g_counters.downlink) += std::uint64_t(n);
    }
  }
}

// ---- SOCKS5 (no authentication, CONNECT) ----

void serve_socks(int fd) {
  // Runs the handshake in its fixed order: greeting, method choice, request, reply, then the
  // relay. A short read or wrong version just returns, and accept_loop closes the client socket.
  unsigned char head[2];
  if (!recv_exact(fd, head, 2) || head[0] != 5)
    return;
  // The offered methods are read only to clear them from the stream; the answer is "no
  // authentication" whatever they were.
  std::vector<unsigned char> methods(head[1]);
  if (!methods.empty() && !recv_exact(fd, methods.data(), methods.size()))
    return;
  unsigned char choice[2] = {5, 0};
  if (!send_all(fd, choice, 2))
    return;
  unsigned char req[4];
  if (!recv_exact(fd, req, 4) || req[0] != 5)
    return;
  auto reply = [&](unsigned char code) {
    unsigned char r[10] = {5, code, 0, 1, 0, 0, 0, 0, 0, 0};
    send_all(fd, r, sizeof r);
  };
  std::string host;
  if (req[3] == 1) {
    unsigned char a[4];
    if (!recv_exact(fd, a, 4))
      return;
    char txt[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, a, txt, sizeof txt);
    host = txt;
  } else if (req[3] == 3) {
    // One length byte precedes a name, so it has at most 255 bytes and no terminator.
    unsigned char n;
    if (!recv_exact(fd, &n, 1))
      return;
    host.resize(n);
    if (n && !recv_exact(fd, host.data(), n))
      return;
  } else if (req[3] == 4) {
    unsigned char a[16];
    if (!recv_exact(fd, a, 16))
      return;
    char txt[INET6_ADDRSTRLEN];
    ::inet_ntop(AF_INET6, a, txt, sizeof txt);
    host = txt;
  } else {
    // With an unknown address type the length of the address is unknown too, so the rest of the
    // request cannot be read.
    return reply(8);
  }
  unsigned char pb[2];
  if (!recv_exact(fd, pb, 2))
    return;
  // The port comes high byte first: 0x01 0xBB is 256 + 187 = 443.
  int port = (pb[0] << 8) | pb[1];
  if (req[1] != 1)
    return reply(7);
  socklen_t len = 0;
  auto dest = destination(host, port, len);
  // Code 4 (host unreachable) marks a destination that is not carried, while code 5 below marks
  // one that did not accept the connection.
  if (!dest)
    return reply(4);
  int up = connect_to(*dest, len);
  if (up < 0)
    return reply(5);
  // Must precede the relay: the client expects this reply before any byte from the upstream.
  reply(0);
  relay(fd, up, {});
  ::close(up);
}

// ---- HTTP proxy (CONNECT and absolute-form requests) ----

bool read_head(int fd, std::string& head, std::string& rest) {
  // Reads in chunks, so it may take bytes beyond the blank line; those go to rest, and the caller
  // must forward them or they are lost.
  std::string buf;
  char c[4096];
  while (buf.find("\r\n\r\n") == std::string::npos) {
    // Bounds a head that never ends; tested before each read, so the buffer can exceed the limit
    // by at most one chunk.
    if (buf.size() > 65536)
      return false;
    ssize_t n = ::recv(fd, c, sizeof c, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    buf.append(c, std::size_t(n));
  }
  auto end = buf.find("\r\n\r\n") + 4;
  head = buf.substr(0, end);
  rest = buf.substr(end);
  return true;
}

void http_answer(int fd, const std::string& status) {
  std::string r = "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  send_all(fd, r.data(), r.size());
}

void serve_http(int fd) {
  std::string head, rest;
  if (!read_head(fd, head, rest))
    return;
  // Splits the request line at its first and last space; a line with fewer than two spaces is
  // answered with 400.
  auto line_end = head.find("\r\n");
  std::string line = head.substr(0, line_end);
  auto sp1 = line.find(' ');
  auto sp2 = line.rfind(' ');
  if (sp1 == std::string::npos || sp2 == sp1)
    return http_answer(fd, "400 Bad Request");
  std::string method = line.substr(0, sp1);
  std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string version = line.substr(sp2 + 1);
  std::string host;
  int port = 0;
  std::string forward;
  if (method == "CONNECT") {
    if (!split_host_port(target, host, port))
      return http_answer(fd, "400 Bad Request");
  } else {
    if (target.rfind("http://", 0) != 0)
      return http_answer(fd, "400 Bad Request");
    std::string rest_url = target.substr(7);
    auto slash = rest_url.find('/');
    std::string authority = rest_url.substr(0, slash);
    std::string path = slash == std::string::npos ? "/" : rest_url.substr(slash);
    if (!split_host_port(authority, host, port)) {
      host = authority;
      port = 80;
    }
    forward = method + " " + path + " " + version + head.substr(line_end);
  }
  socklen_t len = 0;
  auto dest = destination(host, port, len);
  if (!dest)
    return http_answer(fd, "502 Bad Gateway");
  int up = connect_to(*dest, len);
  if (up < 0)
    return http_answer(fd, "502 Bad Gateway");
  if (method == "CONNECT") {
    std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
    // rest may already hold the start of the tunnelled data if the client did not wait for the
    // 200.
    if (send_all(fd, ok.data(), ok.size()))
      relay(fd, up, rest);
  } else {
    // The rewritten head and any body bytes read with it count as uplink. Later bytes are relayed
    // unparsed, so a further request on this connection goes to the same upstream.
    relay(fd, up, forward + rest);
  }
  ::close(up);
}

// ---- metrics ----

void serve_metrics(int fd) {
  std::string head, rest;
  if (!read_head(fd, head, rest))
    return;
  // The space after the path makes the match exact: "/debug/vars2" gets 404.
  if (head.rfind("GET /debug/vars ", 0) != 0)
    return http_answer(fd, "404 Not Found");
  json outbound = json::object();
  for (auto& tag : g_tags) {
    // Relays do not record an outbound, so the main tag shows all traffic and the others show 0.
    // With tags "proxy" and "direct", "direct" stays at 0.
    bool main = tag == g_main_tag;
    outbound[tag] = {{"uplink", main ? g_counters.uplink.load() : 0},
                     {"downlink", main ? g_counters.downlink.load() : 0}};
  }
  std::string body = json{{"stats", {{"outbound", outbound}}}}.dump();
  std::string r = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  send_all(fd, r.data(), r.size());
}

// ---- listeners ----

using Handler = void (*)(int);

// An empty host means 127.0.0.1. Names, even "localhost", are not resolved and give -1.
int open_listener(const std::string& host, int port) {
  socklen_t len = 0;
  auto ss = parse_ip_port(host.empty() ? "127.0.0.1" : host, port, len);
  if (!ss)
    return -1;
  int fd = ::socket(ss->ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Lets a restarted core bind the same port while old connections linger in TIME_WAIT.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&*ss), len) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void accept_loop(int lfd, Handler handler, bool drop) {
  for (;;) {
    int c = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      // These concern a single call or a client that gave up before being accepted, so the
      // listener carries on.
      if (errno == EINTR || errno == ECONNABORTED)
        continue;
      return;
    }
    // The connect itself succeeds before the close, so a check that only opens the port passes
    // while traffic through it fails.
    if (drop) {
      ::close(c);
      continue;
    }
    send_without_delay(c);
    // A thread per connection, as handlers block for the whole relay. The thread owns the socket
    // and closes it after the handler, which is why handlers never do.
    std::thread([c, handler] {
      handler(c);
      ::close(c);
    }).detach();
  }
}

// Binding and listening happen on the caller's thread, so a failure is known at once, and after
// true clients can already connect.
bool start_listener(const std::string& host, int port, Handler h, bool drop) {
  int fd = open_listener(host, port);
  if (fd < 0)
    return false;
  std::thread(accept_loop, fd, h, drop).detach();
  return true;
}

// A listener that cannot be opened ends the start, as it does in the real core. The listeners
// opened before it are serving on their own threads, so the process ends without unwinding.
[[noreturn]] void failed_to_listen(const std::string& host, int port) {
  std::fprintf(stderr, "Failed to start: failed to listen TCP on %s:%d\n", host.c_str(), port);
  std::fflush(stderr);
  std::_Exit(255);
}

} // namespace

// The order of steps matters to tests: configuration, dump, rule-file check, pid file, exits,
// delay, listeners. A run that stops at one step has done those before it and none after.
int main(int argc, char** argv) {
  if (argc != 4 || std::string(argv[1]) != "run" || std::string(argv[2]) != "-c" ||
      std::string(argv[3]) != "stdin:")
    return 2;
  if (env("FAKE_CORE_CLOSE_STDIN_EARLY")) {
    ::close(0);
    return 1;
  }
  const char* assets = env("XRAY_LOCATION_ASSET");
  if (!assets)
    return 23;
  // Returns only at end of file, so the parent must close its end of the pipe before the core goes
  // on.
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  faults_from_env(g_faults);
  // With exceptions off, bad JSON gives a discarded value and ends in exit code 23 instead of a
  // thrown error.
  json config = json::parse(text, nullptr, false);
  if (config.is_discarded() || !config.is_object())
    return 23;
  if (config.contains("zelvikFake") && config["zelvikFake"].is_object())
    faults_from_config(g_faults, config["zelvikFake"]);
  if (!g_faults.dump_config.empty())
    write_file(g_faults.dump_config, text);
  // Rule files are needed only if the text mentions their prefix, and only their presence is
  // checked, so empty files do.
  if ((text.find("\"geoip:") != std::string::npos &&
       !file_exists(std::string(assets) + "/geoip.dat")) ||
      (text.find("\"geosite:") != std::string::npos &&
       !file_exists(std::string(assets) + "/geosite.dat")))
    return 23;
  if (!g_faults.pid_file.empty())
    write_file(g_faults.pid_file, std::to_string(::getpid()));
  if (g_faults.exit_now)
    return g_faults.exit_code;
  // The clock starts before the listen delay: with 100 ms here and a 500 ms delay the process ends
  // before any port opens.
  if (g_faults.exit_after_ms >= 0) {
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(g_faults.exit_after_ms));
      std::_Exit(g_faults.exit_code);
    }).detach();
  }

  if (config.contains("outbounds") && config["outbounds"].is_array()) {
    for (auto& o : config["outbounds"])
      if (o.is_object() && o.contains("tag") && o["tag"].is_string())
        g_tags.push_back(o["tag"].get<std::string>());
    // Without a "proxy" tag the first tagged outbound takes the traffic: tags "a" and "b" make "a"
    // the main one.
    if (!g_tags.empty() && std::find(g_tags.begin(), g_tags.end(), "proxy") == g_tags.end())
      g_main_tag = g_tags.front();
  }

  if (g_faults.listen_delay_ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(g_faults.listen_delay_ms));

  if (config.contains("inbounds") && config["inbounds"].is_array()) {
    for (auto& in : config["inbounds"]) {
      if (!in.is_object() || !in.contains("port") || !in["port"].is_number_integer())
        continue;
      std::string proto = in.value("protocol", "");
      std::string listen = in.contains("listen") && in["listen"].is_string()
                               ? in["listen"].get<std::string>()
                               : "127.0.0.1";
      int port = in["port"].get<int>();
      // Stays true for other protocols and for inbounds switched off by the test settings, so
      // those are passed over without ending the start.
      bool opened = true;
      if (proto == "socks" && !g_faults.no_socks)
        opened = start_listener(listen, port, serve_socks, g_faults.drop);
      else if (proto == "http" && !g_faults.skip_http)
        opened = start_listener(listen, port, serve_http, g_faults.drop);
      if (!opened)
        failed_to_listen(listen, port);
    }
  }
  // Opened last, and never with the drop setting, so the counters stay readable while proxy
  // connections are dropped. An address that does not split into host and port is skipped.
  if (config.contains("metrics") && config["metrics"].is_object() &&
      config["metrics"].contains("listen") && config["metrics"]["listen"].is_string()) {
    std::string host;
    int port = 0;
    if (split_host_port(config["metrics"]["listen"].get<std::string>(), host, port) &&
        !start_listener(host, port, serve_metrics, false))
      failed_to_listen(host, port);
  }
  // The work is on detached threads that end with the process, so main must not return; pause
  // comes back after a handled signal, hence the loop.
  for (;;)
    ::pause();
}
