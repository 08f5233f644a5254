#pragma once
// Other processes by name: the snapshot the application picker lists, and the removal of a core
// an earlier run left behind. Windows walks a Toolhelp snapshot and runs tasklist/taskkill from
// the system folder by absolute path; Linux reads /proc and signals with kill(2), no tool run.
#include "util/result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelvik::platform {

struct ProcessEntry {
  std::uint32_t pid = 0;
  std::string name;       // the executable's file name as UTF-8
  bool valid_text = true; // false when the system's name was not valid text
};

struct ProcessSnapshot {
  std::vector<ProcessEntry> entries;
  bool complete = true; // false: the walk stopped on an error before its end
};

class ProcessTools {
public:
  virtual ~ProcessTools() = default;
  virtual Result<ProcessSnapshot> snapshot() = 0;
  // Ends `pid` when it is a zelvik-core process of one of the allowed users; answers whether it
  // was one and got the signal. Any other process, and any other user's, is left alone.
  virtual bool kill_if_core(std::uint32_t pid) = 0;
};

// Allowed users: the own real user and, when started through pkexec, the invoking user (the owner
// of the data folder this copy uses).
std::shared_ptr<ProcessTools> make_system_process_tools();
// The same tools with the given allowed real user ids.
std::shared_ptr<ProcessTools> make_process_tools_for(std::vector<unsigned> owner_uids);

// --- the Windows tool rules, kept here as pure text so that they are tested on every system ---

// <system root>\System32\<tool>; never a bare name that the search order could resolve.
std::string windows_system_tool(std::string_view system_root, std::string_view tool);
// tasklist's arguments for one pid, each its own argument: /FI, "PID eq <pid>", /NH.
std::vector<std::string> tasklist_arguments(std::string_view pid);
// taskkill's arguments: /PID, <pid>, /F.
std::vector<std::string> taskkill_arguments(std::string_view pid);
// Whether tasklist's standard output (decoded as UTF-8 with replacement) names the core.
bool tasklist_names_core(std::string_view stdout_bytes);

} // namespace zelvik::platform
