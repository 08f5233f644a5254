#include "zapret/select.h"

#include "zapret/profiles.h"
#include "zapret/zapret_errors.h"

#include <algorithm>

namespace zelvik::zapret {

namespace {

using Clock = std::chrono::steady_clock;
using ChildPtr = std::unique_ptr<platform::ChildProcess>;
using StartResult = Result<core::CoreStatus, core::CommandError>;

constexpr std::array<std::string_view, 8> kPreferred = {
    "general",         "general (ALT)",           "general (ALT3)",        "general (ALT5)",
    "general (ALT8)",  "general (ALT13)",         "general (FAKE TLS AUTO)", "general (SIMPLE FAKE)"};

// Stores the engine as the run of `start_generation`, or ends it when a stop came in between.
StartResult register_engine(core::CoreManager& manager, ChildPtr child,
                            platform::ProtectedFolder& folder, std::uint64_t start_generation,
                            std::optional<std::string> warning) {
  const auto& clock = manager.environment().unix_millis;
  auto run = manager.register_run(std::move(child), "dpi", 0, start_generation, false,
                                  clock ? clock() : 0, folder.release());
  if (!run)
    return fail(core::errors::cancelled()); // the engine is ended and the folder gone
  manager.watch_core_exit(*run);
  core::CoreStatus status = manager.status();
  status.warning = std::move(warning);
  return status;
}

struct Best {
  std::string profile;
  int score = -1;
};

} // namespace

std::optional<std::string> RememberedProfile::get() const {
  std::lock_guard lk(m_);
  return name_;
}

void RememberedProfile::set(std::string name) {
  std::lock_guard lk(m_);
  name_ = std::move(name);
}

std::vector<std::string> candidate_list(const std::optional<std::string>& remembered) {
  std::vector<std::string> out;
  auto add = [&out](std::string_view name) {
    if (is_profile(name) && std::find(out.begin(), out.end(), name) == out.end())
      out.emplace_back(name);
  };
  if (remembered)
    add(*remembered);
  for (auto n : kPreferred)
    add(n);
  for (auto n : profile_names())
    add(n);
  return out;
}

StartResult start_zapret(core::CoreManager& manager, std::string_view profile,
                         platform::ProtectedFolder folder, RememberedProfile& remembered,
                         const StartSeams& seams) {
  // `folder` is deleted on every return below unless registration took it.
  if (manager.status().running)
    return fail(errors::mode_busy());
  manager.stop();
  const std::uint64_t start_generation = manager.generation();

  if (profile != kAutoProfile) {
    ZV_TRY(ChildPtr child, seams.launch(folder.path(), profile));
    return register_engine(manager, std::move(child), folder, start_generation, std::nullopt);
  }

  auto now = [&seams] { return seams.now ? seams.now() : Clock::now(); };
  const auto deadline = now() + seams.budget;
  std::optional<Best> best;
  int tries = 0;
  for (const std::string& candidate : candidate_list(remembered.get())) {
    if (tries >= kTriesBeforeEarlyStop && best && best->score >= kGoodScore)
      break;
    if (manager.generation() != start_generation)
      return fail(core::errors::cancelled());
    if (now() >= deadline)
      break;
    ++tries;
    auto launched = seams.launch(folder.path(), candidate);
    if (!launched)
      continue; // a profile that does not start is only a lost try
    ChildPtr child = std::move(*launched);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now());
    int score = left > std::chrono::milliseconds(0)
                    ? seams.score(std::min(seams.check_limit, left))
                    : 0;
    if (child->state() != platform::ChildState::Running) {
      child->kill_and_wait();
      continue; // an engine that died during the checks says nothing about its profile
    }
    if (score >= kFullScore) {
      remembered.set(candidate);
      return register_engine(manager, std::move(child), folder, start_generation, std::nullopt);
    }
    if (!best || score > best->score)
      best = Best{candidate, score};
    child->kill_and_wait();
  }
  if (manager.generation() != start_generation)
    return fail(core::errors::cancelled());
  if (!best)
    return fail(errors::failed());
  if (best->score >= kGoodScore)
    remembered.set(best->profile);
  ZV_TRY(ChildPtr child, seams.launch(folder.path(), best->profile));
  return register_engine(manager, std::move(child), folder, start_generation,
                         std::string(kLimitedServices));
}

} // namespace zelvik::zapret
