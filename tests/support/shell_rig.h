#pragma once
// An assembled application for shell tests: test configuration, a temporary data folder, a
// recording window, fakes for elevation, processes, tray, process tools and the desktop, and the
// events the application emitted.
#include "fakes/fake_startup_os.h"
#include "fakes/shell_fakes.h"
#include "framework/application.h"
#include "framework/runtime.h"
#include "framework/commands.h"
#include "platform/shell_platform.h"
#include "temp_dir.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelvik::test {

struct ShellRig {
  // `args` become the application's process arguments (program path first).
  explicit ShellRig(std::vector<std::string> args = {"/opt/zelvik/zelvik-vpn"},
                    bool with_tray = true);
  ~ShellRig();

  std::vector<std::string> events();    // names in order
  std::optional<int> exit_code() const; // the last exit request
  // Runs one command through the dispatcher and answers {ok, value}.
  std::pair<bool, OJson> call(const std::string& name, const Json& args = Json::object());

  TempDir data{"zelvik-shell-data"};
  fw::Runtime runtime{1, 1};
  std::shared_ptr<fakes::FakeElevation> elevation = std::make_shared<fakes::FakeElevation>();
  std::shared_ptr<fakes::FakeProcesses> processes = std::make_shared<fakes::FakeProcesses>();
  std::shared_ptr<fakes::ScriptedProcessTools> tools =
      std::make_shared<fakes::ScriptedProcessTools>();
  std::shared_ptr<fakes::FakeTrayHost> tray = std::make_shared<fakes::FakeTrayHost>();
  std::shared_ptr<fakes::RecordingDesktop> desktop = std::make_shared<fakes::RecordingDesktop>();
  std::shared_ptr<fakes::RecordingWindow> window = std::make_shared<fakes::RecordingWindow>();
  std::shared_ptr<platform::ShellPlatform> shell = std::make_shared<platform::ShellPlatform>();
  std::optional<fw::Application> app;

private:
  mutable std::mutex m_;
  std::vector<std::string> events_;
  std::optional<int> exit_;
};

} // namespace zelvik::test
