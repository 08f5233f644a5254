#include "net/ca_store.h"

#include "net/http_client.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

namespace zelvik::net {
namespace {

struct DefaultBundle {
  std::string file, folder;
};

// libcurl's built-in CA bundle and folder: what a handle trusts when no bundle is named. They are
// fixed when libcurl is built, so they are asked for once, not at every request.
DefaultBundle ask_default_bundle() {
  DefaultBundle out;
  ensure_curl_global();
  CURL* h = curl_easy_init();
  if (!h)
    return out;
  char* file = nullptr;
  char* folder = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CAINFO, &file) == CURLE_OK && file)
    out.file = file;
  if (curl_easy_getinfo(h, CURLINFO_CAPATH, &folder) == CURLE_OK && folder)
    out.folder = folder;
  curl_easy_cleanup(h);
  return out;
}

const DefaultBundle& default_bundle() {
  static const DefaultBundle bundle = ask_default_bundle();
  return bundle;
}

// Called for every new TLS context, after libcurl set it up and before the handshake: the context
// verifies against the given store instead of an empty one.
CURLcode use_store(CURL*, void* ssl_ctx, void* store) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(store));
  return CURLE_OK;
}

int certificates_in(X509_STORE* store) {
  int n = 0;
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
  for (int i = 0; objects && i < sk_X509_OBJECT_num(objects); ++i)
    n += X509_OBJECT_get_type(sk_X509_OBJECT_value(objects, i)) == X509_LU_X509;
  return n;
}

} // namespace

std::shared_ptr<const CaStore> CaStore::load(const std::string& ca_file) {
  X509_STORE* store = X509_STORE_new();
  if (!store)
    return nullptr;
  bool ok = true;
  if (!ca_file.empty()) {
    ok = X509_STORE_load_file(store, ca_file.c_str()) == 1;
  } else {
    const auto& bundle = default_bundle();
    ok = !bundle.file.empty() || !bundle.folder.empty();
    if (ok && !bundle.file.empty())
      ok = X509_STORE_load_file(store, bundle.file.c_str()) == 1;
    // The folder is looked up by subject hash while a chain is built, as libcurl's own is.
    if (ok && !bundle.folder.empty())
      ok = X509_STORE_load_path(store, bundle.folder.c_str()) == 1;
  }
  // A named bundle without a single certificate would leave every check to fail; libcurl reports
  // that case itself.
  if (ok && !ca_file.empty())
    ok = certificates_in(store) > 0;
  if (ok)
    ok = X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN) == 1;
  if (!ok) {
    X509_STORE_free(store);
    return nullptr;
  }
  return std::shared_ptr<const CaStore>(new CaStore(ca_file, store));
}

CaStore::~CaStore() {
  X509_STORE_free(store_);
}

bool CaStore::attach(void* easy) const {
  CURL* h = static_cast<CURL*>(easy);
  bool ok = true;
  auto set = [&](CURLoption o, auto v) { ok = ok && curl_easy_setopt(h, o, v) == CURLE_OK; };
  set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  set(CURLOPT_SSL_CTX_FUNCTION, &use_store);
  set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(store_));
  return ok;
}

bool CaStores::identify(const std::string& file, Identity& out) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0)
    return false;
  out.dev = st.st_dev;
  out.ino = st.st_ino;
  out.size = st.st_size;
  out.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
  return true;
}

std::shared_ptr<const CaStore> CaStores::get(const std::string& ca_file) {
  Identity now;
  const std::string& file = ca_file.empty() ? default_bundle().file : ca_file;
  const bool known = !file.empty() && identify(file, now);
  std::lock_guard lock(m_);
  if (store_ && known && name_ == ca_file && identity_ == now)
    return store_;
  // Parsed under the lock: probes that start together wait for one parse instead of each making
  // their own.
  auto fresh = CaStore::load(ca_file);
  ++loads_;
  if (fresh && known) {
    name_ = ca_file;
    identity_ = now;
    store_ = fresh;
  }
  return fresh;
}

std::size_t CaStores::loads() const {
  std::lock_guard lock(m_);
  return loads_;
}

} // namespace zelvik::net
