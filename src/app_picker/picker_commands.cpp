#include "app_picker/picker_commands.h"

#include "app_picker/app_list.h"
#include "app_picker/chosen_path.h"
#include "lib/shell_platform.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>

namespace zelvik::app_picker {

namespace asio = boost::asio;
using lib::Answer;

namespace {

// Waits for the dialog's answer without holding a thread: the completion resumes the task on its
// own executor.
fw::Task<Result<std::optional<std::string>>> ask_dialog(platform::ExecutableDialog& dialog) {
  using Outcome = Result<std::optional<std::string>>;
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(Outcome)>(
      [&dialog](auto handler) {
        auto ex = asio::get_associated_executor(handler);
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        dialog.choose([shared, ex](Outcome r) mutable {
          asio::post(ex,
                     [shared, r = std::move(r)]() mutable { std::move (*shared)(std::move(r)); });
        });
      },
      asio::use_awaitable);
}

} // namespace

void register_picker_commands(lib::CommandTable& table) {
  table.add({"running_applications", lib::Mode::Async, lib::failure(),
             [](const lib::CommandInput& in) -> Result<lib::Body> {
               ZV_TRY(auto shell, in.state<lib::ShellPlatform>("shell"));
               return lib::async_body([shell, &app = in.app]() -> fw::Task<Answer> {
                 auto names = co_await app.runtime().run_blocking(
                     [shell]() -> Result<std::vector<std::string>> {
                       ZV_TRY(auto snap, shell->process_tools->snapshot());
                       return running_application_names(snap, shell->processes->current_pid());
                     });
                 if (!names)
                   co_return lib::failure();
                 co_return lib::ok(OJson(*names));
               });
             }});
  table.add({"choose_executable", lib::Mode::Async, lib::failure(),
             [](const lib::CommandInput& in) -> Result<lib::Body> {
               ZV_TRY(auto shell, in.state<lib::ShellPlatform>("shell"));
               return lib::async_body(
                   [shell, &app = in.app, window = in.window]() -> fw::Task<Answer> {
                     if (!shell->dialog || !app.window(window))
                       co_return lib::failure();
                     auto picked = co_await ask_dialog(*shell->dialog);
                     if (!picked)
                       co_return lib::failure();
                     if (!*picked)
                       co_return lib::ok();
                     auto path = co_await app.runtime().run_blocking(
                         [p = **picked] { return finish_chosen_path(p, system_path_queries()); });
                     if (!path)
                       co_return lib::failure();
                     co_return lib::ok(OJson(*path));
                   });
             }});
}

} // namespace zelvik::app_picker
