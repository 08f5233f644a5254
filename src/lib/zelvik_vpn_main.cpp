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

int main(int argc, char** argv) {
  return zelvik::lib::run_gtk_client(argc, argv);
}
