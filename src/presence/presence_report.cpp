#include "presence/presence_report.h"

#include "framework/json.h"
#include "util/text.h"

#include <array>

namespace zelvik::presence {

PresenceWay choose_way(core::RelayRoute route, const core::CoreStatus& core) {
  using Tag = core::RelayRoute::Tag;
  switch (route.tag) {
  case Tag::Direct:
    if (core.running && core.mode != "dpi")
      return {};
    return {PresenceWay::Kind::Direct, 0};
  case Tag::ViaCore:
    if (!core.running || core.port != route.port)
      return {};
    return {PresenceWay::Kind::ViaCore, route.port};
  case Tag::Paused:
    break;
  }
  return {};
}

std::string presence_mode(const core::CoreStatus& core) {
  if (core.running && (core.mode == "proxy" || core.mode == "tun" || core.mode == "dpi"))
    return core.mode;
  return "idle";
}

std::string presence_body(std::string_view session, std::string_view platform,
                          std::string_view version, std::string_view mode, bool telegram) {
  OJson body = OJson::object();
  body["session"] = session;
  body["platform"] = platform;
  body["version"] = version;
  body["mode"] = mode;
  body["telegram"] = telegram;
  return body.dump();
}

std::string session_id(const std::array<std::uint8_t, 16>& bytes) {
  return util::hex_lower(bytes);
}

PresenceOutcome send_presence(const PresenceWay& way, const std::string& body,
                              const PresenceTarget& target, const std::atomic<bool>* cancel) {
  net::RequestPolicy policy;
  policy.https_only = true; // and libcurl never follows a redirect: a 3xx is a failed report
  policy.timeout = target.timeout;
  policy.ca_file = target.ca_file;
  policy.ca_stores = target.ca_stores;
  policy.read_body = false;
  switch (way.kind) {
  case PresenceWay::Kind::Skip:
    return PresenceOutcome::Skipped;
  case PresenceWay::Kind::Direct:
    policy.proxy = target.system.proxy;
    policy.no_proxy = target.system.no_proxy;
    if (policy.proxy.empty())
      policy.connect_to = target.connect_to;
    break;
  case PresenceWay::Kind::ViaCore:
    policy.proxy = "socks5h://127.0.0.1:" + std::to_string(way.port);
    break;
  }
  net::HttpRequest request;
  request.method = "POST";
  request.url = target.url;
  request.headers = {{"Content-Type", "application/json"}};
  request.body = body;
  auto answer = net::http_request(request, policy, cancel);
  if (!answer) {
    const auto kind = answer.error().kind;
    // Nothing was sent when the client could not be set up: the report is skipped.
    const bool not_built =
        kind == net::HttpErrorKind::Proxy || kind == net::HttpErrorKind::InvalidRequest;
    return not_built ? PresenceOutcome::Skipped : PresenceOutcome::Failed;
  }
  return answer->status == 204 ? PresenceOutcome::Ok : PresenceOutcome::Failed;
}

} // namespace zelvik::presence
