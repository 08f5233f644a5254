/*
 * Makes a throwaway CA and a server certificate signed by it, and writes them as PEM files into a
 * temporary folder that the TestCa object owns. Each certificate is built unsigned, given its
 * extensions and signed last, because the signature covers all that came before. Failures that are
 * checked abort the process.
 */
#include "test_ca.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace zelvik::test {
namespace {

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "test CA: %s\n", what);
  std::abort();
}

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key make_key() {
  Key k(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  if (!k)
    die("key");
  return k;
}

// The issuer and subject go into the context because some values are computed from them: "hash" is
// derived from the subject's public key, which make_cert has already set.
void add_ext(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext || !X509_add_ext(cert, ext, -1))
    die("extension");
  // X509_add_ext stores a copy, so the extension is still ours to free.
  X509_EXTENSION_free(ext);
}

// Returns an unsigned certificate; a null issuer makes it name itself as issuer, as the CA does.
Cert make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, long serial) {
  Cert c(X509_new(), &X509_free);
  // The field counts from zero: 2 means X.509 version 3, which extensions require.
  X509_set_version(c.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial);
  // Starts an hour back, so a small clock difference does not make it not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), 7L * 24 * 3600);
  X509_set_pubkey(c.get(), key);
  X509_NAME* name = X509_get_subject_name(c.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                             -1, -1, 0);
  X509_set_issuer_name(c.get(), issuer ? X509_get_subject_name(issuer) : name);
  return c;
}

// Writes the certificate when there is one, otherwise the private key, unencrypted.
void write_pem(const std::filesystem::path& p, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(p.c_str(), "w");
  if (!f)
    die("file");
  const bool ok = cert ? PEM_write_X509(f, cert)
                       : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  if (!ok)
    die("pem");
}

} // namespace

TestCa::TestCa(const std::vector<std::string>& extra_dns_names, bool expired) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zelvik-ca-XXXXXX").string();
  if (!mkdtemp(tmpl.data()))
    die("temp folder");
  dir_ = tmpl;

  Key ca_key = make_key();
  Cert ca = make_cert(ca_key.get(), "Zelvik Test CA", nullptr, nullptr, 1);
  add_ext(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_ext(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  add_ext(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  if (!X509_sign(ca.get(), ca_key.get(), EVP_sha256()))
    die("sign CA");

  Key key = make_key();
  Cert cert = make_cert(key.get(), "localhost", ca.get(), ca_key.get(), 2);
  // Both ends move, from ten days ago to one day ago, so the period stays in order and is simply
  // over.
  if (expired) {
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -10L * 24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), -24L * 3600);
  }
  // Clients match the host against this list. An extra name "chat.test" appends ",DNS:chat.test".
  std::string san = "IP:127.0.0.1,IP:::1,DNS:localhost";
  for (const auto& n : extra_dns_names)
    san += ",DNS:" + n;
  add_ext(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_ext(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
  add_ext(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  add_ext(cert.get(), ca.get(), NID_subject_alt_name, san);
  if (!X509_sign(cert.get(), ca_key.get(), EVP_sha256()))
    die("sign server");

  // The CA's private key is not written and goes away with this constructor, so no further
  // certificate can be signed by this CA.
  write_pem(dir_ / "ca.pem", ca.get(), nullptr);
  write_pem(dir_ / "server.pem", cert.get(), nullptr);
  write_pem(dir_ / "server.key", nullptr, key.get());
}

TestCa::~TestCa() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string write_system_sized_bundle(const TestCa& ca, const std::filesystem::path& dir) {
  const auto out = dir / "system-and-test-ca.pem";
  std::ofstream file(out, std::ios::binary);
  std::ifstream roots("/etc/ssl/certs/ca-certificates.crt", std::ios::binary);
  // The newline makes the test CA's PEM header start on its own line even if the roots file lacks
  // a final one.
  file << roots.rdbuf() << "\n";
  std::ifstream test_ca(ca.ca_file(), std::ios::binary);
  file << test_ca.rdbuf();
  return out.string();
}

const std::vector<std::string>& test_host_names() {
  static const std::vector<std::string> names = {"sub.zelvik.test",
                                                 "static.probe.test",
                                                 "portal.probe.test",
                                                 "www.video.test",
                                                 "chat.test",
                                                 "web.tg.test",
                                                 "x.test",
                                                 "grok.test",
                                                 "www.instagram.test",
                                                 "www.facebook.test",
                                                 "evil.test",
                                                 "other.test"};
  return names;
}

const TestCa& TestCa::shared() {
  // Built on the first call, once even with several threads, and removed with its folder at normal
  // process exit.
  static const TestCa ca(test_host_names());
  return ca;
}

} // namespace zelvik::test
