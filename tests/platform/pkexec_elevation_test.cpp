#include "platform/linux/pkexec_elevation.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelvik;
using namespace zelvik::platform;
using namespace zelvik::platform::linux_impl;
namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "zv-pkexec-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

fs::path script(const fs::path& p, const std::string& body) {
  std::ofstream(p) << "#!/bin/sh\n" << body;
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

std::vector<std::string> lines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);)
    out.push_back(l);
  return out;
}

PkexecOptions options(const std::string& pkexec) {
  PkexecOptions o;
  o.pkexec = pkexec;
  std::map<std::string, std::string> env = {
      {"DISPLAY", ":7"},
      {"XAUTHORITY", "/home/u/.Xauthority"},
      {"HOME", "/home/u"},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"}};
  o.getenv = [env](const std::string& n) -> std::optional<std::string> {
    auto it = env.find(n);
    return it == env.end() ? std::nullopt : std::optional(it->second);
  };
  return o;
}

} // namespace

TEST(PkexecElevation, CommandLineForwardsOnlyTheSessionVariables) {
  PkexecElevation e(options("/usr/bin/pkexec"));
  auto argv = e.command_line("/opt/zelvik/zelvik-vpn", {"rirezudiz://add/x y", "--opt=1"});
  ASSERT_TRUE(argv);
  EXPECT_EQ(*argv,
            (std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/env", "DISPLAY=:7",
                                      "XAUTHORITY=/home/u/.Xauthority",
                                      "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus",
                                      "/opt/zelvik/zelvik-vpn", "rirezudiz://add/x y", "--opt=1"}));
  // A relative path, or one that env would read as an assignment, is never launched.
  for (std::string bad : {"zelvik-vpn", "", "/opt/a=b/zelvik-vpn"})
    EXPECT_EQ(e.command_line(bad, {}), Result<std::vector<std::string>>(fail(kElevationRefused)))
        << bad;
}

TEST(PkexecElevation, LaunchOutcomes) {
  // pkexec stand-ins: one that records its arguments and becomes the program (as pkexec does once
  // the user agrees), and ones that end with pkexec's own refusal codes.
  TempDir dir;
  auto record = dir.path / "pkexec-argv";
  auto pidfile = dir.path / "pkexec-pid";
  auto agreeing = script(dir.path / "pkexec-ok", "echo $$ > '" + pidfile.string() +
                                                     "'\nprintf '%s\\n' \"$@\" > '" +
                                                     record.string() + "'\nexec \"$@\"\n");
  auto ran = dir.path / "target-ran";
  auto ending =
      script(dir.path / "ends-at-once", "printf '%s\\n' \"$@\" > '" + ran.string() + "'\n");
  // Keeps running in the shell itself (a builtin read on a FIFO) until the test lets it go.
  auto gate = dir.path / "gate";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  auto staying = script(dir.path / "stays-running",
                        "touch '" + ran.string() + "'\nread x < '" + gate.string() + "'\n");

  struct Case {
    const char* name;
    fs::path pkexec;
    fs::path target;
    bool started;
  };
  const Case cases[] = {
      {"program ends at once", agreeing, ending, true},
      {"program keeps running", agreeing, staying, true},
      {"dismissed", script(dir.path / "pkexec-126", "exit 126\n"), ending, false},
      {"not authorised", script(dir.path / "pkexec-127", "exit 127\n"), ending, false},
      {"no pkexec", dir.path / "absent", ending, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(ran);
    fs::remove(pidfile);
    PkexecElevation e(options(c.pkexec.string()));
    auto r = e.launch_elevated(c.target.string(), {"a b", "--zelvik-elevation-parent=5"});
    if (!c.started) {
      EXPECT_EQ(r, Status(fail(kElevationRefused)));
      EXPECT_FALSE(fs::exists(ran));
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(lines(record), (std::vector<std::string>{
                                 "/usr/bin/env", "DISPLAY=:7", "XAUTHORITY=/home/u/.Xauthority",
                                 "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus",
                                 c.target.string(), "a b", "--zelvik-elevation-parent=5"}));
    // The started program is this process's child: end and reap it.
    auto pid = std::stoi(lines(pidfile).at(0));
    if (c.target == staying)
      std::ofstream(gate) << "go\n";
    waitpid(pid, nullptr, 0);
    if (c.target == staying) {
      EXPECT_TRUE(fs::exists(ran));
    } else {
      EXPECT_EQ(lines(ran), (std::vector<std::string>{"a b", "--zelvik-elevation-parent=5"}));
    }
  }
}
