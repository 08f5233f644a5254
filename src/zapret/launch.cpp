#include "zapret/launch.h"

#include "zapret/batch.h"
#include "zapret/profiles.h"
#include "zapret/zapret_errors.h"

#include <fstream>
#include <thread>

namespace zelvik::zapret {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> read_head(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string bytes(kBatchReadCap, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad())
    return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

} // namespace

LaunchResult launch_profile(const fs::path& folder, std::string_view profile,
                            const LaunchSeams& seams) {
  if (!is_profile(profile))
    return fail(errors::unknown_profile());
  auto bytes = read_head(folder / (std::string(profile) + ".bat"));
  if (!bytes)
    return fail(errors::profile_unreadable());
  auto command = parse_profile_batch(*bytes, seams.media_domain);
  if (!command)
    return fail(errors::profile_unreadable());
  // The engine name comes from a fixed list, so the program is always a file of this bin folder.
  platform::ProcessSpec spec;
  spec.executable = folder / "bin" / command->engine;
  spec.args = std::move(command->args);
  spec.working_dir = folder / "bin";
  auto child = seams.launcher->spawn(spec);
  if (!child)
    return fail(errors::failed());
  (*child)->close_stdin();
  if (seams.sleep)
    seams.sleep(seams.settle);
  else
    std::this_thread::sleep_for(seams.settle);
  if ((*child)->state() != platform::ChildState::Running) {
    (*child)->kill_and_wait();
    return fail(errors::failed());
  }
  return std::move(*child);
}

} // namespace zelvik::zapret
