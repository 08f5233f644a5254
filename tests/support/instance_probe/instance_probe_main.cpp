// zelvik-instance-probe <runtime dir> <identifier> [args...]
#include "platform/instance_channel.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// Arguments from the third on are passed along behind argv[0]: `probe /run/x app --a` claims "app"
// in /run/x with {argv[0], "--a"}.
int main(int argc, char** argv) {
  if (argc < 3)
    return 2;
  std::vector<std::string> args = {argv[0]};
  for (int i = 3; i < argc; ++i)
    args.emplace_back(argv[i]);
  auto claim = zelvik::platform::claim_single_instance(
      argv[2], argv[1], {args, std::filesystem::current_path().string()},
      [](zelvik::platform::SecondStart) {});
  if (!claim) {
    std::fprintf(stderr, "%s\n", claim.error().c_str());
    return 1;
  }
  std::printf("%s\n", claim->primary ? "primary" : "forwarded");
  // Piped stdout is fully buffered, so without the flush a waiting reader would see nothing while
  // the primary pauses.
  std::fflush(stdout);
  if (claim->primary)
    ::pause();
  return 0;
}
