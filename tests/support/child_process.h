#pragma once
// Test programs started as real child processes, with a pipe on their standard output.
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zelvik::test {

class Child {
public:
  // argv[0] is looked up on PATH when it has no "/"; `env` entries "NAME=value" replace or add to
  // the test's environment, "NAME" alone removes it.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Reads up to n bytes of standard output (fewer at its end).
  std::string read(std::size_t n);
  std::string read_all();
  // One line of standard output without its end; empty at the end of the output.
  std::string read_line();
  // The first line that `wanted` accepts, the lines before it dropped; empty when the output
  // ends first.
  std::string read_line_until(const std::function<bool(const std::string&)>& wanted);
  void kill(int sig);
  // The exit status as waitpid reports it.
  int wait();
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool waited_ = false;
  int status_ = 0;
};

// Whether a program is on PATH.
bool on_path(const std::string& program);

// A helper program built in tests/support/<folder>: beside the test programs, in support/<folder>.
std::filesystem::path support_program(const std::string& folder, const std::string& name);

} // namespace zelvik::test
