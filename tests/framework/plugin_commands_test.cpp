// The framework's window, app and opener commands over the bridge, host-neutral.
#include "fakes/recording_opener.h"
#include "framework/application.h"
#include "framework/generated_context.h"
#include "framework/opener_command.h"
#include "framework/window_commands.h"

#include <gtest/gtest.h>
#include <optional>

using namespace zelvik;

namespace {

// Records what the commands asked of it.
class RecordingWindow final : public fw::Window {
public:
  std::vector<std::string> ops;
  // Kept apart from ops so that a test can set it directly and check is_visible without a show()
  // call being recorded.
  bool visible = false;
  // Matches the default window name in PluginCommands::call(); a call that names another window
  // must not reach this object.
  std::string label() const override { return "main"; }
  void show() override { ops.push_back("show"), visible = true; }
  void hide() override { ops.push_back("hide"), visible = false; }
  void minimize() override { ops.push_back("minimize"); }
  void unminimize() override { ops.push_back("unminimize"); }
  void toggle_maximize() override { ops.push_back("toggle_maximize"); }
  void set_focus() override { ops.push_back("set_focus"); }
  void close() override { ops.push_back("close"); }
  void destroy() override { ops.push_back("destroy"); }
  void start_dragging() override { ops.push_back("start_dragging"); }
  bool is_visible() const override { return visible; }
  bool is_minimized() const override { return false; }
  bool is_maximized() const override { return false; }
  std::optional<fw::Geometry> geometry() const override { return std::nullopt; }
  void set_geometry(const fw::Geometry&) override {}
  void set_min_size(int, int) override {}
  void set_resizable(bool) override {}
  void set_always_on_top(bool) override {}
  void set_maximizable(bool) override {}
  std::optional<fw::MonitorInfo> current_monitor() const override { return std::nullopt; }
  std::vector<fw::MonitorInfo> monitors() const override { return {}; }
  double scale_factor() const override { return 1.0; }
};

// One reply from the bridge: value is the result when ok is true and the error when it is false.
// The defaults stand for a call that was never answered.
struct Answer {
  bool ok = false;
  OJson value;
};

class PluginCommands : public ::testing::Test {
protected:
  // window_ and opener_ are declared after app_, yet they can be used here because member
  // initializers have all run before the constructor body starts.
  PluginCommands() : app_(*fw::parse_app_config(generated::app_config_json()), {}, runtime_) {
    app_.set_window(window_);
    fw::register_window_commands(app_);
    fw::register_opener_command(app_.bridge(), opener_);
  }
  // Shuts the runtime down while app_, window_ and opener_ still exist, since members are
  // destroyed only after this body has run.
  ~PluginCommands() override { runtime_.shutdown(); }

  // Sends one command down the bridge's route, as the page would, and returns its reply. It does
  // not wait: the command has to answer before route() returns, and the handler then fills the
  // local got by reference.
  Answer call(const std::string& name, Json args = Json::object(), std::string window = "main") {
    std::optional<Answer> got;
    fw::Call c;
    c.name = name;
    c.args = std::move(args);
    c.window = std::move(window);
    c.reply = std::make_shared<fw::ReplyChannel>([&](bool ok, const OJson& v) {
      got = Answer{ok, v};
    });
    app_.bridge().route(std::move(c));
    // Without this check a command that stays silent would look like one that failed, because the
    // default Answer below has ok set to false.
    EXPECT_TRUE(got) << name << " did not answer at once";
    return got.value_or(Answer{});
  }

