#pragma once
// A minisign key pair made at test time with Debian's `minisign` tool (no password), signing in
// the tool's default prehashed form or in the legacy form (-l). Keys and signatures come back as
// the updater takes them: the Base64 text of the key file and of the signature file.
#include "temp_dir.h"

#include <string>

namespace zelvik::test {

class MinisignSigner {
public:
  MinisignSigner(); // aborts the test program when the tool is missing or fails
  std::string pubkey_base64() const;
  std::string sign(const std::string& data, const std::string& trusted_comment,
                   bool legacy = false) const;

private:
  TempDir dir_{"zelvik-minisign"};
};

} // namespace zelvik::test
