#include "shell_rig.h"

#include "framework/generated_context.h"
#include "lib/assembly.h"

#include <future>

namespace zelvik::test {

ShellRig::ShellRig(std::vector<std::string> args, bool with_tray) {
  auto config = fw::parse_app_config(generated::app_config_json());
  fw::AppPaths paths;
  paths.data = data.path();
  paths.cache = data.path() / "cache";
  paths.executable = args.empty() ? "" : args.front();
  app.emplace(*config, paths, runtime);
  app->args = std::move(args);
  app->set_exit_handler([this](int code) {
    std::lock_guard lk(m_);
    exit_ = code;
  });
  app->bridge().add_event_sink([this](const std::string& message) {
    std::lock_guard lk(m_);
    events_.push_back(Json::parse(message)["event"].get<std::string>());
  });
  shell->elevation = elevation;
  shell->processes = processes;
  shell->process_tools = tools;
  shell->flag_files = platform::make_system_flag_files();
  if (with_tray)
    shell->tray = tray;
  shell->desktop = desktop;
  shell->exit_bound = std::chrono::milliseconds(5000);
  app->set_window(window);
  lib::assemble(*app, {.gui = with_tray, .shell = shell, .telegram_upstream_port = 0, .core_executable = std::nullopt});
  app->mark_running();
}

ShellRig::~ShellRig() {
  app->set_window(nullptr);
  runtime.shutdown();
}

std::vector<std::string> ShellRig::events() {
  std::lock_guard lk(m_);
  return events_;
}

std::optional<int> ShellRig::exit_code() const {
  std::lock_guard lk(m_);
  return exit_;
}

std::pair<bool, OJson> ShellRig::call(const std::string& name, const Json& args) {
  std::promise<std::pair<bool, OJson>> answer;
  auto reply = std::make_shared<fw::ReplyChannel>([&answer](bool ok, const OJson& v) {
    answer.set_value({ok, v});
  });
  auto fut = answer.get_future();
  app->bridge().route(fw::Call{name, args, "main", reply});
  reply.reset();
  return fut.get();
}

} // namespace zelvik::test
