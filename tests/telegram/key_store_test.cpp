// The stored secret and port: which port is bound, what the files hold afterwards, and which
// stored data makes a start fail rather than be replaced.
#include "fakes/fake_protected_data.h"
#include "support/temp_dir.h"
#include "telegram/key_store.h"
#include "util/secure_buffer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace zelvik::telegram {
namespace {

namespace fs = std::filesystem;
using tcp = boost::asio::ip::tcp;

std::uint16_t bound_port(const RelayListener& l) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  ::getsockname(l.socket.get(), reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

std::string port_bytes(std::uint16_t p) {
  return {static_cast<char>(p & 0xFF), static_cast<char>(p >> 8)};
}

// Holds a port busy for the test.
struct Busy {
  boost::asio::io_context io;
  tcp::acceptor a{io, {boost::asio::ip::address_v4::loopback(), 0}};
  std::uint16_t port() const { return a.local_endpoint().port(); }
};

std::uint16_t spare_port() {
  Busy b;
  return b.port();
}

struct KeyStore : ::testing::Test {
  test::TempDir dir{"zelvik-key"};
  fakes::FakeProtectedData sealing;
  ListenerSettings settings{spare_port()};
  fs::path key_file() const { return dir / "telegram.key"; }
  fs::path port_file() const { return dir / "telegram.port"; }
};

TEST_F(KeyStore, FirstStartSealsANewKeyBindsTheDefaultPortAndRemembersIt) {
  auto l = open_relay_listener(dir.path() / "a" / "b", sealing, settings);
  ASSERT_TRUE(l) << l.error();
  EXPECT_EQ(bound_port(*l), settings.default_port);
  EXPECT_EQ(test::read_file(dir / "a" / "b" / "telegram.port"), port_bytes(settings.default_port));
  auto blob = test::read_file(dir / "a" / "b" / "telegram.key");
  auto plain = sealing.unseal(util::as_bytes(blob));
  ASSERT_TRUE(plain);
  EXPECT_TRUE(std::equal(plain->begin(), plain->end(), l->key.bytes().begin()));
  EXPECT_EQ((fs::status(dir / "a").permissions() & fs::perms::all), fs::perms::owner_all);
}

TEST_F(KeyStore, TheKeyIsStableAndEachFolderHasItsOwn) {
  auto a = open_relay_listener(dir.path(), sealing, settings);
  ASSERT_TRUE(a);
  const RelayKey first = a->key;
  a->socket.reset();
  auto b = open_relay_listener(dir.path(), sealing, settings);
  ASSERT_TRUE(b);
  EXPECT_TRUE(std::ranges::equal(b->key.bytes(), first.bytes()));
  b->socket.reset();
  test::TempDir other;
  settings.default_port = spare_port();
  auto c = open_relay_listener(other.path(), sealing, settings);
  ASSERT_TRUE(c);
  EXPECT_FALSE(std::ranges::equal(c->key.bytes(), first.bytes()));
}

TEST_F(KeyStore, PortCases) {
  struct Case {
    const char* name;
    std::function<std::string(KeyStore&, Busy&)> port_file; // nullopt-like "": absent
    bool default_busy;
    std::function<bool(std::uint16_t bound, KeyStore&, Busy&)> bound_ok;
    bool rewritten;
    bool fails_bind;
  };
  const std::uint16_t stored = spare_port();
  const std::vector<Case> cases = {
      {"default busy", [](KeyStore&, Busy&) { return std::string(); }, true,
       [](std::uint16_t p, KeyStore& k, Busy&) { return p != k.settings.default_port && p != 0; },
       true, false},
      {"stored port busy", [](KeyStore&, Busy& b) { return port_bytes(b.port()); }, false, nullptr,
       false, true},
      {"below 1024", [](KeyStore&, Busy&) { return port_bytes(80); }, false,
       [](std::uint16_t p, KeyStore& k, Busy&) { return p == k.settings.default_port; }, true, false},
      {"three bytes", [stored](KeyStore&, Busy&) { return port_bytes(stored) + "z"; }, false,
       [stored](std::uint16_t p, KeyStore&, Busy&) { return p == stored; }, false, false},
      {"one byte", [](KeyStore&, Busy&) { return std::string("\x05"); }, false,
       [](std::uint16_t p, KeyStore& k, Busy&) { return p == k.settings.default_port; }, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir d;
    Busy busy;
    settings.default_port = c.default_busy ? busy.port() : spare_port();
    const std::string before = c.port_file(*this, busy);
    if (!before.empty())
      test::write_file(d / "telegram.port", before);
    auto l = open_relay_listener(d.path(), sealing, settings);
    if (c.fails_bind) {
      ASSERT_FALSE(l);
      EXPECT_EQ(l.error(), "bind");
      EXPECT_EQ(test::read_file(d / "telegram.port"), before);
      continue;
    }
    ASSERT_TRUE(l) << l.error();
    const auto p = bound_port(*l);
    EXPECT_TRUE(c.bound_ok(p, *this, busy)) << p;
    EXPECT_EQ(test::read_file(d / "telegram.port"), c.rewritten ? port_bytes(p) : before);
  }
}

TEST_F(KeyStore, AStoredDefaultPortThatIsBusyFailsWithoutFallback) {
  Busy busy;
  settings.default_port = busy.port();
  test::write_file(port_file(), port_bytes(busy.port()));
  auto l = open_relay_listener(dir.path(), sealing, settings);
  ASSERT_FALSE(l);
  EXPECT_EQ(l.error(), "bind");
}

TEST_F(KeyStore, KeyFilesThatCannotBeUsedFailAndStayUntouched) {
  fakes::FakeProtectedData other_user;
  std::vector<std::uint8_t> fifteen(15, 1), seventeen(17, 1);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"4097 bytes", std::string(4097, 'x')},
      {"another user's key", [&] {
         auto b = other_user.seal(std::vector<std::uint8_t>(16, 2));
         return std::string(b->begin(), b->end());
       }()},
      {"15 bytes inside", [&] {
         auto b = sealing.seal(fifteen);
         return std::string(b->begin(), b->end());
       }()},
      {"17 bytes inside", [&] {
         auto b = sealing.seal(seventeen);
         return std::string(b->begin(), b->end());
       }()},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    test::write_file(key_file(), content);
    auto l = open_relay_listener(dir.path(), sealing, settings);
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error(), "storage");
    EXPECT_EQ(test::read_file(key_file()), content);
  }
}

