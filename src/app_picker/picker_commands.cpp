#include "app_picker/picker_commands.h"

#include "app_picker/app_list.h"
#include "app_picker/chosen_path.h"
#include "platform/shell_platform.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>

namespace zelvik::app_picker {

namespace asio = boost::asio;
using fw::Answer;

namespace {

// Waits for the dialog's answer without holding a thread: the completion resumes the task on its
// own executor. The picked path is checked where the dialog answers (a few file look-ups). The
// answer crosses the resumption as a shared pointer: g++ 12 relocates values through that
// boundary bitwise, which breaks short strings.
using Picked = Result<std::optional<std::string>>;

fw::Task<std::shared_ptr<const Picked>> ask_dialog(platform::ExecutableDialog& dialog) {
  auto initiate = [&dialog](auto handler) {
    auto ex = asio::get_associated_executor(handler);
    auto shared = std::make_shared<decltype(handler)>(std::move(handler));
    dialog.choose([shared, ex](Picked r) mutable {
      if (r && *r) {
        auto path = finish_chosen_path(**r, system_path_queries());
        r = path ? Picked(std::optional<std::string>(*path)) : Picked(fail(path.error()));
      }
      auto answer = std::make_shared<const Picked>(std::move(r));
      asio::post(ex, [shared, answer]() mutable { std::move (*shared)(answer); });
    });
  };
  auto answer =
      asio::async_initiate<const asio::use_awaitable_t<>&, void(std::shared_ptr<const Picked>)>(
          std::move(initiate), asio::use_awaitable);
  co_return co_await std::move(answer);
}

} // namespace

void register_picker_commands(fw::CommandTable& table) {
  table.add({"running_applications", fw::Mode::Async, fw::failure(),
             [](const fw::CommandInput& in) -> Result<fw::Body> {
               ZV_TRY(auto shell, in.state<platform::ShellPlatform>("shell"));
               return fw::async_body([shell, &app = in.app]() -> fw::Task<Answer> {
                 auto job = [&shell]() -> Result<std::vector<std::string>> {
                   ZV_TRY(auto snap, shell->process_tools->snapshot());
                   return running_application_names(snap, shell->processes->current_pid());
                 };
                 auto names = co_await app.runtime().run_blocking(job);
                 if (!names)
                   co_return fw::failure();
                 co_return fw::ok(OJson(*names));
               });
             }});
  table.add({"choose_executable", fw::Mode::Async, fw::failure(),
             [](const fw::CommandInput& in) -> Result<fw::Body> {
               ZV_TRY(auto shell, in.state<platform::ShellPlatform>("shell"));
               return fw::async_body(
                   [shell, &app = in.app, window = in.window]() -> fw::Task<Answer> {
                     if (!shell->dialog || !app.window(window))
                       co_return fw::failure();
                     auto asking = ask_dialog(*shell->dialog);
                     auto picked = co_await std::move(asking);
                     if (!*picked)
                       co_return fw::failure();
                     if (!**picked)
                       co_return fw::ok();
                     co_return fw::ok(OJson(***picked));
                   });
             }});
}

} // namespace zelvik::app_picker
