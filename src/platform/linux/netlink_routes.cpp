// Route lookups through rtnetlink: RTM_GETROUTE with RTA_DST, answered by one RTM_NEWROUTE whose
// RTA_OIF is the outgoing interface (what `ip route get` prints). Interface names through
// if_nametoindex.
#include "platform/routes.h"

#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace zelvik::platform {
namespace {

// Each lookup opens and closes its own netlink socket, so no state is kept between calls. Failures
// of any kind come back as nullopt, with no reason given.
class NetlinkRouteQuery final : public RouteQuery {
public:
  std::optional<std::uint32_t> interface_index(const std::string& name) override {
    // IFNAMSIZ counts the closing NUL, so with its value of 16 the longest accepted name has 15
    // characters.
    if (name.empty() || name.size() >= IFNAMSIZ)
      return std::nullopt;
    unsigned idx = ::if_nametoindex(name.c_str());
    if (idx == 0)
      return std::nullopt;
    return idx;
  }

  std::optional<std::uint32_t> best_interface_index(const IpAddress& dest) override {
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
      return std::nullopt;
    // Limits the wait for the kernel's answer to two seconds; after that recv fails and the lookup
    // gives nullopt.
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    auto answer = ask(fd, dest);
    ::close(fd);
    return answer;
  }

private:
  // Builds one request on the stack and reads one reply. The caller keeps ownership of the socket,
  // so the early returns here leak nothing.
  static std::optional<std::uint32_t> ask(int fd, const IpAddress& dest) {
    struct {
      nlmsghdr h;
      rtmsg r;
      char attrs[64];
    } req{};
    std::size_t alen = dest.v6 ? 16 : 4;
    req.h.nlmsg_type = RTM_GETROUTE;
    req.h.nlmsg_flags = NLM_F_REQUEST;
    req.h.nlmsg_seq = 1;
    req.r.rtm_family = dest.v6 ? AF_INET6 : AF_INET;
    req.r.rtm_dst_len = std::uint8_t(alen * 8);
    auto* rta = reinterpret_cast<rtattr*>(req.attrs);
    rta->rta_type = RTA_DST;
    rta->rta_len = std::uint16_t(RTA_LENGTH(alen));
    std::memcpy(RTA_DATA(rta), dest.bytes.data(), alen);
    // The length covers only the part of attrs in use. For IPv4 it is 28 bytes of headers plus an
    // 8-byte attribute, 36 in all; for IPv6 it is 28 plus 20, 48 in all.
    req.h.nlmsg_len = std::uint32_t(NLMSG_LENGTH(sizeof(rtmsg)) + RTA_ALIGN(rta->rta_len));
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &req, req.h.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0)
      return std::nullopt;
    alignas(nlmsghdr) char buf[8192];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0)
      return std::nullopt;
    int left = int(n);
    // Only the first message decides: the body returns on its first pass, with the interface index
    // or with nullopt for an error, another message type or a route without RTA_OIF.
    for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_type == NLMSG_ERROR || h->nlmsg_type != RTM_NEWROUTE)
        return std::nullopt;
      auto* r = static_cast<rtmsg*>(NLMSG_DATA(h));
      int alen_left = int(RTM_PAYLOAD(h));
      for (auto* a = RTM_RTA(r); RTA_OK(a, alen_left); a = RTA_NEXT(a, alen_left)) {
        if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) >= sizeof(std::uint32_t)) {
          std::uint32_t oif;
          // Copied out with memcpy because the attribute payload is raw bytes, not a typed object.
          std::memcpy(&oif, RTA_DATA(a), sizeof oif);
          return oif;
        }
      }
      return std::nullopt;
    }
    return std::nullopt;
  }
};

} // namespace

std::shared_ptr<RouteQuery> make_system_route_query() {
  return std::make_shared<NetlinkRouteQuery>();
}

// Checks only that the node exists and is a character device; it does not open it, so true says
// nothing about permission to use it.
bool tun_device_present() {
  struct stat st {};
  return ::stat("/dev/net/tun", &st) == 0 && S_ISCHR(st.st_mode);
}

} // namespace zelvik::platform