TEST_F(KeyStore, AKeyFileOf4096BytesIsRead) {
  // A sealed 16-byte secret padded to exactly 4096 bytes by a sealer that ignores the tail.
  struct Padded final : platform::ProtectedData {
    Result<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t>) override {
      return fail("unused");
    }
    Result<util::SecureBytes> unseal(std::span<const std::uint8_t> blob) override {
      if (blob.size() != 4096)
        return fail("size");
      return util::SecureBytes(16, 7);
    }
  } padded;
  test::write_file(key_file(), std::string(4096, 'k'));
  auto l = open_relay_listener(dir.path(), padded, settings);
  ASSERT_TRUE(l) << l.error();
  EXPECT_EQ(l->key.bytes()[0], 7);
}

TEST_F(KeyStore, AKeyPlacedMeanwhileWinsAndNoTemporaryFileStays) {
  // Another instance writes its key while this one seals its own.
  struct Racing final : platform::ProtectedData {
    fakes::FakeProtectedData inner;
    fs::path target;
    Result<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t> p) override {
      test::write_file(target, "theirs");
      return inner.seal(p);
    }
    Result<util::SecureBytes> unseal(std::span<const std::uint8_t> b) override {
      return inner.unseal(b);
    }
  } racing;
  racing.target = key_file();
  auto l = open_relay_listener(dir.path(), racing, settings);
  ASSERT_FALSE(l);
  EXPECT_EQ(l.error(), "storage");
  EXPECT_EQ(test::read_file(key_file()), "theirs");
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename(), "telegram.key");
}

TEST_F(KeyStore, ARestartRebindsTheStoredPortWhileClosedConnectionsLinger) {
  auto l = open_relay_listener(dir.path(), sealing, settings);
  ASSERT_TRUE(l);
  const auto port = bound_port(*l);
  {
    // A connection that the listening side closes first leaves TIME_WAIT on the port.
    boost::asio::io_context io;
    tcp::socket client(io);
    client.connect({boost::asio::ip::address_v4::loopback(), port});
    const int fd = ::accept(l->socket.get(), nullptr, nullptr);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  l->socket.reset();
  auto again = open_relay_listener(dir.path(), sealing, settings);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(bound_port(*again), port);
}

} // namespace
} // namespace zelvik::telegram
