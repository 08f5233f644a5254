#include "net/tls_reuse.h"

#include <array>
#include <curl/curl.h>
#include <mutex>
#include <openssl/ssl.h>

namespace zelvik::net {

struct TlsReuse::Impl {
  std::shared_ptr<const CaStore> store;
  CURLSH* share = nullptr;
  // One lock per kind of shared data, as libcurl asks for them.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Impl*>(self)->locks[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Impl*>(self)->locks[static_cast<std::size_t>(data)].unlock();
  }
  // Called for every new TLS context, after libcurl set it up and before the handshake: the
  // context verifies against the run's store instead of an empty one.
  static CURLcode use_store(CURL*, void* ssl_ctx, void* store) {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(store));
    return CURLE_OK;
  }
};

TlsReuse::TlsReuse(std::shared_ptr<const CaStore> store) : impl_(std::make_unique<Impl>()) {
  impl_->store = std::move(store);
  impl_->share = curl_share_init();
  if (!impl_->share)
    return;
  Impl* self = impl_.get();
  const bool ok =
      curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::lock) == CURLSHE_OK &&
      curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock) == CURLSHE_OK &&
      curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, self) == CURLSHE_OK &&
      curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
  if (!ok) {
    curl_share_cleanup(impl_->share);
    impl_->share = nullptr;
  }
}

TlsReuse::~TlsReuse() {
  if (impl_->share)
    curl_share_cleanup(impl_->share);
}

bool TlsReuse::attach(void* easy, const std::string& ca_file) const {
  CURL* h = static_cast<CURL*>(easy);
  bool ok = true;
  auto set = [&](CURLoption o, auto v) { ok = ok && curl_easy_setopt(h, o, v) == CURLE_OK; };
  if (impl_->share)
    set(CURLOPT_SHARE, impl_->share);
  if (impl_->store && impl_->store->ca_file() == ca_file) {
    // libcurl loads no bundle of its own; the store is set on each new context instead.
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_SSL_CTX_FUNCTION, &Impl::use_store);
    set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(impl_->store->store()));
  }
  return ok;
}

} // namespace zelvik::net
