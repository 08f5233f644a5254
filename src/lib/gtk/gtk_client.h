#pragma once
// The GTK client from process start to end, shared by zelvik-vpn and the test builds of the
// client: context on a large stack, start-up decisions, the single-instance claim (a later start
// hands its arguments to the primary and ends with 0), assembly with the desktop pieces, the main
// window, the set-up step, the loop, and the exit steps.
#include "framework/application.h"
#include "framework/gtk/web_view_window.h"

#include <filesystem>
#include <functional>

namespace zelvik::lib {

struct GtkClientHooks {
  // Runs on the GTK thread once the set-up has run, before the loop starts. Test builds only.
  std::function<void(fw::Application&, fw::gtk::WebViewWindow&)> after_setup;
  // A CA bundle the HTTP client trusts instead of the system's roots (AppPaths::ca_file), for a
  // test build against local TLS servers. Test builds only; empty in the client.
  std::filesystem::path ca_file;
};

int run_gtk_client(int argc, char** argv, const GtkClientHooks& hooks = {});

} // namespace zelvik::lib
