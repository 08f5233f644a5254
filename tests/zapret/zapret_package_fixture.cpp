#include "zapret_package_fixture.h"

#include "support/temp_dir.h"
#include "zapret/profiles.h"

namespace zelvik::test {

std::string stand_in_engine_bytes() {
  return read_file(std::string(ZELVIK_BINARY_DIR) + "/binaries/fake-winws");
}

std::string top(const std::string& rest) {
  return "zapret-discord-youtube-2.0.0/" + rest;
}

std::string batch_file(const std::string& engine, const std::vector<std::string>& option_lines) {
  std::string s = "@echo off\r\n"
                  "chcp 65001 > nul\r\n"
                  ":: 65001 - UTF-8\r\n"
                  "\r\n"
                  "cd /d \"%~dp0\"\r\n"
                  "call service.bat status_zapret\r\n"
                  "call service.bat load_game_filter\r\n"
                  "echo:\r\n"
                  "\r\n"
                  "set \"BIN=%~dp0bin\\\"\r\n"
                  "set \"LISTS=%~dp0lists\\\"\r\n"
                  "cd /d %BIN%\r\n"
                  "\r\n"
                  "start \"zapret: %~n0\" /min \"%BIN%" +
                  engine + "\" ";
  for (std::size_t i = 0; i < option_lines.size(); ++i) {
    s += option_lines[i];
    s += i + 1 < option_lines.size() ? " ^\r\n" : "\r\n";
  }
  return s;
}

std::string profile_batch(const std::string& extra) {
  return batch_file(
      "winws.exe",
      {"--wf-tcp=80,443,2053,2083,2087,2096,8443,%GameFilterTCP% "
       "--wf-udp=443,19294-19344,50000-50100,%GameFilterUDP%",
       "--filter-udp=443 --hostlist=\"%LISTS%list-general.txt\" "
       "--hostlist=\"%LISTS%list-general-user.txt\" "
       "--hostlist-exclude=\"%LISTS%list-exclude-user.txt\" "
       "--ipset-exclude=\"%LISTS%ipset-exclude-user.txt\" --dpi-desync=fake "
       "--dpi-desync-repeats=6 --dpi-desync-fake-quic=\"%BIN%quic_initial_www_google_com.bin\" "
       "--new",
       "%YoutubeWSProfile%",
       "--filter-udp=%GameFilter% --ipset=\"%LISTS%ipset-all.txt\" --dpi-desync=fake "
       "--dpi-desync-autottl=2 --dpi-desync-any-protocol=1" +
           (extra.empty() ? std::string() : " " + extra)});
}

std::vector<TarEntry> package_entries(const std::map<std::string, std::string>& extra_options) {
  const std::string engine = stand_in_engine_bytes();
  std::vector<TarEntry> e = {
      tar_special(top(""), TarEntry::Kind::Dir),
      tar_special(top("bin/"), TarEntry::Kind::Dir),
      tar_file(top("bin/winws.exe"), engine, 0755),
      tar_file(top("bin/winws2.exe"), engine, 0755),
      tar_file(top("bin/WinDivert64.sys"), "driver", 0644),
      tar_file(top("bin/quic_initial_www_google_com.bin"), "quic", 0644),
      tar_file(top("lists/list-general.txt"), "discord.com\n", 0644),
      tar_file(top("lists/ipset-all.txt"), "203.0.113.0/24\n", 0644),
      tar_file(top("lua/wssize-compensate.lua"), "-- lua\n", 0644),
      tar_file(top("README.md"), "# readme\n", 0644),
      tar_file(top("service.bat"), "@echo off\r\n", 0644),
      tar_file(top("utils/x.exe"), "x", 0755),
      tar_file("other/general.bat", "outside", 0644),
  };
  for (auto name : zapret::profile_names()) {
    std::string n(name);
    auto it = extra_options.find(n);
    e.push_back(tar_file(top(n + ".bat"),
                         profile_batch(it == extra_options.end() ? "" : it->second)));
  }
  return e;
}

} // namespace zelvik::test
