/*
 * Shell code runs against these in-memory objects, and a test then compares the call logs and the
 * last values set. Window and tray calls are logged before any state changes or any failure is
 * returned, so a log shows the order of requests, including the failed ones. The tray host keeps
 * the icon it hands out, so the test and the code under test look at one object. Item texts can be
 * changed only after the host has filled in the known ids from the menu.
 */
#pragma once
// Fakes of the shell's seams: a window that records the operations asked of it, a tray that
// records what was set (and fails where a test says), process tools over a scripted snapshot,
// flag files with an injected failure, and an application rig that collects emitted events.
#include "framework/application.h"
#include "framework/window.h"
#include "platform/desktop_integration.h"
#include "platform/flag_file.h"
#include "platform/process_tools.h"
#include "platform/tray.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zelvik::fakes {

class RecordingWindow final : public fw::Window {
public:
  std::vector<std::string> calls;
  bool visible = false, minimized = false;

  std::string label() const override { return "main"; }
  // The comma joins the log entry and the state change in one statement, so is_visible() agrees
  // with the last show or hide.
  void show() override { calls.push_back("show"), visible = true; }
  void hide() override { calls.push_back("hide"), visible = false; }
  void minimize() override { calls.push_back("minimize"), minimized = true; }
  void unminimize() override { calls.push_back("unminimize"), minimized = false; }
  void toggle_maximize() override { calls.push_back("toggle_maximize"); }
  void set_focus() override { calls.push_back("focus"); }
  // Closing and destroying are only logged; visible keeps its value, so a test has to look in
  // calls for them.
  void close() override { calls.push_back("close"); }
  void destroy() override { calls.push_back("destroy"); }
  // This call and the empty setters below leave no entry in calls, so a test cannot tell whether
  // they were made.
  void start_dragging() override {}
  bool is_visible() const override { return visible; }
  bool is_minimized() const override { return minimized; }
  bool is_maximized() const override { return false; }
  std::optional<fw::Geometry> geometry() const override { return fw::Geometry{}; }
  void set_geometry(const fw::Geometry&) override {}
  void set_min_size(int, int) override {}
  void set_resizable(bool) override {}
  void set_always_on_top(bool) override {}
  void set_maximizable(bool) override {}
  // No monitor is ever reported, here or in monitors(), so placement code under test has to cope
  // with having none.
  std::optional<fw::MonitorInfo> current_monitor() const override { return std::nullopt; }
  std::vector<fw::MonitorInfo> monitors() const override { return {}; }
  double scale_factor() const override { return 1.0; }
};

class FakeTrayIcon final : public platform::TrayIcon {
public:
  std::vector<std::uint8_t> icon;
  std::string tooltip;
  std::map<std::string, std::string> texts;
  std::set<std::string> failing_items; // set_item_text fails for these
  bool fail_icon = false;
  std::vector<std::string> calls;

  Status set_icon_png(std::span<const std::uint8_t> png) override {
    calls.push_back("icon");
    // A failure leaves the previous icon bytes in place, though "icon" is already in calls.
    if (fail_icon)
      return fail("icon");
    icon.assign(png.begin(), png.end());
    return {};
  }
  Status set_tooltip(const std::string& t) override {
    calls.push_back("tooltip");
    tooltip = t;
    return {};
  }
  Status set_item_text(const std::string& id, const std::string& text) override {
    calls.push_back("text:" + id);
    // An id that create() never put in texts fails just like one listed in failing_items, and the
    // stored text stays unchanged in both cases.
    if (failing_items.contains(id) || !texts.contains(id))
      return fail("item " + id);
    texts[id] = text;
    return {};
  }
};

class FakeTrayHost final : public platform::TrayHost {
public:
  std::optional<platform::TraySpec> spec;
  std::shared_ptr<FakeTrayIcon> icon = std::make_shared<FakeTrayIcon>();
  // Inside this class the member hides the free function of the same name, which is why create()
  // has to write zelvik::fail.
  bool fail = false;
  Result<std::shared_ptr<platform::TrayIcon>> create(const platform::TraySpec& s) override {
    if (fail)
      return zelvik::fail("tray cannot be built");
    spec = s;
    // Separators are skipped so that their ids do not become items whose text can be set. The map
    // is not cleared first, so a second create() adds to the earlier entries.
    for (const auto& e : s.menu)
      if (!e.separator)
        icon->texts[e.id] = e.text;
    icon->icon = s.icon_png;
    icon->tooltip = s.tooltip;
    // Converts to the interface pointer while sharing ownership, so later changes by the shell
    // show up through the icon member.
    return std::shared_ptr<platform::TrayIcon>(icon);
  }
};

class ScriptedProcessTools final : public platform::ProcessTools {
public:
  platform::ProcessSnapshot snap;
  std::set<std::uint32_t> cores; // pids that count as zelvik-core
  std::vector<std::uint32_t> asked, killed;
  Result<platform::ProcessSnapshot> snapshot() override { return snap; }
  // With cores = {10}, asking for 10 and then 20 leaves asked = {10, 20} and killed = {10}.
  // Neither snap nor cores changes, so killing the same pid again succeeds again.
  bool kill_if_core(std::uint32_t pid) override {
    asked.push_back(pid);
    if (!cores.contains(pid))
      return false;
    killed.push_back(pid);
    return true;
  }
};

// The real file system, with one injected failure for exists().
class FlagFilesWithError final : public platform::FlagFiles {
public:
  // The wrapped object must not be null, since calls without an injected error are passed straight
  // to it.
  explicit FlagFilesWithError(std::shared_ptr<platform::FlagFiles> real) : real_(std::move(real)) {}
  // What counts is whether the optional is set, not its text: even an empty message makes the call
  // fail. remove() has no such switch.
  std::optional<std::string> exists_error, create_error;
  Result<bool> exists(const std::filesystem::path& p) override {
    if (exists_error)
      return fail(*exists_error);
    return real_->exists(p);
  }
  Status create(const std::filesystem::path& p) override {
    if (create_error)
      return fail(*create_error);
    return real_->create(p);
  }
  Status remove(const std::filesystem::path& p) override { return real_->remove(p); }

private:
  std::shared_ptr<platform::FlagFiles> real_;
};

class RecordingDesktop final : public platform::DesktopIntegration {
public:
  std::vector<std::string> schemes;
  Status register_scheme(const std::string& s) override {
    schemes.push_back(s);
    return {};
  }
  // Stays false even after enable_autostart(), which keeps no state.
  Result<bool> autostart_enabled() override { return false; }
  Status enable_autostart() override { return {}; }
  Status disable_autostart() override { return {}; }
};

} // namespace zelvik::fakes
