#pragma once
// CA stores parsed once and handed to many TLS connections. Reading and parsing a bundle is the
// slow part of a TLS client's set-up (tens of milliseconds for the system's roots with OpenSSL 3),
// and a latency probe that parsed it for every request would count that in every figure.
//
// A store trusts exactly what libcurl would trust for the same bundle name: the file itself, or,
// for an empty name, libcurl's built-in default bundle and folder; with the verification flags
// libcurl gives a store it loads itself (trusted certificates first, an intermediate in the bundle
// accepted as an anchor). Host names and the rest of the check stay with libcurl.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

struct x509_store_st;

namespace zelvik::net {

// One parsed bundle. Immutable once made; OpenSSL locks its own lookups, so connections on several
// threads may use it at once.
class CaStore {
public:
  // Nothing when the bundle (or the default one) cannot be read or holds no certificate: the
  // caller then leaves the bundle to libcurl, which reports the failure as it always did.
  static std::shared_ptr<const CaStore> load(const std::string& ca_file);
  ~CaStore();
  CaStore(const CaStore&) = delete;
  CaStore& operator=(const CaStore&) = delete;

  // The bundle name it was made from (empty: the default).
  const std::string& ca_file() const { return ca_file_; }
  // The OpenSSL store; a connection takes its own reference (SSL_CTX_set1_cert_store).
  x509_store_st* store() const { return store_; }

  // Points a libcurl easy handle at this store: libcurl reads no bundle of its own, and every new
  // TLS context of the handle verifies against the store (libcurl's SSL context hook). False when
  // libcurl refused an option (the handle must then not be used). The store must outlive the
  // handle's transfers.
  bool attach(void* easy) const;

private:
  CaStore(std::string ca_file, x509_store_st* store)
      : ca_file_(std::move(ca_file)), store_(store) {}
  std::string ca_file_;
  x509_store_st* store_;
};

// The stores already parsed, by bundle name: a managed record of the application, so that request
// after request reuses one parse. A bundle file that changed since (another inode, size or time)
// is parsed again, so a store is never used after its file changed. Thread-safe.
class CaStores {
public:
  std::shared_ptr<const CaStore> get(const std::string& ca_file);
  // How many times a bundle was parsed (for tests).
  std::size_t loads() const;

private:
  struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime_ns = 0;
    bool operator==(const Identity&) const = default;
  };
  static bool identify(const std::string& file, Identity& out);

  mutable std::mutex m_;
  std::string name_; // the one bundle kept (the client trusts one bundle per run)
  Identity identity_;
  std::shared_ptr<const CaStore> store_;
  std::size_t loads_ = 0;
};

} // namespace zelvik::net