  // Declared before app_, which is constructed with a reference to it and so has to be destroyed
  // first.
  fw::Runtime runtime_{1, 1};
  fw::Application app_;
  std::shared_ptr<RecordingWindow> window_ = std::make_shared<RecordingWindow>();
  std::shared_ptr<fakes::RecordingOpener> opener_ = std::make_shared<fakes::RecordingOpener>();
};

TEST_F(PluginCommands, WindowOperationsActOnTheCallingWindowAndAnswerNull) {
  const std::pair<const char*, const char*> table[] = {
      {"plugin:window|minimize", "minimize"},
      {"plugin:window|toggle_maximize", "toggle_maximize"},
      {"plugin:window|close", "close"},
      {"plugin:window|hide", "hide"},
      {"plugin:window|show", "show"},
      {"plugin:window|start_dragging", "start_dragging"},
      {"plugin:window|set_focus", "set_focus"},
  };
  for (const auto& [cmd, op] : table) {
    // Starting each row with an empty record lets the comparison below prove that the command
    // caused exactly one operation, with no extra ones before or after it.
    window_->ops.clear();
    Answer a = call(cmd);
    EXPECT_TRUE(a.ok) << cmd;
    EXPECT_TRUE(a.value.is_null()) << cmd;
    EXPECT_EQ(window_->ops, std::vector<std::string>{op}) << cmd;
  }
}

TEST_F(PluginCommands, VisibilityAndVersionAreAnswered) {
  EXPECT_EQ(call("plugin:window|is_visible").value, false);
  window_->visible = true;
  EXPECT_EQ(call("plugin:window|is_visible").value, true);
  Answer v = call("plugin:app|version");
  EXPECT_TRUE(v.ok);
  // A literal, so this line has to change together with the version the application reports.
  EXPECT_EQ(v.value, "1.0.11");
}

TEST_F(PluginCommands, AnUnknownWindowFailsAndTouchesNothing) {
  Answer a = call("plugin:window|hide", Json::object(), "other");
  EXPECT_FALSE(a.ok);
  // A query for an unknown window fails as well; it does not answer false, which would read as a
  // hidden window.
  EXPECT_FALSE(call("plugin:window|is_visible", Json::object(), "other").ok);
  EXPECT_TRUE(window_->ops.empty());
}

TEST_F(PluginCommands, OpenerOpensOnlyHttpsAndTgLinks) {
  EXPECT_TRUE(call("plugin:opener|open_url", {{"url", "https://t.invalid/bot"}}).ok);
  EXPECT_TRUE(call("plugin:opener|open_url", {{"url", "tg://proxy?server=127.0.0.1"}}).ok);
  // The last two cases are malformed arguments, a number as url and no url at all. They have to
  // come back as ordinary failures with a text, just like a refused scheme.
  for (Json bad : {Json{{"url", "http://plain.invalid/"}}, Json{{"url", "file:///etc/passwd"}},
                   Json{{"url", "javascript:alert(1)"}}, Json{{"url", 5}}, Json::object()}) {
    Answer a = call("plugin:opener|open_url", bad);
    EXPECT_FALSE(a.ok) << bad.dump();
    EXPECT_TRUE(a.value.is_string()) << bad.dump();
  }
  // The full list is compared, so it also proves that no refused link reached the opener and that
  // the accepted ones arrived unchanged and in order.
  EXPECT_EQ(opener_->opened(),
            (std::vector<std::string>{"https://t.invalid/bot", "tg://proxy?server=127.0.0.1"}));
}

TEST(OpenableUrl, TheLinkRule) {
  // tg needs no slashes, only something after the colon, while https needs both slashes and
  // something after them.
  for (const char* yes :
       {"https://a.invalid/", "HTTPS://A.invalid/x?y#z", "tg://resolve?d=a", "tg:proxy"})
    EXPECT_TRUE(platform::is_openable_url(yes)) << yes;
  // Plain http is refused here although fw::is_external_link accepts it. A space or a line break
  // spoils a link that would otherwise pass.
  for (const char* no : {"http://a.invalid/", "https:", "https:/x", "https://", "tg:", "file:///x",
                         "ftp://a/", "https://a.invalid/ b", "https://a.invalid/\n", "tgx://a", "",
                         "://a", "javascript:https://a"})
    EXPECT_FALSE(platform::is_openable_url(no)) << no;
}

} // namespace
