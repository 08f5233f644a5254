#pragma once
// A certificate authority made at test time: a CA certificate and one server certificate (for
// 127.0.0.1, ::1, localhost and any extra names given), written as PEM files to a fresh temporary
// folder that is removed with the object.
#include <filesystem>
#include <string>
#include <vector>

namespace zelvik::test {

class TestCa {
public:
  // Stops the test (gtest fatal failure is not usable here, so it aborts) when OpenSSL fails.
  // `expired`: the server certificate's validity ended yesterday (the CA's has not).
  explicit TestCa(const std::vector<std::string>& extra_dns_names = {}, bool expired = false);
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::string ca_file() const { return (dir_ / "ca.pem").string(); }
  std::string cert_file() const { return (dir_ / "server.pem").string(); }
  std::string key_file() const { return (dir_ / "server.key").string(); }

  // One CA per test process, with the names the suites of this tree use.
  static const TestCa& shared();

private:
  std::filesystem::path dir_;
};

// A bundle as large as a user's machine trusts, written to `dir`: the system's roots, then the CA
// certificate of `ca`. Its path.
std::string write_system_sized_bundle(const TestCa& ca, const std::filesystem::path& dir);

// Host names under which the shared CA's server certificate is valid (besides the loopback ones).
const std::vector<std::string>& test_host_names();

} // namespace zelvik::test
