// contract-helper: the program the contract tests start, built for each system from this one file.
//   sleep                          sleeps (ten minutes at most), until it is ended
//   spawn-child <pid file>         starts `sleep` through the kill-on-close launcher, writes the
//                                  child's identifier to <pid file>, then sleeps
//   copy-stdin <out file>          copies its standard input, to its end, into <out file>
//   claim <identifier> <runtime dir> [args...]
//                                  claims the single instance: exit 0 when its arguments went to
//                                  the running primary, 1 on failure; as the primary it sleeps
#include "platform/instance_channel.h"
#include "platform/process.h"
#include "platform/process_job.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include "platform/win32/win32_text.h"

#include <fcntl.h>
#include <io.h>
#endif

namespace fs = std::filesystem;
using namespace zelvik;

namespace {

int sleep_until_ended() {
  std::this_thread::sleep_for(std::chrono::minutes(10));
  return 0;
}

// Written under another name and renamed, so a reader never sees half of it.
bool write_whole(const fs::path& to, const std::string& text) {
  auto tmp = to;
  tmp += ".part";
  {
    std::ofstream out(tmp, std::ios::binary);
    out << text;
    if (!out.flush())
      return false;
  }
  std::error_code ec;
  fs::rename(tmp, to, ec);
  return !ec;
}

int spawn_child(const fs::path& pid_file) {
  auto self = platform::make_system_processes()->current_executable();
  if (!self)
    return 1;
  auto launcher = platform::make_system_launcher();
  auto child = launcher->spawn({fs::path(*self), {"sleep"}, {}, {}});
  if (!child || !write_whole(pid_file, std::to_string((*child)->pid())))
    return 1;
  sleep_until_ended();
  return 0;
}

int copy_stdin(const fs::path& out_file) {
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  std::string all((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  return write_whole(out_file, all) ? 0 : 1;
}

int claim(const std::vector<std::string>& argv) {
  std::vector<std::string> args = {argv[0]};
  args.insert(args.end(), argv.begin() + 4, argv.end());
  auto c = platform::claim_single_instance(argv[2], argv[3], {args, fs::current_path().string()},
                                           [](platform::SecondStart) {});
  if (!c) {
    std::fprintf(stderr, "%s\n", c.error().c_str());
    return 1;
  }
  if (c->primary)
    return sleep_until_ended();
  return 0;
}

int run(const std::vector<std::string>& argv) {
  std::string mode = argv.size() > 1 ? argv[1] : "";
  if (mode == "sleep")
    return sleep_until_ended();
  if (mode == "spawn-child" && argv.size() == 3)
    return spawn_child(argv[2]);
  if (mode == "copy-stdin" && argv.size() == 3)
    return copy_stdin(argv[2]);
  if (mode == "claim" && argv.size() >= 4)
    return claim(argv);
  std::fprintf(stderr, "contract-helper: unknown mode\n");
  return 2;
}

} // namespace

#if defined(_WIN32)
// The wide entry point (-municode): the arguments as the command line holds them, not in the
// ANSI code page that main() would get them in.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i)
    args.push_back(platform::win32::narrow(argv[i]).value_or(""));
  return run(args);
}
#else
int main(int argc, char** argv) {
  return run(std::vector<std::string>(argv, argv + argc));
}
#endif
