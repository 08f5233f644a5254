// The stand-in Zapret engine: what the client relies on from winws on its command line. Every
// argument must be an option ("--..."), otherwise it exits with status 2 as the engine does on a
// bad command line. Options the stand-in understands besides ignoring the rest:
//   --fake-exit              exit 1 at once (as when the packet driver cannot be loaded)
//   --fake-die-after=<ms>    run that long, then exit 1
// Otherwise it runs until it is killed.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
  long die_after = -1;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (!a.starts_with("--"))
      return 2;
    if (a == "--fake-exit")
      return 1;
    if (a.starts_with("--fake-die-after="))
      die_after = std::strtol(argv[i] + std::strlen("--fake-die-after="), nullptr, 10);
  }
  if (die_after >= 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(die_after));
    return 1;
  }
  for (;;)
    ::pause();
}
