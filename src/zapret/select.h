#pragma once
// The blocking body of a Zapret start: end any leftover run, start the chosen profile's engine,
// or for the automatic name try profiles one by one and score each by the service checks, then
// register the engine with the core manager as the `dpi` run. A stop from elsewhere (the
// generation moves) cancels the start; the protected folder is deleted on every failure and
// belongs to the core manager after a success.
#include "core/command_error.h"
#include "core/core_manager.h"
#include "platform/protected_folder.h"
#include "zapret/launch.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvik::zapret {

inline constexpr int kFullScore = 17;
inline constexpr int kGoodScore = 12;
inline constexpr int kTriesBeforeEarlyStop = 3;
inline constexpr std::string_view kLimitedServices = "limited_services";

// The profile that did well last, for this process run only.
class RememberedProfile {
public:
  std::optional<std::string> get() const;
  void set(std::string name);

private:
  mutable std::mutex m_;
  std::optional<std::string> name_;
};

// The remembered profile, then the preferred ones, then the table: each of the 24 names once.
std::vector<std::string> candidate_list(const std::optional<std::string>& remembered);

struct StartSeams {
  // Launches a profile from the folder (launch_profile in the program).
  std::function<LaunchResult(const std::filesystem::path& folder, std::string_view profile)>
      launch;
  // The score (0-17) of the service checks with the given time limit per request.
  std::function<int(std::chrono::milliseconds per_request)> score;
  std::function<std::chrono::steady_clock::time_point()> now; // empty: the steady clock
  std::chrono::milliseconds budget{32000};
  std::chrono::milliseconds check_limit{3000};
};

Result<core::CoreStatus, core::CommandError> start_zapret(core::CoreManager& manager,
                                                          std::string_view profile,
                                                          platform::ProtectedFolder folder,
                                                          RememberedProfile& remembered,
                                                          const StartSeams& seams);

} // namespace zelvik::zapret
