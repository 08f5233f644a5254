/*
 * Asks the feed endpoints for a release and downloads its package into memory. Both paths go
 * through https_policy and fetch, so HTTPS is forced and redirects are counted the same way.
 * check_feed hands the body to parse_feed; download_package answers bytes only after
 * verify_minisign has accepted them.
 */
#include "update/release_client.h"

#include "update/feed.h"
#include "update/minisign.h"

namespace zelvik::update {
namespace {

// Runs the request, following redirects itself (each target goes through the same HTTPS-only
// policy, so a redirect to http fails), and answers a 2xx response.
Result<net::HttpResponse> fetch(net::HttpRequest request, const net::RequestPolicy& policy,
                                std::size_t max_redirects) {
  // With a limit of 10, hops 0 to 9 may each follow a redirect and a redirect at hop 10 fails, so
  // at most 11 requests are made. Headers and callbacks carry over; only the URL changes.
  for (std::size_t hop = 0;; ++hop) {
    auto answer = net::http_request(request, policy);
    if (!answer)
      return fail("request failed: " + answer.error().detail);
    // A 3xx answer without a target falls through to the status check and fails there.
    if (answer->status >= 300 && answer->status <= 399 && answer->redirect_url) {
      if (hop >= max_redirects)
        return fail("too many redirects");
      request.url = *answer->redirect_url;
      continue;
    }
    if (answer->status < 200 || answer->status > 299)
      return fail("status " + std::to_string(answer->status));
    return std::move(*answer);
  }
}

net::RequestPolicy https_policy(const ReleaseSource& source) {
  auto p = source.policy;
  p.https_only = true;
  return p;
}

} // namespace

Result<std::optional<Release>> check_feed(const ReleaseSource& source,
                                          const CheckSettings& settings) {
  if (source.endpoints.empty())
    return fail("no feed endpoint");
  // The parsed key is thrown away: this only makes a bad key show up now rather than after a full
  // download.
  if (!parse_public_key(source.pubkey))
    return fail("the public key is unusable");
  auto policy = https_policy(source);
  policy.timeout = settings.feed_timeout;
  policy.max_body = source.max_feed;
  std::string last_error;
  for (const auto& endpoint : source.endpoints) {
    net::HttpRequest request;
    request.url = endpoint;
    request.headers = {{"Accept", "application/json"}};
    auto answer = fetch(request, policy, source.max_redirects);
    if (!answer) {
      last_error = answer.error();
      continue;
    }
    // The first endpoint with a 2xx answer decides. If its document is invalid, that error is
    // returned and later endpoints are not tried.
    return parse_feed(answer->body, source.platform_key, settings.running_version);
  }
  return fail(last_error);
}

Result<std::string> download_package(const ReleaseSource& source, const Release& release,
                                     const ChunkHook& on_chunk,
                                     const std::function<bool()>& keep_going) {
  auto policy = https_policy(source);
  policy.timeout = std::chrono::hours(24 * 20); // in effect no overall limit: the stall watch ends it
  policy.max_body = source.max_package;
  policy.refuse_past_length = true;
  net::HttpRequest request;
  request.url = release.url;
  request.headers = {{"Accept", "application/octet-stream"}};
  // This hook only reports progress and always answers true; stopping is left to keep_going.
  request.on_body_piece = [&](std::size_t piece, std::optional<std::uint64_t> total) {
    if (on_chunk)
      on_chunk(piece, total);
    return true;
  };
  request.keep_going = keep_going;
  ZV_TRY(auto answer, fetch(request, policy, source.max_redirects));
  // The version from the feed must equal the signed one, so an older signed package cannot be
  // passed off under a newer number.
  if (auto verified =
          verify_minisign(answer.body, release.signature, source.pubkey, release.version);
      !verified)
    return fail(std::string(describe(verified.error())));
  return std::move(answer.body);
}

} // namespace zelvik::update
