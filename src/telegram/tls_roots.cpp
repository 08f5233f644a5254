#include "telegram/tls_roots.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace zelvik::telegram {

namespace {

std::shared_ptr<X509_STORE> wrap(X509_STORE* s) {
  return std::shared_ptr<X509_STORE>(s, X509_STORE_free);
}

// Adds every certificate of the PEM text; answers how many were added.
int add_pem(X509_STORE* store, std::string_view pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio)
    return 0;
  int added = 0;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(store, cert) == 1)
      ++added;
    X509_free(cert);
  }
  BIO_free(bio);
  return added;
}

} // namespace

std::shared_ptr<X509_STORE> built_in_roots() {
  static const std::shared_ptr<X509_STORE> roots = [] {
    auto store = wrap(X509_STORE_new());
    for (const auto& r : built_in_root_pems())
      add_pem(store.get(), r.pem);
    return store;
  }();
  return roots;
}

std::shared_ptr<X509_STORE> store_from_pem(std::string_view pem) {
  auto store = wrap(X509_STORE_new());
  if (!store || add_pem(store.get(), pem) == 0)
    return nullptr;
  return store;
}

} // namespace zelvik::telegram
