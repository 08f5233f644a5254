#include "update/update_commands.h"

#include "core/core_manager.h"
#include "framework/app_flags.h"
#include "proxy/system_proxy.h"
#include "update/updater.h"

namespace zelvik::update {

namespace {

using fw::Answer;
using fw::CommandInput;
using fw::failure;
using fw::Mode;
using fw::ok;

Answer to_answer(Result<OJson, std::string> r) {
  return r ? ok(std::move(*r)) : failure(OJson(r.error()));
}

Answer to_answer(Result<void, std::string> r) {
  return r ? ok() : failure(OJson(r.error()));
}

} // namespace

std::optional<std::filesystem::path> update_restart_path(const fw::Application& app) {
  if (app.paths().data.empty())
    return std::nullopt;
  return app.paths().data / "update.restart";
}

void register_update_commands(fw::CommandTable& table) {
  table.add({"updater_enabled", Mode::Sync, failure(), [](const CommandInput& in) -> Result<fw::Body> {
               ZV_TRY(auto updates, in.state<Updates>("updates"));
               return fw::sync_body([updates] { return ok(updates->enabled); });
             }});
  table.add({"updater_check", Mode::Async, failure(OJson(kCheckFailed)),
             [](const CommandInput& in) -> Result<fw::Body> {
               ZV_TRY(auto updates, in.state<Updates>("updates"));
               auto& app = in.app;
               return fw::async_body([&app, updates]() -> fw::Task<Answer> {
                 const std::string running = app.config().version;
                 auto job = [&] { return check_for_update(*updates, running); };
                 co_return to_answer(co_await app.runtime().run_blocking(job));
               });
             }});
  table.add({"updater_download", Mode::Async, failure(OJson(kDownloadFailed)),
             [](const CommandInput& in) -> Result<fw::Body> {
               ZV_TRY(auto updates, in.state<Updates>("updates"));
               auto& app = in.app;
               return fw::async_body([&app, updates]() -> fw::Task<Answer> {
                 auto job = [&] {
                   return download_update(*updates, [&app](const OJson& progress) {
                     app.emit("updater-progress", progress); // a failed emit is dropped
                   });
                 };
                 co_return to_answer(co_await app.runtime().run_blocking(job));
               });
             }});
  table.add({"updater_install", Mode::Async, failure(OJson(kActionFailed)),
             [](const CommandInput& in) -> Result<fw::Body> {
               ZV_TRY(auto updates, in.state<Updates>("updates"));
               ZV_TRY(auto core, in.state<core::CoreManager>("core"));
               ZV_TRY(auto flags, in.state<fw::Flags>("flags"));
               auto& app = in.app;
               return fw::async_body([&app, updates, core, flags]() -> fw::Task<Answer> {
                 InstallSteps steps;
                 steps.stop_connection = [core] {
                   core->stop();
                   if (const auto& store = core->environment().proxy_store)
                     proxy::restore_system_proxy_if_marked(core->environment().data_dir, *store);
                 };
                 steps.quitting = &flags->quitting;
                 steps.marker = update_restart_path(app);
                 auto job = [&] { return install_update(*updates, steps); };
                 Result<void, std::string> answer = fail(std::string(kActionFailed));
                 try {
                   answer = co_await app.runtime().run_blocking(job);
                 } catch (...) {
                   flags->quitting.store(false); // the blocking task itself failed
                 }
                 co_return to_answer(std::move(answer));
               });
             }});
}

} // namespace zelvik::update
