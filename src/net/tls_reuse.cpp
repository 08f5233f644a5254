/*
 * Holds a parsed CA store and a libcurl share object through which several easy handles use the
 * same TLS sessions. If the share cannot be set up, it stays null and requests simply run without
 * shared sessions.
 */
#include "net/tls_reuse.h"

#include "net/http_client.h"

#include <array>
#include <curl/curl.h>
#include <mutex>

namespace zelvik::net {

struct TlsReuse::Impl {
  std::shared_ptr<const CaStore> store;
  CURLSH* share = nullptr;
  // One lock per kind of shared data, as libcurl asks for them.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  // The access kind is ignored, so readers also take the mutex exclusively.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Impl*>(self)->locks[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Impl*>(self)->locks[static_cast<std::size_t>(data)].unlock();
  }
};

TlsReuse::TlsReuse(std::shared_ptr<const CaStore> store) : impl_(std::make_unique<Impl>()) {
  impl_->store = std::move(store);
  ensure_curl_global();
  impl_->share = curl_share_init();
  if (!impl_->share)
    return;
  // libcurl keeps this pointer for the lock callbacks. It stays valid because Impl lives on the
  // heap and the destructor cleans up the share before the mutexes go.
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

const std::shared_ptr<const CaStore>& TlsReuse::store() const {
  return impl_->store;
}

bool TlsReuse::attach_sessions(void* easy) const {
  // Without a share there is nothing to attach, which counts as success.
  return !impl_->share ||
         curl_easy_setopt(static_cast<CURL*>(easy), CURLOPT_SHARE, impl_->share) == CURLE_OK;
}

} // namespace zelvik::net
