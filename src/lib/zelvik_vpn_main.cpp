// zelvik-vpn: the client. Start-up order (lib/gtk/gtk_client.h):
//   1. the generated context (configuration and embedded page) is built on a thread with an 8 MiB
//      stack; a failure prints one line and exits with 101;
//   2. an elevated relaunch waits for its parent; a non-elevated start carrying only an import
//      link hands it to a running elevated instance and ends with 0;
//   3. a later start of the same user hands its arguments to the running instance and ends with 0;
//   4. the application is assembled (managed state, commands, desktop pieces), its main window
//      created and the set-up step run (crash repair, tray, deep links, window shown or not);
//   5. the GTK loop runs until the application exits; the exit steps stop the relay and the core;
//      the requested code is the process's exit code.
#include "lib/gtk/gtk_client.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr const char* usage =
    "usage: zelvik-vpn [--minimized] [rirezudiz://add/...]\n"
    "\n"
    "Zelvik VPN: imports the service's subscription, probes its servers and connects through the\n"
    "proxy core (zelvik-core beside this program, or in its binaries/ folder).\n"
    "\n"
    "  --minimized          start in the tray, without showing the window\n"
    "  rirezudiz://add/...  a subscription link to import (handed to the running client, if any)\n"
    "  --help               print this text and exit\n";

} // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
  }
  return zelvik::lib::run_gtk_client(argc, argv);
}
