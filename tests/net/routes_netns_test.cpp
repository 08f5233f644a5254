// The rtnetlink route queries for real, inside a private network namespace of a child process
// (root only; skipped otherwise). Nothing outside the namespace is touched and no packet is sent.
#include "core/tun_settings.h"
#include "platform/routes.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelvik;

namespace {

// Runs `body` in a forked child inside a fresh network namespace; answers its exit code.
int in_namespace(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::unshare(CLONE_NEWNET) != 0)
      ::_exit(77);
    ::_exit(body());
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 99;
}

int sh(const std::string& cmd) {
  return std::system((cmd + " >/dev/null 2>&1").c_str());
}

TEST(NetlinkRoutes, TunRoutesVerifiedInANamespace) {
  if (::geteuid() != 0 || !platform::tun_device_present())
    GTEST_SKIP() << "needs root and /dev/net/tun";
  int rc = in_namespace([] {
    if (sh("ip link set lo up") || sh("ip tuntap add dev zelvik0 mode tun") ||
        sh("ip link set zelvik0 up") || sh("ip addr add 10.77.0.1/24 dev zelvik0") ||
        sh("ip route add 0.0.0.0/1 dev zelvik0") || sh("ip route add 128.0.0.0/1 dev zelvik0"))
      return 10;
    auto routes = platform::make_system_route_query();
    auto tun = routes->interface_index("zelvik0");
    if (!tun)
      return 11;
    core::TunSettings s{"zelvik0", {*platform::IpAddress::parse("1.1.1.1")}, true};
    if (core::verify_tun_routes(s, *routes) != *tun) // IPv6 unroutable here: accepted
      return 12;
    if (routes->best_interface_index(*platform::IpAddress::parse("127.0.0.1")) == *tun)
      return 13;
    // A more specific route through another adapter wins for one probe: a conflict.
    if (sh("ip tuntap add dev other0 mode tun") || sh("ip link set other0 up") ||
        sh("ip route add 80.18.92.0/24 dev other0"))
      return 14;
    if (core::verify_tun_routes(s, *routes) != Result<std::uint32_t>(fail(core::kWrongIpv4)))
      return 15;
    core::TunSettings missing{"nosuch0", {}, false};
    if (core::verify_tun_routes(missing, *routes) !=
        Result<std::uint32_t>(fail(core::kAdapterNotReady)))
      return 16;
    return 0;
  });
  if (rc == 77)
    GTEST_SKIP() << "network namespaces are not available";
  EXPECT_EQ(rc, 0);
}

} // namespace
