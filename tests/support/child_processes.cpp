/*
 * Walks the numbered and other entries of /proc, parses each readable stat line and counts those
 * whose parent is this process and whose command name matches exactly.
 */
#include "child_processes.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace zelvik::test {

int count_children_named(const std::string& comm) {
  int n = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream in(entry.path() / "stat");
    std::string line;
    if (!std::getline(in, line))
      continue;
    // pid (comm) state ppid ...; comm may hold spaces, so split at the last ')'.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
      continue;
    // Skips the ")" and the space after it: "7 (a b) S 3" leaves "S 3".
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid == ::getpid() && line.substr(open + 1, close - open - 1) == comm)
      ++n;
  }
  return n;
}

} // namespace zelvik::test
