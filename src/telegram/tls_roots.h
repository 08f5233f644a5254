#pragma once
// The roots the relay's TLS connections to Telegram trust: a copy of the Mozilla CA list built into
// the program. The system's certificate store is never consulted.
#include <memory>
#include <string_view>
#include <vector>

typedef struct x509_store_st X509_STORE;

namespace zelvik::telegram {

struct BuiltInRoot {
  std::string_view name; // the file name the certificate came from
  std::string_view pem;
};

// Generated at build time (cmake/tls_roots.cmake).
const std::vector<BuiltInRoot>& built_in_root_pems();

// The built-in roots as one store, parsed once and never changed afterwards; shared into every
// fresh TLS configuration.
std::shared_ptr<X509_STORE> built_in_roots();

// A store of the given PEM certificates (tests: a CA made at test time). Null when none parses.
std::shared_ptr<X509_STORE> store_from_pem(std::string_view pem);

} // namespace zelvik::telegram
