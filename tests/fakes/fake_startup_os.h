/*
 * Tests fill in the public fields first, run the start-up code, then read the recorded vectors.
 * The classes share no state, so a pid has to be described separately wherever it will be looked
 * up. A lookup with no entry fails or answers empty instead of making up a value. Nothing here
 * takes a lock.
 */
#pragma once
// A scripted system for start-up decisions: elevation, processes, instance discovery, message
// boxes and the device, each answering what the test set and recording what it was asked.
#include "platform/device.h"
#include "platform/dialogs.h"
#include "platform/elevation.h"
#include "platform/process.h"
#include "platform/single_instance.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvik::fakes {

class FakeElevation final : public platform::Elevation {
public:
  bool elevated = false;
  bool launch_ok = true;
  struct Launch {
    std::string exe;
    std::vector<std::string> args;
  };
  std::vector<Launch> launches;

  bool is_elevated() override { return elevated; }
  Status launch_elevated(const std::string& exe, const std::vector<std::string>& args) override {
    // Recorded before the outcome is chosen, so a refused launch still shows up in launches.
    launches.push_back({exe, args});
    if (!launch_ok)
      return fail(platform::kElevationRefused);
    return {};
  }
};

class FakeProcesses final : public platform::Processes {
public:
  std::uint32_t pid = 4242;
  // Answers of current_executable, one per call; the last one repeats. Empty string = failure.
  std::vector<std::string> own_exe = {"/opt/zelvik/zelvik-vpn"};
  std::map<std::uint32_t, std::string> images; // absent = failure
  std::map<std::uint32_t, bool> elevated;      // absent = failure
  std::vector<std::pair<std::uint32_t, std::chrono::milliseconds>> waits;

  std::uint32_t current_pid() override { return pid; }
  Result<std::string> current_executable() override {
    // The index is clamped to the last entry: with {"/a", ""} the first call gives "/a" and later
    // ones fail. The empty list is tested first because size() - 1 would wrap around.
    std::string e = own_exe.empty() ? "" : own_exe[std::min(exe_calls_, own_exe.size() - 1)];
    // Failed calls advance the script too, so {"", "/a"} fails once and then succeeds.
    ++exe_calls_;
    if (e.empty())
      return fail("no own executable");
    return e;
  }
  Result<bool> wait_for_exit(std::uint32_t p, std::chrono::milliseconds timeout) override {
    // Returns at once; the timeout is only recorded, and the process always counts as gone.
    waits.emplace_back(p, timeout);
    return true;
  }
  Result<std::string> image_path(std::uint32_t p) override {
    if (auto it = images.find(p); it != images.end())
      return it->second;
    return fail("no image");
  }
  Result<bool> is_process_elevated(std::uint32_t p) override {
    if (auto it = elevated.find(p); it != elevated.end())
      return it->second;
    return fail("no token");
  }

private:
  std::size_t exe_calls_ = 0;
};

class FakeDiscovery final : public platform::InstanceDiscovery {
public:
  std::optional<std::uint32_t> primary;
  std::vector<std::string> asked;
  std::optional<std::uint32_t> find_primary(std::string_view identifier) override {
    // Stores an owned copy, since the view may not outlive the call.
    asked.emplace_back(identifier);
    return primary;
  }
};

class FakeDialogs final : public platform::Dialogs {
public:
  std::vector<std::pair<std::string, std::string>> shown; // text, caption
  void message_box(std::string_view text, std::string_view caption) override {
    shown.emplace_back(text, caption);
  }
};

class FakeDevice final : public platform::Device {
public:
  // Left unset, each of these answers as a value the system could not supply.
  std::optional<std::string> id, host, version;
  std::string os_name = "Windows";
  std::optional<std::string> machine_id() override { return id; }
  std::optional<std::string> host_name() override { return host; }
  std::string os() override { return os_name; }
  std::optional<std::string> os_version() override { return version; }
  std::string arch() override { return "x86_64"; }
};

} // namespace zelvik::fakes
