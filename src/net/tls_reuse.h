#pragma once
// TLS work that the requests of one short run share (a probe's requests through one proxy): the
// parsed CA store, instead of every connection reading and parsing its bundle again, and the TLS
// sessions, so that a later request of the run to the same host resumes the session an earlier
// one got. Connections are never shared: every request still opens its own TCP connection
// through the proxy and makes its own TLS handshake, so each request's time stays whole.
//
// A run belongs to one proxy and one trust setting and lives as long as its owner; sessions never
// pass from one run to another. Certificate checks are unchanged: a resumed session is one the
// same run verified, and a new handshake is verified against the same CA store as before.
#include "net/ca_store.h"

#include <memory>
#include <string>

namespace zelvik::net {

class TlsReuse {
public:
  // `store` may be null (the bundle could not be parsed): connections then read their bundle
  // themselves and only the sessions are shared.
  explicit TlsReuse(std::shared_ptr<const CaStore> store);
  ~TlsReuse();
  TlsReuse(const TlsReuse&) = delete;
  TlsReuse& operator=(const TlsReuse&) = delete;

  // The run's store (null when the bundle could not be parsed). The HTTP client uses it for a
  // request that trusts the bundle it was made from (http_client.cpp).
  const std::shared_ptr<const CaStore>& store() const;
  // Points a libcurl easy handle at the run's sessions. False when libcurl refused (the handle
  // must then not be used). The handle must be cleaned up before the run ends.
  bool attach_sessions(void* easy) const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace zelvik::net
