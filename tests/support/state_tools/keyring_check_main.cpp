// zelvik-keyring-check keyring|fallback <data folder>: seals with the system's sealing and checks
// where the key went: the Secret Service ("keyring"), or the key file when none answers
// ("fallback"). A second, fresh instance must open the blob. Prints "ok" on success.
#include "platform/linux/user_protected_data.h"
#include "platform/protected_data.h"
#include "util/secure_buffer.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {
int refuse(const char* why) {
  std::printf("%s\n", why);
  return 1;
}
} // namespace

int main(int argc, char** argv) {
  using namespace zelvik;
  if (argc != 3)
    return refuse("usage: zelvik-keyring-check keyring|fallback <dir>");
  const std::string mode = argv[1];
  const std::filesystem::path dir = argv[2];
  const std::string app_id = "test.zelvik.keyring";
  auto blob = platform::system_protected_data(app_id, dir)->seal(util::as_bytes("hello"));
  if (!blob)
    return refuse(blob.error().c_str());
  const bool want_keyring = mode == "keyring";
  if ((*blob)[0] !=
      (want_keyring ? platform::linux_impl::kKeyringSealed : platform::linux_impl::kKeyFileSealed))
    return refuse("sealed with the other key holder");
  auto opened = platform::system_protected_data(app_id, dir)->unseal(*blob);
  if (!opened || util::as_text(*opened) != "hello")
    return refuse("a fresh instance cannot open the blob");
  struct stat st {};
  bool key_file = ::stat((dir / "sealing.key").c_str(), &st) == 0;
  if (key_file == want_keyring)
    return refuse(want_keyring ? "a key file was written" : "no key file");
  if (key_file && ((st.st_mode & 0777) != 0600 || st.st_size != 32))
    return refuse("the key file is not private or not 32 bytes");
  std::printf("ok\n");
  return 0;
}
