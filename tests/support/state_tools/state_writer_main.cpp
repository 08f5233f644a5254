// zelvik-state-writer <data folder> <first number>: stores writer_text(n) for n = first, first+1,
// ... until killed, and writes one byte to standard output after each completed write.
#include "lib/state_store.h"
#include "platform/protected_data.h"
#include "writer_text.h"

#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3)
    return 2;
  std::filesystem::path dir = argv[1];
  auto sealing = zelvik::platform::key_file_protected_data(dir);
  zelvik::lib::StateStorage storage{dir, *sealing};
  for (std::uint64_t n = std::stoull(argv[2]);; ++n) {
    if (auto r = zelvik::lib::write_state(storage, zelvik::test::writer_text(n)); !r) {
      std::fprintf(stderr, "write failed: %s\n", r.error().c_str());
      return 1;
    }
    if (::write(1, "w", 1) != 1)
      return 1;
  }
}
