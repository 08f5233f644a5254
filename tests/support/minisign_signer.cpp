/*
 * Drives the minisign command line tool to create one key pair per signer and to sign data with
 * it. Inputs and results pass through files in the signer's temporary directory, and any failed
 * run aborts the program.
 */
#include "minisign_signer.h"

#include "child_process.h"
#include "util/base64.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace zelvik::test {
namespace {

void run_or_abort(const std::vector<std::string>& argv) {
  Child c(argv);
  (void)c.read_all();
  // Output is read to its end first, since a child stuck on a full pipe would never exit.
  const int status = c.wait();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "minisign failed: %s\n", argv[1].c_str());
    std::abort();
  }
}

} // namespace

MinisignSigner::MinisignSigner() {
  if (!on_path("minisign")) {
    std::fprintf(stderr, "the minisign tool is missing (scripts/bootstrap installs it)\n");
    std::abort();
  }
  run_or_abort({"minisign", "-G", "-W", "-p", (dir_ / "key.pub").string(), "-s",
                (dir_ / "key.sec").string()});
}

std::string MinisignSigner::pubkey_base64() const {
  return util::encode_base64(read_file(dir_ / "key.pub"));
}

std::string MinisignSigner::sign(const std::string& data, const std::string& trusted_comment,
                                 bool legacy) const {
  // Shared by all signers and atomic, so concurrent calls get separate files: data-0, data-1.
  static std::atomic<int> counter{0};
  const auto file = dir_ / ("data-" + std::to_string(counter++));
  write_file(file, data);
  std::vector<std::string> argv{"minisign", "-S", "-s", (dir_ / "key.sec").string(), "-m",
                                file.string(), "-t", trusted_comment};
  // Inserted after "-S", giving minisign -S -l -s and so on.
  if (legacy)
    argv.insert(argv.begin() + 2, "-l");
  run_or_abort(argv);
  return util::encode_base64(read_file(file.string() + ".minisig"));
}

} // namespace zelvik::test
