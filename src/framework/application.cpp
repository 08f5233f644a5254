#include "framework/application.h"

#include <cxxabi.h>

namespace zelvik::fw {

std::string short_type_name(const std::type_info& t) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : t.name();
  std::free(demangled);
  if (auto lt = name.find('<'); lt != std::string::npos)
    name.erase(lt);
  if (auto colon = name.rfind("::"); colon != std::string::npos)
    name.erase(0, colon + 2);
  return name;
}

Application::Application(AppConfig config, AppPaths paths, Runtime& runtime)
    : config_(std::move(config)), paths_(std::move(paths)), runtime_(runtime) {}

bool Application::put(std::type_index type, std::string name, std::shared_ptr<void> value) {
  std::unique_lock lk(m_);
  for (const auto& e : states_) {
    if (e.type != type)
      continue;
    if (!running_) {
      lk.unlock();
      fatal("state for " + name + " is already managed");
    }
    return false;
  }
  states_.push_back({type, std::move(name), std::move(value)});
  return true;
}

std::shared_ptr<void> Application::find(std::type_index type) const {
  std::lock_guard lk(m_);
  for (const auto& e : states_)
    if (e.type == type)
      return e.value;
  return nullptr;
}

std::vector<std::string> Application::managed_names() const {
  std::lock_guard lk(m_);
  std::vector<std::string> out;
  for (const auto& e : states_)
    out.push_back(e.name);
  return out;
}

void Application::mark_running() {
  std::lock_guard lk(m_);
  running_ = true;
}

bool Application::running() const {
  std::lock_guard lk(m_);
  return running_;
}

void Application::set_services(std::shared_ptr<const platform::Services> s) {
  std::lock_guard lk(m_);
  services_ = std::move(s);
}

std::shared_ptr<const platform::Services> Application::services() const {
  std::lock_guard lk(m_);
  return services_;
}

void Application::set_window(std::shared_ptr<Window> w) {
  std::lock_guard lk(m_);
  window_ = std::move(w);
}

std::shared_ptr<Window> Application::window(std::string_view label) const {
  std::lock_guard lk(m_);
  if (window_ && window_->label() == label)
    return window_;
  return nullptr;
}

void Application::set_exit_handler(std::function<void(int)> h) {
  std::lock_guard lk(m_);
  exit_handler_ = std::move(h);
}

void Application::exit(int code) {
  std::function<void(int)> h;
  {
    std::lock_guard lk(m_);
    h = exit_handler_;
  }
  if (h)
    h(code);
}

} // namespace zelvik::fw
